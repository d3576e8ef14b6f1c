#pragma once

namespace toeizan {

// The Space key as the game queries it: down while held, and down once more
// on the first query after a press that has already ended, so that a tap
// between two queries is not lost.
class SpaceLatch {
public:
    // A press; auto-repeats are no new press and must not reach here.
    void press()
    {
        if (!down_)
            pressed_ = true;
        down_ = true;
    }
    void release() { down_ = false; }

    bool query()
    {
        const bool result = down_ || pressed_;
        pressed_ = false;
        return result;
    }

private:
    bool down_ = false;
    bool pressed_ = false;  // a press not yet seen by a query
};

}  // namespace toeizan
