/*
 * Reads and writes file descriptors, repeating calls that a signal interrupts and giving a failure
 * as strerror text, an empty string meaning none.
 */
#include "posix_streams.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

Input::Read FileInput::read(char* buffer, std::size_t size)
{
    for (;;) {
        const ssize_t n = ::read(fd_, buffer, size);
        if (n >= 0)
            return {static_cast<std::size_t>(n), {}};
        if (errno != EINTR)
            return {0, std::strerror(errno)};
    }
}

std::string FileOutput::put(std::string_view text)
{
    while (!text.empty()) {
        const ssize_t n = ::write(fd_, text.data(), text.size());
        if (n < 0 && errno == EINTR)
            continue;
        // A write of 0 bytes sets no errno and could repeat forever, so it counts as EIO.
        if (n <= 0)
            return std::strerror(n < 0 ? errno : EIO);
        text.remove_prefix(static_cast<std::size_t>(n));
    }
    return {};
}
