#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

// Standard input as numoji reads it: line by line, with a read error told
// apart from the end. Each system gives the reading itself.
class Input {
public:
    Input() = default;
    Input(const Input&) = delete;
    Input& operator=(const Input&) = delete;
    virtual ~Input() = default;

    // The next line without its line feed; std::nullopt at the end or once
    // reading has failed.
    std::optional<std::string> line();
    // Whatever has arrived, at least one byte; std::nullopt as for line().
    std::optional<std::string> some();
    // Why reading stopped: the system's reason for a read error, empty at
    // the end of the input.
    const std::string& error() const { return error_; }
    void keep_byte_order_mark() { keep_mark_ = true; }
    // Neither line() nor some() gives a UTF-8 byte-order mark at the start
    // of the input, unless told to keep it (text copied through keeps its
    // bytes) before the first read. After the end, reading starts again, as a terminal
    // gives more after Ctrl+D; a read error stays.

protected:
    // Up to size bytes read into buffer: how many (0 at the end), or the
    // system's reason they could not be.
    struct Read {
        std::size_t count = 0;
        std::string error;  // empty unless the read failed
    };
    virtual Read read(char* buffer, std::size_t size) = 0;

private:
    // Reads once more into pending_; false at the end or on an error.
    bool fill();
    // What pending_ holds that has not been given out, if anything.
    std::optional<std::string> rest();

    std::string pending_;
    std::size_t taken_ = 0;  // the bytes of pending_ already given out
    bool started_ = false;   // past the byte-order mark, if any
    bool keep_mark_ = false;
    std::string error_;
};

// Where numoji writes: each text whole, flushed at once, and nothing more
// after the first write that fails. Each system gives the writing itself.
class Output {
public:
    Output() = default;
    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;
    virtual ~Output() = default;

    // False if the text could not be written, now or before. The parts go
    // out in one piece, so that a message is one write.
    template <typename... Parts>
    bool write(const Parts&... parts)
    {
        std::string text;
        ((text += parts), ...);
        return write_text(text);
    }
    bool failed() const { return !error_.empty(); }
    // The system's reason for the failed write.
    const std::string& error() const { return error_; }

protected:
    // Writes all of text: empty, or the system's reason it could not.
    virtual std::string put(std::string_view text) = 0;

private:
    bool write_text(std::string_view text);

    std::string error_;
};

// numoji without its window: each argument, or each line of standard input,
// converted the other way round (digits to kanji numerals, kanji numerals
// to digits), one output line each. Args are the arguments after the
// program's name. Gives the exit status, or std::nullopt when the command
// line asks for the window: no argument but Qt's own options, and a display
// to open it on.
std::optional<int> run_command_line(std::span<const std::string_view> args, bool has_display, bool input_is_terminal,
                                    Input& in, Output& out, Output& err);
