#include "platform/output_file.h"

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>
#include <system_error>

// The Windows system calls of OutputFile: wide paths, binary mode, and
// MoveFileExW to put the new file over the old one in one step.
namespace toeizan {

namespace {

bool write_all(int fd, const std::uint8_t* p, std::size_t n)
{
    while (n > 0) {
        const unsigned chunk = n > (1U << 30) ? (1U << 30) : static_cast<unsigned>(n);
        const int done = ::_write(fd, p, chunk);
        if (done == 0)
            errno = EIO;
        if (done <= 0)
            return false;
        p += done;
        n -= static_cast<std::size_t>(done);
    }
    return true;
}

// Windows' words for why a file could not be put in place.
std::string system_reason(DWORD code)
{
    switch (code) {
    case ERROR_ACCESS_DENIED:
        return std::strerror(EACCES);
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
        return "the file is open in another program";
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return std::strerror(ENOSPC);
    default:
        return "Windows error " + std::to_string(code);
    }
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
    std::error_code ec;
    const auto link = std::filesystem::symlink_status(path, ec);
    if (!ec && std::filesystem::exists(link)) {
        if (std::filesystem::is_symlink(link)) {
            // Written through, as opening it would: the link stays a link.
            target_ = std::filesystem::canonical(path, ec);
            if (ec)
                return fail("a symbolic link to nothing");
        }
        const auto st = std::filesystem::status(target_, ec);
        if (ec)
            return fail(ec.message());
        if (std::filesystem::is_directory(st))
            return fail(EISDIR);
        if (!std::filesystem::is_regular_file(st))
            return fail("not a regular file (a pipe or a device)");
    }

    // Beside the target, so that the move stays within one volume; a name
    // nobody else has, made only if it does not exist yet.
    const std::filesystem::path dir = target_.has_parent_path() ? target_.parent_path() : ".";
    std::random_device entropy;
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::wstring name = L"." + target_.filename().wstring() + L".";
        for (int i = 0; i < 6; ++i)
            name += L"0123456789abcdefghijklmnopqrstuvwxyz"[entropy() % 36];
        const std::filesystem::path temp = dir / name;
        const int fd =
            ::_wopen(temp.c_str(), _O_CREAT | _O_EXCL | _O_WRONLY | _O_BINARY | _O_NOINHERIT, _S_IREAD | _S_IWRITE);
        if (fd >= 0) {
            fd_ = fd;
            temp_ = temp;
            return true;
        }
        if (errno != EEXIST)
            return fail(errno);
    }
    return fail(EEXIST);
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
    const __int64 back = ::_lseeki64(fd_, 0, SEEK_CUR);
    if (back < 0 || ::_lseeki64(fd_, static_cast<__int64>(offset), SEEK_SET) < 0)
        return fail(errno);
    if (!write_all(fd_, bytes.data(), bytes.size()))
        return fail(errno);
    if (::_lseeki64(fd_, back, SEEK_SET) < 0)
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
        // Text mode would turn every LF of a picture into CR LF.
        std::fflush(stdout);
        ::_setmode(_fileno(stdout), _O_BINARY);
        if (!write_all(_fileno(stdout), held_.data(), held_.size()))
            return fail(errno);
        held_.clear();
        return true;
    }
    // Some file systems report a failed write only when the file is closed.
    const bool closed = ::_close(fd_) == 0;
    const int close_err = errno;
    fd_ = -1;
    if (closed && why_.empty() &&
        MoveFileExW(temp_.c_str(), target_.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        temp_.clear();
        return true;
    }
    const DWORD move_err = GetLastError();
    ::_wunlink(temp_.c_str());
    temp_.clear();
    if (!why_.empty())
        return false;
    return closed ? fail(system_reason(move_err)) : fail(close_err);
}

void OutputFile::discard()
{
    if (fd_ >= 0) {
        ::_close(fd_);
        fd_ = -1;
    }
    if (!temp_.empty()) {
        ::_wunlink(temp_.c_str());
        temp_.clear();
    }
    to_stdout_ = false;
    held_.clear();
}

}  // namespace toeizan
