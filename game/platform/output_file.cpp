/*
 * Holds output back until commit(): bytes go to the file named by temp_, or into memory when the
 * path is "-". Calls run open(), then write() and write_at(), then commit(), which calls close()
 * itself. The first failure stays in why_ and refuses later writes and the commit until open()
 * clears it.
 */
#include "platform/output_file.h"

#include <cerrno>
#include <cstring>

#include "platform/output_file_system.h"

namespace toeizan {

namespace sys = output_file_system;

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
    // Keeps the first reason, since later failures often just follow from it.
    if (why_.empty())
        why_ = why;
    return false;
}

bool OutputFile::open(const std::filesystem::path& path)
{
    discard();
    why_.clear();
    not_kept_.clear();
    held_.clear();
    if (path == "-") {
        to_stdout_ = true;
        return true;
    }
    const std::string why = sys::open_beside(path, target_, temp_, fd_, not_kept_);
    return why.empty() || fail(why);
}

bool OutputFile::write(const void* data, std::size_t size)
{
    if (!why_.empty() || (fd_ < 0 && !to_stdout_))
        return false;
    const auto* p = static_cast<const std::uint8_t*>(data);
    if (to_stdout_) {
        held_.insert(held_.end(), p, p + size);
        return true;
    }
    const std::string why = sys::write(fd_, p, size);
    return why.empty() || fail(why);
}

bool OutputFile::write_at(std::uint64_t offset, const std::vector<std::uint8_t>& bytes)
{
    if (!why_.empty() || (fd_ < 0 && !to_stdout_))
        return false;
    if (to_stdout_) {
        // Compares with the room left, as offset plus size could wrap: with 10 bytes held, offset
        // 8 allows at most 2. Held data is overwritten here, never extended.
        if (offset > held_.size() || bytes.size() > held_.size() - offset)
            return fail(EINVAL);
        std::memcpy(held_.data() + offset, bytes.data(), bytes.size());
        return true;
    }
    // The position is put back afterwards, so that the next write() goes on from where the last
    // one ended.
    std::uint64_t back = 0;
    std::string why = sys::position(fd_, back);
    if (why.empty())
        why = sys::seek(fd_, offset);
    if (why.empty())
        why = sys::write(fd_, bytes.data(), bytes.size());
    if (why.empty())
        why = sys::seek(fd_, back);
    return why.empty() || fail(why);
}

bool OutputFile::close()
{
    if (!is_open())
        return fail(EBADF);
    if (to_stdout_ || fd_ < 0)
        return why_.empty();
    if (!why_.empty()) {
        // A write failed already: the target stays as it was.
        discard();
        return false;
    }
    const std::string why = sys::finish_new_file(fd_);
    // Reset before the result is looked at, so that discard() is not handed a descriptor already
    // finished with.
    fd_ = -1;
    if (!why.empty()) {
        discard();
        return fail(why);
    }
    return true;
}

bool OutputFile::commit()
{
    if (!close())
        return false;
    if (to_stdout_) {
        to_stdout_ = false;
        if (!why_.empty())
            return false;
        const std::string why = sys::write_stdout(held_.data(), held_.size());
        if (!why.empty())
            return fail(why);
        held_.clear();
        return true;
    }
    const std::string why = sys::put_in_place(temp_, target_);
    // Forgotten here, so that the discard() in the destructor has no name left to remove.
    temp_.clear();
    return why.empty() || fail(why);
}

void OutputFile::discard()
{
    sys::remove_new_file(fd_, temp_);
    fd_ = -1;
    temp_.clear();
    to_stdout_ = false;
    held_.clear();
}

}  // namespace toeizan
