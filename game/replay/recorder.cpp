/*
 * Game events and presented pictures become up to three outputs here: a trace of JSON records,
 * numbered PNG files and an animation. start() comes before the run, and finish() and then
 * commit() after it; nothing is put in place before commit(). During the run a failed output
 * leaves through failed() as an exception, while start, finish and commit report it as false with
 * the reason in error_. Pictures are numbered by images_, which advances at each present in
 * every-frame mode and otherwise only at the waits for space and the end.
 */
#include "replay/recorder.h"

#include "platform/path_text.h"

#include <cstdio>
#include <string_view>

namespace toeizan {

Recorder::Recorder(HeadlessPlatform& platform, RecorderOptions options)
    : platform_(platform), options_(std::move(options))
{
    platform_.set_keep_presented(false);
    // The callback holds this object's address, as does the one for draws set in start(), so the
    // recorder must stay where it is for as long as the platform may call them.
    platform_.on_present = [this](const Surface& display) { on_present(display); };
}

void Recorder::failed(const std::filesystem::path& path, const std::string& why)
{
    // The first reason is kept. This function never returns normally, so callers need no return
    // after it.
    if (error_.empty())
        error_ = "cannot write " + printable_path(path) + ": " + why;
    throw OutputFailed();
}

bool Recorder::start()
{
    if (options_.trace && !trace_file_.open(*options_.trace)) {
        error_ = "cannot write " + printable_path(*options_.trace) + ": " + trace_file_.why();
        return false;
    }
    if (options_.apng) {
        apng_.emplace();
        if (!apng_->open(*options_.apng, screen_width, screen_height)) {
            error_ = "cannot write " + printable_path(*options_.apng) + ": " + apng_->why();
            return false;
        }
    }
    if (options_.trace) {
        // The writer exists only when a trace path was given, which is why the other methods may
        // read *options_.trace once they have tested trace_. A failed write throws out of
        // whichever call on the writer handed the block over.
        trace_.emplace([this](std::string_view block) {
            if (!trace_file_.write(block))
                failed(*options_.trace, trace_file_.why());
        });
        // Only the trace reads the draws; without it they would pile up for
        // the whole run.
        platform_.on_draw = [this](double r) { draws_.push_back(r); };
    }
    return true;
}

std::string Recorder::image_name(int n) const
{
    // Six digits keep every frame of a long run in order by name.
    char name[24];
    // The widths are minimums: without every-frame mode, 7 gives 0007.png and 10000 gives
    // 10000.png. An int takes at most 11 characters, so the name always fits the buffer.
    std::snprintf(name, sizeof name, options_.every_frame ? "%06d.png" : "%04d.png", n);
    return name;
}

void Recorder::on_frame(const GameState& s)
{
    if (!trace_)
        return;
    TraceWriter& out = *trace_;
    out.raw("{\"ev\":\"frame\",\"t\":").number(platform_.now());
    out.raw(",\"night\":").number(s.night).raw(",\"tries_left\":").number(s.tries_left);
    out.raw(",\"best_night\":").number(s.best_night).raw(",\"player_x\":").number(s.player_x);
    out.raw(",\"player_mode\":").number(s.player_mode).raw(",\"player_frame\":").number(s.player_frame);
    out.raw(",\"leaf\":[[").number(s.leaf_pos[0].x).raw(',').number(s.leaf_pos[0].y);
    out.raw("],[").number(s.leaf_pos[1].x).raw(',').number(s.leaf_pos[1].y);
    out.raw("]],\"pivot\":[").number(s.pivot_x).raw(',').number(s.pivot_y);
    out.raw("],\"fall_speed\":").number(s.fall_speed).raw(",\"swing_speed\":").number(s.swing_speed);
    out.raw(",\"swing_angle\":").number(s.swing_angle).raw(",\"swing_count\":").number(s.swing_count);
    out.raw(",\"edge_flag\":").boolean(s.edge_flag).raw(",\"lamp_state\":").number(s.lamp_state);
    out.raw(",\"flicker_count\":").number(s.flicker_count).raw(",\"lamp_spread\":").number(s.lamp_spread);
    out.raw(",\"draws\":[");
    for (std::size_t i = 0; i < draws_.size(); ++i) {
        if (i > 0)
            out.raw(',');
        out.number(draws_[i]);
    }
    // Emptied here so that a record lists just the draws made since the frame record before it.
    draws_.clear();
    out.raw(']');
    // The frame is presented right after this record: its picture is the
    // next one.
    if (options_.png_dir && options_.every_frame) {
        // on_present() raises images_ before it writes, so with 41 pictures done this record names
        // 000042.png. The flag tells on_present() that the picture already has a record.
        out.raw(",\"png\":").string(image_name(images_ + 1));
        frame_recorded_ = true;
    }
    out.raw('}').end_record();
}

void Recorder::on_text(int Ix, int Iy, std::string_view Pst, Colorref Cc, int Sz, int Wi)
{
    if (!trace_)
        return;
    TraceWriter& out = *trace_;
    out.raw("{\"ev\":\"text\",\"t\":").number(platform_.now()).raw(",\"Ix\":").number(Ix);
    out.raw(",\"Iy\":").number(Iy).raw(",\"text\":").string(Pst).raw(",\"Cc\":").number(Cc);
    out.raw(",\"Sz\":").number(Sz).raw(",\"Wi\":").number(Wi).raw('}').end_record();
}

void Recorder::on_clear()
{
    if (trace_)
        trace_->raw("{\"ev\":\"clear\",\"t\":").number(platform_.now()).raw('}').end_record();
}

void Recorder::on_present(const Surface& display)
{
    // Only the address is kept, so a later snapshot() sees what the display holds by then, and the
    // surface has to outlive the run's last snapshot.
    shown_ = &display;
    if (options_.png_dir && options_.every_frame) {
        write_image(display, ++images_);
        // A present with no frame record before it gets a record of its own, so that every picture
        // file is named once in the trace.
        if (!frame_recorded_ && trace_) {
            trace_->raw("{\"ev\":\"present\",\"t\":").number(platform_.now());
            trace_->raw(",\"png\":").string(image_name(images_)).raw('}').end_record();
        }
        frame_recorded_ = false;
    }
    if (apng_ && !apng_->frame(display, platform_.now()))
        failed(*options_.apng, apng_->why());
}

void Recorder::on_wait_for_space()
{
    // In every-frame mode on_present() has written the picture already; a snapshot here would
    // write it twice and shift the numbers that the frame records foretell.
    if (!options_.every_frame)
        snapshot();
}

void Recorder::on_end()
{
    if (trace_)
        trace_->raw("{\"ev\":\"end\",\"t\":").number(platform_.now()).raw('}').end_record();
    if (!options_.every_frame)
        snapshot();
}

bool Recorder::finish()
{
    try {
        // The current time closes the last picture's delay, so this has to run before the clock
        // moves on.
        if (apng_ && !apng_->finish(platform_.now()))
            failed(*options_.apng, apng_->why());
        if (trace_) {
            // Records still buffered must reach the file before it is closed. A failure in the
            // flush arrives as the same exception and is caught below.
            trace_->flush();
            if (!trace_file_.close())
                failed(*options_.trace, trace_file_.why());
        }
    } catch (const OutputFailed&) {
        return false;
    }
    return true;
}

bool Recorder::commit()
{
    try {
        // Standard output first: it is the step that waits on a reader and
        // may fail or be stopped; the files then still hold what they held.
        if (trace_ && *options_.trace == "-" && !trace_file_.commit())
            failed(*options_.trace, trace_file_.why());
        if (apng_ && *options_.apng == "-" && !apng_->commit())
            failed(*options_.apng, apng_->why());
        if (trace_ && *options_.trace != "-" && !trace_file_.commit())
            failed(*options_.trace, trace_file_.why());
        if (apng_ && *options_.apng != "-" && !apng_->commit())
            failed(*options_.apng, apng_->why());
        // Pictures were added in number order starting at 1, so index i belongs to number i + 1.
        for (std::size_t i = 0; i < pictures_.size(); ++i) {
            if (!pictures_[i]->commit())
                failed(*options_.png_dir / image_name(static_cast<int>(i) + 1), pictures_[i]->why());
        }
    } catch (const OutputFailed&) {
        return false;
    }
    return true;
}

std::vector<std::string> Recorder::not_kept() const
{
    std::vector<std::string> lines;
    auto add = [&](const std::filesystem::path& path, const std::string& what, std::size_t more = 0) {
        if (what.empty())
            return;
        std::string line = printable_path(path) + ": could not keep " + what;
        if (more > 0)
            line += " (nor could " + std::to_string(more) + " more pictures)";
        lines.push_back(std::move(line));
    };
    if (trace_)
        add(*options_.trace, trace_file_.not_kept());
    if (apng_)
        add(*options_.apng, apng_->not_kept());
    // Many pictures may have the same trouble, so they share one line: the first is named and the
    // others are counted.
    std::size_t first = pictures_.size(), count = 0;
    for (std::size_t i = 0; i < pictures_.size(); ++i) {
        // The count rises only for a picture with something to report, and first is set at the
        // first of these. If pictures 2 and 4 of 5 are affected, first is 1 and count is 2, so the
        // line names 0002.png and mentions 1 more.
        if (!pictures_[i]->not_kept().empty() && count++ == 0)
            first = i;
    }
    if (count > 0)
        add(*options_.png_dir / image_name(static_cast<int>(first) + 1), pictures_[first]->not_kept(), count - 1);
    return lines;
}

// The game presents everything it draws before it waits or ends, so at
// these points the display is what the window shows.
void Recorder::snapshot()
{
    if (!options_.png_dir)
        return;
    // The number is taken even when nothing has been presented yet; a blank picture then fills its
    // place, so the sequence has no gaps.
    ++images_;
    if (shown_)
        write_image(*shown_, images_);
    else
        write_image(Surface(screen_width, screen_height), images_);
}

// n has to be one more than the number of pictures written so far, because commit() and not_kept()
// work out the names again from the position in pictures_.
void Recorder::write_image(const Surface& picture, int n)
{
    const auto path = *options_.png_dir / image_name(n);
    const std::vector<std::uint8_t> bytes = png_file(picture, encoder_);
    if (bytes.empty())
        failed(path, "compression failed");
    // The file is written and closed now, but its object is kept, since commit() needs it to put
    // the picture in place after the run.
    auto file = std::make_unique<OutputFile>();
    if (!file->open(path) || !file->write(bytes) || !file->close())
        failed(path, file->why());
    pictures_.push_back(std::move(file));
}

}  // namespace toeizan
