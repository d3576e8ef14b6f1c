#include "platform/headless/headless_platform.h"

#include "platform/font_match.h"
#include "platform/program_dir.h"

#include <algorithm>
#include <iostream>

namespace toeizan {

HeadlessPlatform::HeadlessPlatform(std::uint64_t seed) : seed_(seed)
{
    auto dir = running_program_dir();
    program_dir_ = dir ? *dir : std::filesystem::current_path();
    // Same seed as seed_random() uses, so a later call there restarts this very sequence.
    random_.seed(seed_);
}

std::unique_ptr<VerticalFont> HeadlessPlatform::open_font(std::span<const std::string_view> required_texts,
                                                          std::string* error)
{
    return match_vertical_font(required_texts, error);
}

void HeadlessPlatform::schedule(std::uint32_t ms, InputKind kind)
{
    // Kept in order of time, after whatever has already reached the queue
    // and after events of the same time scheduled before it.
    auto pos = std::upper_bound(script_.begin() + static_cast<std::ptrdiff_t>(arrived_), script_.end(), ms,
                                [](std::uint32_t t, const InputEvent& e) { return t < e.ms; });
    // An event already overdue lands at arrived_: with the clock at 9, one for ms 5 arrives at the
    // next query or pump.
    script_.insert(pos, {ms, kind});
}

void HeadlessPlatform::schedule(const std::vector<InputEvent>& events)
{
    for (const auto& e : events)
        schedule(e.ms, e.kind);
}

void HeadlessPlatform::present(const Surface& display)
{
    if (keep_presented_)
        presented_ = display;
    ++present_count_;
    if (on_present)
        on_present(display);
}

void HeadlessPlatform::arrive()
{
    while (arrived_ < script_.size() && script_[arrived_].ms <= now_) {
        switch (script_[arrived_].kind) {
        case InputKind::SpaceDown:
            space_.press();
            break;
        case InputKind::SpaceUp:
            space_.release();
            break;
        case InputKind::Esc:
        case InputKind::Close:
            break;
        }
        ++arrived_;
    }
}

bool HeadlessPlatform::space_key()
{
    // The clock stands still here, so a loop that only queries never sees later events.
    arrive();
    return space_.query();
}

std::uint32_t HeadlessPlatform::step(std::uint32_t timeout_ms) const
{
    // Nothing can change before the wait's end or the next scripted event,
    // so the clock goes straight there; an event already due comes a
    // millisecond on, as with a window system's queue.
    std::uint32_t step = std::max(timeout_ms, 1u);
    if (delivered_ < script_.size()) {
        const std::uint32_t next = script_[delivered_].ms;
        step = std::min(step, next > now_ ? next - now_ : 1u);
    } else {
        // To the millisecond at which the idle limit gives out.
        const std::uint32_t idle = now_ - idle_since_;
        step = std::min(step, idle < idle_limit_ ? idle_limit_ - idle + 1 : 1u);
    }
    return std::max(step, 1u);
}

void HeadlessPlatform::pump_events(std::uint32_t timeout_ms)
{
    // There is no blocking wait to mirror: a pump moves the clock on to
    // whatever comes first, the end of the wait or the next event.
    if (on_pump)
        on_pump();
    ++pump_count_;
    now_ += step(timeout_ms);
    arrive();
    while (delivered_ < arrived_) {
        const InputEvent e = script_[delivered_++];
        // From its delivery, not its time: events held back behind Escs
        // come late, and the game is not idle while it handles them.
        idle_since_ = now_;
        if (!handlers_)
            continue;
        switch (e.kind) {
        case InputKind::SpaceUp:
            handlers_->on_key_up(key_space, 0);
            break;
        case InputKind::Esc:
            handlers_->on_key_up(key_escape, 0);
            break;
        case InputKind::Close:
            handlers_->on_close_request();
            break;
        case InputKind::SpaceDown:
            break;
        }
        // An Esc's farewell pauses before any later event is handled, so
        // those come with the next pump, a millisecond on: also when the
        // handler returns at once because a farewell is already showing.
        if (e.kind == InputKind::Esc)
            break;
    }
    if (delivered_ == script_.size() && now_ - idle_since_ > idle_limit_)
        throw ScriptExhausted();
}

double HeadlessPlatform::random()
{
    const double r = random_.next();
    if (on_draw)
        on_draw(r);
    return r;
}

void HeadlessPlatform::report_error(const std::string& message)
{
    errors_.push_back(message);
    std::cerr << message << '\n';
}

void HeadlessPlatform::end_process(int status)
{
    throw ProcessEnded(status);
}

}  // namespace toeizan
