#include "platform/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace toeizan {

namespace {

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

OutputFile::~OutputFile()
{
    discard();
}

bool OutputFile::fail(int err)
{
    return fail(std::string(std::strerror(err)));
}

bool OutputFile::fail(const std::string& why)
{
    if (why_.empty())
        why_ = why;
    return false;
}

bool OutputFile::open(const std::filesystem::path& path)
{
    discard();
    why_.clear();
    held_.clear();
    if (path == "-") {
        to_stdout_ = true;
        return true;
    }
    target_ = path;
    mode_t mode = new_file_mode();
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0) {
        if (S_ISLNK(st.st_mode)) {
            // Written through, as opening it would: the link stays a link.
            if (::stat(path.c_str(), &st) != 0)
                return fail(errno == ENOENT ? std::string("a symbolic link to nothing") : std::strerror(errno));
            if (S_ISREG(st.st_mode)) {
                char* resolved = ::realpath(path.c_str(), nullptr);
                if (!resolved)
                    return fail(errno);
                target_ = resolved;
                std::free(resolved);
            }
        }
        if (S_ISDIR(st.st_mode))
            return fail(EISDIR);
        if (!S_ISREG(st.st_mode))
            return fail("not a regular file (a pipe or a device)");
        mode = st.st_mode & 0777;
    } else if (errno != ENOENT) {
        return fail(errno);
    }

    // Beside the target, so that the rename stays within one file system.
    const std::filesystem::path dir = target_.has_parent_path() ? target_.parent_path() : ".";
    std::string name = (dir / ("." + target_.filename().string() + ".XXXXXX")).string();
    const int fd = ::mkstemp(name.data());
    if (fd < 0) {
        // The folder is what is missing or closed, but the user named the file.
        return fail(errno);
    }
    fd_ = fd;
    temp_ = name;
    if (::fchmod(fd_, mode) != 0) {
        const int err = errno;
        discard();
        return fail(err);
    }
    return true;
}

bool OutputFile::write(const void* data, std::size_t size)
{
    if (!why_.empty() || !is_open())
        return false;
    const auto* p = static_cast<const std::uint8_t*>(data);
    if (to_stdout_) {
        held_.insert(held_.end(), p, p + size);
        return true;
    }
    if (!write_all(fd_, p, size))
        return fail(errno);
    return true;
}

bool OutputFile::write_at(std::uint64_t offset, const std::vector<std::uint8_t>& bytes)
{
    if (!why_.empty() || !is_open())
        return false;
    if (to_stdout_) {
        if (offset > held_.size() || bytes.size() > held_.size() - offset)
            return fail(EINVAL);
        std::memcpy(held_.data() + offset, bytes.data(), bytes.size());
        return true;
    }
    const off_t back = ::lseek(fd_, 0, SEEK_CUR);
    if (back < 0 || ::lseek(fd_, static_cast<off_t>(offset), SEEK_SET) < 0)
        return fail(errno);
    if (!write_all(fd_, bytes.data(), bytes.size()))
        return fail(errno);
    if (::lseek(fd_, back, SEEK_SET) < 0)
        return fail(errno);
    return true;
}

bool OutputFile::commit()
{
    if (!is_open())
        return fail(EBADF);
    if (to_stdout_) {
        to_stdout_ = false;
        if (!why_.empty())
            return false;
        if (!write_all(STDOUT_FILENO, held_.data(), held_.size()))
            return fail(errno);
        held_.clear();
        return true;
    }
    // Some file systems report a failed write only when the file is closed.
    const bool closed = ::close(fd_) == 0;
    fd_ = -1;
    if (closed && why_.empty() && ::rename(temp_.c_str(), target_.c_str()) == 0) {
        temp_.clear();
        return true;
    }
    const int err = errno;
    ::unlink(temp_.c_str());
    temp_.clear();
    return why_.empty() ? fail(err) : false;
}

void OutputFile::discard()
{
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    if (!temp_.empty()) {
        ::unlink(temp_.c_str());
        temp_.clear();
    }
    to_stdout_ = false;
    held_.clear();
}

}  // namespace toeizan
