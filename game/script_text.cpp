/*
 * Loads a whole script file into memory and turns its bytes into UTF-8 words, with one helper that
 * makes text fit for messages. Nothing is kept between calls: the bytes read can go through
 * script_utf8 and then, a line at a time, through split_words. The views handed back own nothing,
 * so the buffers behind them must stay unchanged while the words are in use. A failed read shows
 * in the return value and the error string.
 */
#include "script_text.h"

#include "platform/file_open.h"
#include "platform/path_text.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace toeizan {

namespace {

// Many thousands of lines; far more than any run needs.
constexpr off_t max_script_bytes = 64 << 20;

bool is_space(char c)
{
    return c == ' ' || c == '\t' || c == '\v' || c == '\f';
}

// Expects a code point up to U+10FFFF and does not check for surrogates, so the caller replaces
// lone ones first. U+00E9 takes the second branch: 0xC0 | 3 and 0x80 | 0x29 give the bytes C3 A9.
void append_utf8(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// UTF-16 after its byte-order mark (Notepad's "Unicode") as UTF-8; a lone
// surrogate or odd last byte becomes U+FFFD, which no word of a script has.
std::string utf16_to_utf8(std::string_view bytes, bool big_endian)
{
    std::string out;
    out.reserve(bytes.size() / 2);
    auto unit = [&](std::size_t i) {
        const auto a = static_cast<unsigned char>(bytes[i]);
        const auto b = static_cast<unsigned char>(bytes[i + 1]);
        return static_cast<char32_t>(big_endian ? (a << 8) | b : (b << 8) | a);
    };
    std::size_t i = 0;
    for (; i + 1 < bytes.size(); i += 2) {
        char32_t c = unit(i);
        // The i + 3 test makes sure both bytes of the second unit exist before it is read. D83D
        // DE00 becomes 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
        if (c >= 0xD800 && c < 0xDC00 && i + 3 < bytes.size() && unit(i + 2) >= 0xDC00 && unit(i + 2) < 0xE000) {
            c = 0x10000 + ((c - 0xD800) << 10) + (unit(i + 2) - 0xDC00);
            i += 2;
        } else if (c >= 0xD800 && c < 0xE000) {
            c = 0xFFFD;
        }
        append_utf8(out, c);
    }
    // An even length leaves i at the end; an odd one leaves it on the last, unpaired byte.
    if (i < bytes.size())
        append_utf8(out, 0xFFFD);
    return out;
}

}  // namespace

// The result points into *converted for UTF-16 and into the caller's text otherwise, when
// *converted is left alone.
std::string_view script_utf8(std::string_view text, std::string* converted)
{
    if (text.starts_with("\xFF\xFE") || text.starts_with("\xFE\xFF")) {
        *converted = utf16_to_utf8(text.substr(2), text[0] == '\xFE');
        return *converted;
    }
    if (text.starts_with("\xEF\xBB\xBF"))
        text.remove_prefix(3);
    return text;
}

std::string shown(std::string_view s)
{
    std::string out;
    for (const char c : s) {
        // Unsigned, so that UTF-8 bytes from 0x80 up do not compare as negative and get escaped
        // where char is signed.
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x20 || b == 0x7f) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02x", b);
            out += buf;
        } else {
            out += c;
        }
    }
    return out;
}

std::vector<std::string_view> split_words(std::string_view line)
{
    std::vector<std::string_view> words;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && is_space(line[i]))
            ++i;
        const std::size_t start = i;
        while (i < line.size() && !is_space(line[i]))
            ++i;
        if (i > start)
            words.push_back(line.substr(start, i - start));
    }
    return words;
}

bool read_script_file(const std::filesystem::path& path, std::string* text, std::string* error)
{
    auto fail = [&](const std::string& why) {
        *error = "cannot read " + shown(utf8_path(path)) + ": " + why;
        return false;
    };
    // Non-blocking, so that a FIFO in its place cannot hang the open.
    const int fd = open_for_reading(path);
    if (fd < 0) {
        // Saved first, because the directory check below may overwrite errno.
        const int err = errno;
        // Windows will not open a folder at all, and says only "Permission
        // denied".
        std::error_code ec;
        if (std::filesystem::is_directory(path, ec))
            return fail("is a directory");
        return fail(std::strerror(err));
    }
    struct stat st {};
    // Stays null on success; a failure sets it instead of returning, so that the descriptor is
    // still closed.
    const char* why = nullptr;
    if (::fstat(fd, &st) != 0)
        why = std::strerror(errno);
    else if (S_ISDIR(st.st_mode))
        why = "is a directory";
    else if (!S_ISREG(st.st_mode))
        why = "not a regular file";
    else if (st.st_size > max_script_bytes)
        why = "file too large";
    else {
        text->resize(static_cast<std::size_t>(st.st_size));
        std::size_t got = 0;
        while (got < text->size()) {
            const ssize_t n = ::read(fd, text->data() + got, text->size() - got);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0) {
                why = std::strerror(errno);
                break;
            }
            // The file ended before the size fstat gave; the resize below drops the unfilled tail.
            if (n == 0)
                break;
            got += static_cast<std::size_t>(n);
        }
        text->resize(got);
    }
    ::close(fd);
    if (why)
        return fail(why);
    return true;
}

}  // namespace toeizan
