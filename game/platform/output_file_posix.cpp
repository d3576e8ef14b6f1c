#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/xattr.h>
#endif

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/interrupt.h"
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
        // A signal to stop must not wait for a reader that never comes: it
        // ends a blocked write early, with or without part of it done.
        if (interrupted() != 0) {
            errno = EINTR;
            return false;
        }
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

// "NAME: why" for what the new file could not take over from the old one.
void note(std::string& not_kept, const char* what, int err)
{
    if (!not_kept.empty())
        not_kept += "; ";
    not_kept += what;
    not_kept += ": ";
    not_kept += reason(err);
}

#ifdef __linux__
// The old file's extended attributes (ACLs and security labels among them)
// onto the new one.
void copy_xattrs(const char* from, int to, std::string& not_kept)
{
    ssize_t size = ::listxattr(from, nullptr, 0);
    if (size < 0) {
        if (errno != ENOTSUP)
            note(not_kept, "its extended attributes", errno);
        return;
    }
    std::vector<char> names(static_cast<std::size_t>(size));
    size = ::listxattr(from, names.data(), names.size());
    if (size < 0) {
        note(not_kept, "its extended attributes", errno);
        return;
    }
    std::vector<char> value;
    for (std::size_t at = 0; at < static_cast<std::size_t>(size); at += std::strlen(names.data() + at) + 1) {
        const char* name = names.data() + at;
        ssize_t n = ::getxattr(from, name, nullptr, 0);
        if (n >= 0) {
            value.resize(static_cast<std::size_t>(n));
            n = ::getxattr(from, name, value.data(), value.size());
        }
        if (n < 0 || ::fsetxattr(to, name, value.data(), static_cast<std::size_t>(n), 0) != 0) {
            const std::string what = std::string("its extended attribute ") + name;
            note(not_kept, what.c_str(), errno);
        }
    }
}
#endif

// Owner, group and extended attributes of the file at from onto the new
// file, before its permissions: a change of owner may clear them.
void keep_what_the_file_had(const char* from, const struct stat& st, int to, std::string& not_kept)
{
    struct stat made {};
    if (::fstat(to, &made) == 0 && (made.st_uid != st.st_uid || made.st_gid != st.st_gid) &&
        ::fchown(to, st.st_uid, st.st_gid) != 0) {
        // Anyone may keep the group when they are in it.
        const int err = errno;
        if (made.st_gid == st.st_gid || ::fchown(to, static_cast<uid_t>(-1), st.st_gid) != 0)
            note(not_kept, "its owner and group", err);
        else
            note(not_kept, "its owner", err);
    }
#ifdef __linux__
    copy_xattrs(from, to, not_kept);
#else
    (void)from;
#endif
}

}  // namespace

std::string open_beside(const std::filesystem::path& path, std::filesystem::path& target, std::filesystem::path& temp,
                        int& fd, std::string& not_kept)
{
    std::filesystem::path leads_to = path;
    mode_t mode = new_file_mode();
    bool replaces = false;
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
        replaces = true;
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
    if (replaces)
        keep_what_the_file_had(leads_to.c_str(), st, made, not_kept);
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

std::string finish_new_file(int fd)
{
    // On the disk before the rename, so that a power cut leaves the old
    // file or the new one, never an empty one; some file systems report a
    // failed write only when the file is closed.
    const bool synced = ::fsync(fd) == 0;
    const int sync_err = errno;
    if (::close(fd) != 0 && synced)
        return reason(errno);
    return synced ? std::string() : reason(sync_err);
}

std::string put_in_place(const std::filesystem::path& temp, const std::filesystem::path& target)
{
    if (::rename(temp.c_str(), target.c_str()) == 0)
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
