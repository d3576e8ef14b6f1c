#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>
#include <system_error>

#include "platform/output_file_system.h"

// Wide paths, binary mode, and ReplaceFileW to put the new file over the old
// one in one step, keeping the old one's attributes and permissions
// (MoveFileExW where there is no old one).
namespace toeizan::output_file_system {

namespace {

std::string reason(int err)
{
    return std::strerror(err);
}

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

std::string open_beside(const std::filesystem::path& path, std::filesystem::path& target, std::filesystem::path& temp,
                        int& fd, std::string& /*not_kept*/)
{
    std::filesystem::path leads_to = path;
    std::error_code ec;
    const auto link = std::filesystem::symlink_status(path, ec);
    if (!ec && std::filesystem::exists(link)) {
        if (std::filesystem::is_symlink(link)) {
            // Written through, as opening it would: the link stays a link.
            leads_to = std::filesystem::canonical(path, ec);
            if (ec)
                return "a symbolic link to nothing";
        }
        const auto st = std::filesystem::status(leads_to, ec);
        if (ec)
            return ec.message();
        if (std::filesystem::is_directory(st))
            return reason(EISDIR);
        if (!std::filesystem::is_regular_file(st))
            return "not a regular file (a pipe or a device)";
        // Windows will not replace it, and would say so only once the run
        // is over.
        const DWORD attributes = GetFileAttributesW(leads_to.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0)
            return "the file is read-only";
    }

    // Beside the target, so that the move stays within one volume; a name
    // nobody else has, made only if it does not exist yet.
    const std::filesystem::path dir = leads_to.has_parent_path() ? leads_to.parent_path() : ".";
    std::random_device entropy;
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::wstring name = L"." + leads_to.filename().wstring() + L".";
        for (int i = 0; i < 6; ++i)
            name += L"0123456789abcdefghijklmnopqrstuvwxyz"[entropy() % 36];
        const std::filesystem::path made = dir / name;
        const int made_fd =
            ::_wopen(made.c_str(), _O_CREAT | _O_EXCL | _O_WRONLY | _O_BINARY | _O_NOINHERIT, _S_IREAD | _S_IWRITE);
        if (made_fd >= 0) {
            target = leads_to;
            temp = made;
            fd = made_fd;
            return {};
        }
        if (errno != EEXIST)
            return reason(errno);
    }
    return reason(EEXIST);
}

std::string write(int fd, const std::uint8_t* data, std::size_t size)
{
    return write_all(fd, data, size) ? std::string() : reason(errno);
}

std::string position(int fd, std::uint64_t& offset)
{
    const __int64 at = ::_lseeki64(fd, 0, SEEK_CUR);
    if (at < 0)
        return reason(errno);
    offset = static_cast<std::uint64_t>(at);
    return {};
}

std::string seek(int fd, std::uint64_t offset)
{
    return ::_lseeki64(fd, static_cast<__int64>(offset), SEEK_SET) < 0 ? reason(errno) : std::string();
}

std::string write_stdout(const std::uint8_t* data, std::size_t size)
{
    // Text mode would turn every LF of a picture into CR LF.
    std::fflush(stdout);
    ::_setmode(_fileno(stdout), _O_BINARY);
    return write(_fileno(stdout), data, size);
}

std::string finish_new_file(int fd)
{
    // On the disk before it replaces anything, so that a power cut leaves
    // the old file or the new one; some file systems report a failed write
    // only when the file is closed.
    const bool flushed = FlushFileBuffers(reinterpret_cast<HANDLE>(::_get_osfhandle(fd))) != 0;
    const DWORD flush_err = GetLastError();
    if (::_close(fd) != 0 && flushed)
        return reason(errno);
    return flushed ? std::string() : system_reason(flush_err);
}

std::string put_in_place(const std::filesystem::path& temp, const std::filesystem::path& target)
{
    // Whole paths: Wine's ReplaceFileW takes a bare name for a folder.
    std::error_code ec;
    const std::filesystem::path whole = std::filesystem::absolute(target, ec);
    const std::filesystem::path& replaced = ec ? target : whole;
    const DWORD attributes = GetFileAttributesW(replaced.c_str());
    if (ReplaceFileW(replaced.c_str(), temp.c_str(), nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr)) {
        // Windows keeps them itself; Wine drops them.
        constexpr DWORD settable = FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                   FILE_ATTRIBUTE_NOT_CONTENT_INDEXED | FILE_ATTRIBUTE_OFFLINE |
                                   FILE_ATTRIBUTE_TEMPORARY;
        if (attributes != INVALID_FILE_ATTRIBUTES &&
            (GetFileAttributesW(replaced.c_str()) & settable) != (attributes & settable))
            SetFileAttributesW(replaced.c_str(), attributes & settable);
        return {};
    }
    DWORD err = GetLastError();
    // Nothing there to replace (or it went meanwhile): a plain move.
    if (err == ERROR_FILE_NOT_FOUND &&
        MoveFileExW(temp.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return {};
    if (err == ERROR_FILE_NOT_FOUND)
        err = GetLastError();
    ::_wunlink(temp.c_str());
    return system_reason(err);
}

void remove_new_file(int fd, const std::filesystem::path& temp)
{
    if (fd >= 0)
        ::_close(fd);
    if (!temp.empty())
        ::_wunlink(temp.c_str());
}

}  // namespace toeizan::output_file_system
