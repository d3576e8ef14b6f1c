#include "run_platforms.h"

#include <algorithm>
#include <cstdlib>

namespace toeizan {

namespace {

// A run whose screen waits for Space this long with nothing changing is not
// one the game played: the playback gives up rather than spin.
constexpr std::uint64_t max_idle_pumps = 10'000'000;

}  // namespace

void RunTap::set_handlers(WindowHandlers* handlers)
{
    game_ = handlers;
    inner_.set_handlers(handlers ? this : nullptr);
}

void RunTap::end_process(int status)
{
    inner_.end_process(status);
    // The inner platform's end_process never returns, but the compiler
    // cannot see through the virtual call.
    std::abort();
}

void RunTap::on_key_up(std::int16_t key_code, std::int16_t shift)
{
    if (game_)
        game_->on_key_up(key_code, shift);
}

void RunTap::on_close_request()
{
    if (game_)
        game_->on_close_request();
}

void RunTap::on_wait()
{
    ++waits_;
    if (next_)
        next_->on_wait();
}

void RunTap::on_frame(const GameState& s)
{
    if (next_)
        next_->on_frame(s);
}

void RunTap::on_text(int Ix, int Iy, std::string_view Pst, Colorref Cc, int Sz, int Wi)
{
    if (next_)
        next_->on_text(Ix, Iy, Pst, Cc, Sz, Wi);
}

void RunTap::on_clear()
{
    if (next_)
        next_->on_clear();
}

void RunTap::on_wait_for_space()
{
    if (next_)
        next_->on_wait_for_space();
}

RunRecorder::RunRecorder(Platform& inner, std::uint64_t seed) : RunTap(inner)
{
    run_.version = game_version();
    run_.seed = seed;
}

RunRecord RunRecorder::record() const
{
    RunRecord run = run_;
    run.presents = static_cast<std::uint64_t>(digest_.count());
    run.digest = digest_.hex();
    return run;
}

void RunRecorder::show_window()
{
    started_ = true;
    inner_.show_window();
}

void RunRecorder::present(const Surface& display)
{
    digest_.add(display);
    inner_.present(display);
}

bool RunRecorder::space_key()
{
    const bool down = inner_.space_key();
    if (down != space_) {
        run_.space_changes.push_back(queries_);
        space_ = down;
    }
    ++queries_;
    return down;
}

void RunRecorder::on_key_up(std::int16_t key_code, std::int16_t shift)
{
    // Kept before the handler runs: its farewell waits inside it.
    if (key_code == key_escape)
        run_.wait_inputs.push_back({current_wait(), false});
    RunTap::on_key_up(key_code, shift);
}

void RunRecorder::on_close_request()
{
    run_.wait_inputs.push_back({current_wait(), true});
    RunTap::on_close_request();
}

std::string_view outcome_text(const RunOutcome& outcome)
{
    if (outcome.as_recorded)
        return "記録どおり";
    return outcome.other_version ? "別の版で作られた記録です" : "記録と違います";
}

RunPlayer::RunPlayer(Platform& inner, RunRecord run) : RunTap(inner), run_(std::move(run))
{
    inner_.set_handlers(this);
    deadline_ = inner_.tick_count();
}

void RunPlayer::present(const Surface& display)
{
    // Nothing beyond the run's end is shown.
    if (static_cast<std::uint64_t>(digest_.count()) >= run_.presents)
        finish(false, 0);
    digest_.add(display);
    inner_.present(display);
    held_ = false;
    idle_pumps_ = 0;
}

bool RunPlayer::space_key()
{
    // Keeps the inner platform's keys fresh; its answer is not the run's.
    inner_.space_key();
    while (next_change_ < run_.space_changes.size() && run_.space_changes[next_change_] <= queries_) {
        space_ = !space_;
        ++next_change_;
    }
    ++queries_;
    return space_;
}

void RunPlayer::pump_events(std::uint32_t timeout_ms)
{
    const bool inputs_left = next_input_ < run_.wait_inputs.size();
    if (timeout_ms == no_timeout) {
        if (!held_) {
            if (on_hold)
                on_hold();
            pace(screen_hold_ms);
            held_ = true;
            clock_ += screen_hold_ms;
        } else {
            // The further pumps of that screen were the player's other
            // events: they take no time, but the window is heard now and
            // then.
            if (++idle_pumps_ > max_idle_pumps)
                finish(false, 0);
            pace(idle_pumps_ % 256 == 0 ? 1 : 0);
            ++clock_;
        }
        if (next_change_ == run_.space_changes.size()) {
            // No change of Space is left, so only an input can end this
            // wait: straight to its wait. With none the run is over.
            if (!inputs_left)
                finish(false, 0);
            waits_ = std::max(waits_, run_.wait_inputs[next_input_].wait + 1);
        }
    }
    if (inputs_left && run_.wait_inputs[next_input_].wait < waits_) {
        // A millisecond on, as a key comes in a window system's queue.
        pace(1);
        ++clock_;
        const auto input = run_.wait_inputs[next_input_++];
        if (game_) {
            if (input.close)
                game_->on_close_request();
            else
                game_->on_key_up(key_escape, 0);
        }
        return;
    }
    if (timeout_ms != no_timeout) {
        pace(timeout_ms);
        clock_ += timeout_ms;
    }
}

void RunPlayer::pace(std::uint32_t ms)
{
    deadline_ += ms;
    // Behind (a slow machine, a hidden page): no hurrying to catch up.
    if (static_cast<std::int32_t>(deadline_ - inner_.tick_count()) < 0)
        deadline_ = inner_.tick_count();
    for (;;) {
        const auto left = static_cast<std::int32_t>(deadline_ - inner_.tick_count());
        if (stopped_)
            finish(true, 0);
        if (left <= 0)
            return;
        inner_.pump_events(static_cast<std::uint32_t>(left));
    }
}

void RunPlayer::end_process(int status)
{
    finish(false, status);
}

void RunPlayer::finish(bool stopped, int status)
{
    if (on_finish) {
        RunOutcome outcome;
        outcome.presents = static_cast<std::uint64_t>(digest_.count());
        outcome.digest = digest_.hex();
        outcome.stopped = stopped;
        outcome.other_version = run_.version != game_version();
        outcome.as_recorded =
            !stopped && outcome.presents == run_.presents && run_.digest && *run_.digest == outcome.digest;
        const auto call = std::move(on_finish);
        on_finish = nullptr;
        call(outcome);
    }
    inner_.end_process(status);
    // The inner platform's end_process never returns, but the compiler
    // cannot see through the virtual call.
    std::abort();
}

void RunPlayer::on_key_up(std::int16_t key_code, std::int16_t /*shift*/)
{
    if (key_code == key_escape)
        stopped_ = true;
}

void RunPlayer::on_close_request()
{
    stopped_ = true;
}

}  // namespace toeizan
