#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/output_file_system.h"

namespace toeizan::output_file_system {

namespace {

std::string reason(int err)
{
    return std::strerror(err);
}

bool write_all(int fd, const std::uint8_t* p, std::size_t n)
{
    while (n > 0) {
        const ssize_t done = ::write(fd, p, n);
        if (done < 0 && errno == EINTR)
            continue;
        if (done == 0)
            errno = EIO;
        if (done <= 0)
            return false;
        p += done;
        n -= static_cast<std::size_t>(done);
    }
    return true;
}

// What a new file gets when nothing was there: 0666 less the umask, as for
// any file a program creates.
mode_t new_file_mode()
{
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

}  // namespace

std::string open_beside(const std::filesystem::path& path, std::filesystem::path& target, std::filesystem::path& temp,
                        int& fd)
{
    std::filesystem::path leads_to = path;
    mode_t mode = new_file_mode();
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0) {
        if (S_ISLNK(st.st_mode)) {
            // Written through, as opening it would: the link stays a link.
            if (::stat(path.c_str(), &st) != 0)
                return errno == ENOENT ? std::string("a symbolic link to nothing") : reason(errno);
            if (S_ISREG(st.st_mode)) {
                char* resolved = ::realpath(path.c_str(), nullptr);
                if (!resolved)
                    return reason(errno);
                leads_to = resolved;
                std::free(resolved);
            }
        }
        if (S_ISDIR(st.st_mode))
            return reason(EISDIR);
        if (!S_ISREG(st.st_mode))
            return "not a regular file (a pipe or a device)";
        mode = st.st_mode & 0777;
    } else if (errno != ENOENT) {
        return reason(errno);
    }

    // Beside the target, so that the rename stays within one file system.
    const std::filesystem::path dir = leads_to.has_parent_path() ? leads_to.parent_path() : ".";
    std::string name = (dir / ("." + leads_to.filename().string() + ".XXXXXX")).string();
    const int made = ::mkstemp(name.data());
    if (made < 0) {
        // The folder is what is missing or closed, but the user named the file.
        return reason(errno);
    }
    if (::fchmod(made, mode) != 0) {
        const int err = errno;
        remove_new_file(made, name);
        return reason(err);
    }
    target = leads_to;
    temp = name;
    fd = made;
    return {};
}

std::string write(int fd, const std::uint8_t* data, std::size_t size)
{
    return write_all(fd, data, size) ? std::string() : reason(errno);
}

std::string position(int fd, std::uint64_t& offset)
{
    const off_t at = ::lseek(fd, 0, SEEK_CUR);
    if (at < 0)
        return reason(errno);
    offset = static_cast<std::uint64_t>(at);
    return {};
}

std::string seek(int fd, std::uint64_t offset)
{
    return ::lseek(fd, static_cast<off_t>(offset), SEEK_SET) < 0 ? reason(errno) : std::string();
}

std::string write_stdout(const std::uint8_t* data, std::size_t size)
{
    return write(STDOUT_FILENO, data, size);
}

std::string put_in_place(int fd, const std::filesystem::path& temp, const std::filesystem::path& target)
{
    // Some file systems report a failed write only when the file is closed.
    if (::close(fd) == 0 && ::rename(temp.c_str(), target.c_str()) == 0)
        return {};
    const int err = errno;
    ::unlink(temp.c_str());
    return reason(err);
}

void remove_new_file(int fd, const std::filesystem::path& temp)
{
    if (fd >= 0)
        ::close(fd);
    if (!temp.empty())
        ::unlink(temp.c_str());
}

}  // namespace toeizan::output_file_system
