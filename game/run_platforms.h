#pragma once

#include "platform/frame_digest.h"
#include "run.h"
#include "toeizan.h"

#include <cstdint>
#include <functional>
#include <string>

namespace toeizan {

// Stands between the game and its platform, which it hands every call on
// to, and watches the game as its observer (set both: Form1's platform and
// its observer), handing on to the next observer, so that what stands here
// can count the game's queries and waits. The inner platform's handlers are
// this one's, which hand on to the game's.
class RunTap : public Platform, public GameObserver, protected WindowHandlers {
public:
    explicit RunTap(Platform& inner) : inner_(inner) {}
    RunTap(const RunTap&) = delete;
    RunTap& operator=(const RunTap&) = delete;

    // Another observer, called after this one.
    void set_next(GameObserver* next) { next_ = next; }

    void set_handlers(WindowHandlers* handlers) override;
    std::filesystem::path program_dir() override { return inner_.program_dir(); }
    std::unique_ptr<VerticalFont> open_font(std::span<const std::string_view> required_texts,
                                            std::string* error) override
    {
        return inner_.open_font(required_texts, error);
    }
    void show_window() override { inner_.show_window(); }
    void present(const Surface& display) override { inner_.present(display); }
    std::uint32_t tick_count() override { return inner_.tick_count(); }
    bool space_key() override { return inner_.space_key(); }
    void pump_events(std::uint32_t timeout_ms) override { inner_.pump_events(timeout_ms); }
    void seed_random() override { inner_.seed_random(); }
    double random() override { return inner_.random(); }
    void report_error(const std::string& message) override { inner_.report_error(message); }
    [[noreturn]] void end_process(int status) override;

    void on_frame(const GameState& s) override;
    void on_text(int Ix, int Iy, std::string_view Pst, Colorref Cc, int Sz, int Wi) override;
    void on_clear() override;
    void on_wait_for_space() override;
    void on_wait() override;

protected:
    ~RunTap() = default;

    void on_key_up(std::int16_t key_code, std::int16_t shift) override;
    void on_close_request() override;
    // The index of the wait under way, from 0.
    std::uint64_t current_wait() const { return waits_ == 0 ? 0 : waits_ - 1; }

    Platform& inner_;
    WindowHandlers* game_ = nullptr;
    std::uint64_t waits_ = 0;  // waits begun

private:
    GameObserver* next_ = nullptr;
};

// Keeps the run as it is played: Space's answers by query, Esc and close by
// wait, the digest of every picture presented.
class RunRecorder final : public RunTap {
public:
    // The inner platform must draw its numbers from this seed.
    RunRecorder(Platform& inner, std::uint64_t seed);

    // The run so far; its end is the pictures presented so far.
    RunRecord record() const;
    // Whether the title has been shown: before it there is no run to keep.
    bool started() const { return started_; }

    void show_window() override;
    void present(const Surface& display) override;
    bool space_key() override;

private:
    void on_key_up(std::int16_t key_code, std::int16_t shift) override;
    void on_close_request() override;

    RunRecord run_;
    FrameDigest digest_;
    std::uint64_t queries_ = 0;
    bool space_ = false;
    bool started_ = false;
};

// How a playback ended.
struct RunOutcome {
    std::uint64_t presents = 0;
    std::string digest;
    bool stopped = false;      // by the watcher's Esc or close, before the run's end
    bool as_recorded = false;  // the same pictures as the run's, as many
    bool other_version = false;
};

// The verdict in the player's words: 「記録どおり」, 「別の版で作られた記録です」
// or 「記録と違います」.
std::string_view outcome_text(const RunOutcome& outcome);

// Plays a run: Space's answers and the Esc and close inputs come from the
// run by the game's own progress (queries and waits), never from the clock
// or the keys. The game sees a clock of its own that each pump moves on by
// the whole wait (or a millisecond, to hand over an input), and the pumps
// take that long on the inner platform, which sets the pace: real time in a
// window, none on the headless platform. Esc or the close box on the inner
// platform end the playback.
class RunPlayer final : public RunTap {
public:
    // The inner platform must draw its numbers from the run's seed.
    RunPlayer(Platform& inner, RunRecord run);

    // Called once as the playback ends, before the inner platform's
    // end_process.
    std::function<void(const RunOutcome&)> on_finish;
    // Called as a screen waiting for Space begins its hold: the game would
    // wait for input alone there, which the inner platform never sees.
    std::function<void()> on_hold;

    // How long a screen waiting for Space stays before the run goes on: the
    // run keeps no times, and the watcher must read it.
    static constexpr std::uint32_t screen_hold_ms = 1000;

    void present(const Surface& display) override;
    std::uint32_t tick_count() override { return clock_; }
    bool space_key() override;
    void pump_events(std::uint32_t timeout_ms) override;
    [[noreturn]] void end_process(int status) override;

private:
    void on_key_up(std::int16_t key_code, std::int16_t shift) override;
    void on_close_request() override;
    // Moves the inner platform's clock on by ms, as far as it lets.
    void pace(std::uint32_t ms);
    [[noreturn]] void finish(bool stopped, int status);

    RunRecord run_;
    FrameDigest digest_;
    std::uint32_t clock_ = 0;
    std::uint32_t deadline_ = 0;  // the inner clock at which the pacing stands
    std::uint64_t queries_ = 0;
    std::size_t next_change_ = 0;  // run_.space_changes[0, next_change_) are behind
    std::size_t next_input_ = 0;   // run_.wait_inputs[0, next_input_) are handed over
    bool space_ = false;
    bool held_ = true;              // the screen waiting for Space has had its hold
    std::uint64_t idle_pumps_ = 0;  // pumps of that screen since its hold
    bool stopped_ = false;
};

}  // namespace toeizan
