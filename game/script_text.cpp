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

}  // namespace

std::string shown(std::string_view s)
{
    std::string out;
    for (const char c : s) {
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
    if (fd < 0)
        return fail(std::strerror(errno));
    struct stat st {};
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
