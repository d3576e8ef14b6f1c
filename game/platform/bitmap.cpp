#include "platform/bitmap.h"
#include "platform/path_text.h"

#include <SDL.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <vector>

namespace toeizan {

namespace {

// Far beyond any sheet the game could use, and small enough that a forged
// header cannot make us allocate and clear gigabytes.
constexpr std::int64_t max_file_bytes = 256LL << 20;
constexpr std::int64_t max_pixels = 1LL << 24;
constexpr std::int64_t max_side = 1LL << 16;

struct Failure {
    std::string reason;  // "日本語 / English"
};

std::string errno_reason(int err)
{
    switch (err) {
    case ENOENT:
    case ENOTDIR:
        return "ファイルがありません / file not found";
    case EACCES:
    case EPERM:
        return "読み取りの権限がありません / permission denied";
    default:
        return std::string("開けません / cannot open: ") + std::strerror(err);
    }
}

// The whole file, or why not. Opened non-blocking so that a FIFO or device
// in its place cannot stall start-up.
bool read_file(const std::filesystem::path& path, std::vector<unsigned char>* bytes, Failure* failure)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        failure->reason = errno_reason(errno);
        return false;
    }
    struct FdCloser {
        int fd;
        ~FdCloser() { ::close(fd); }
    } closer{fd};

    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        failure->reason = errno_reason(errno);
        return false;
    }
    if (S_ISDIR(st.st_mode)) {
        failure->reason = "ファイルではなくフォルダです / is a directory";
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        failure->reason = "通常のファイルではありません / not a regular file";
        return false;
    }
    if (st.st_size > max_file_bytes) {
        failure->reason = "ファイルが大きすぎます / file too large";
        return false;
    }

    bytes->resize(static_cast<std::size_t>(st.st_size));
    std::size_t got = 0;
    while (got < bytes->size()) {
        const ssize_t n = ::read(fd, bytes->data() + got, bytes->size() - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            failure->reason = std::string("読み取りに失敗しました / read error: ") + std::strerror(errno);
            return false;
        }
        if (n == 0)
            break;  // shrank while we read: parse what there is
        got += static_cast<std::size_t>(n);
    }
    bytes->resize(got);
    if (bytes->empty()) {
        failure->reason = "ファイルが空です / file is empty";
        return false;
    }
    return true;
}

std::int64_t le(const std::vector<unsigned char>& b, std::size_t at, int size, bool is_signed)
{
    std::uint32_t v = 0;
    for (int i = size - 1; i >= 0; --i)
        v = v << 8 | b[at + static_cast<std::size_t>(i)];
    if (is_signed && size == 4)
        return static_cast<std::int32_t>(v);
    return v;
}

// Refuses dimensions the decoder would allocate before it finds the pixel
// data missing.
bool check_dimensions(const std::vector<unsigned char>& b, Failure* failure)
{
    if (b.size() < 18)
        return true;  // the decoder reports the short header
    const std::int64_t header = le(b, 14, 4, false);
    std::int64_t w = 0, h = 0;
    if (header == 12 && b.size() >= 22) {
        w = le(b, 18, 2, false);
        h = le(b, 20, 2, false);
    } else if (header >= 16 && b.size() >= 26) {
        w = le(b, 18, 4, true);
        h = le(b, 22, 4, true);
    } else {
        return true;
    }
    if (h < 0)
        h = -h;  // top-down rows
    if (w > max_side || h > max_side || w * h > max_pixels) {
        failure->reason = "画像が大きすぎます / image too large: " + std::to_string(w) + " x " + std::to_string(h);
        return false;
    }
    return true;
}

std::optional<Surface> decode(const std::vector<unsigned char>& bytes, Failure* failure)
{
    if (bytes.size() < 2 || bytes[0] != 'B' || bytes[1] != 'M') {
        failure->reason = "BMP 形式ではありません / not a BMP file";
        return std::nullopt;
    }
    if (!check_dimensions(bytes, failure))
        return std::nullopt;

    auto damaged = [&] {
        failure->reason =
            std::string("BMP が壊れているか途中で切れています / damaged or truncated BMP: ") + SDL_GetError();
        return std::nullopt;
    };

    SDL_RWops* rw = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
    if (!rw)
        return damaged();
    SDL_Surface* loaded = SDL_LoadBMP_RW(rw, 1);
    if (!loaded)
        return damaged();
    // XBGR8888 holds each pixel as the 32-bit value 0x00BBGGRR, a COLORREF.
    SDL_Surface* converted = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_XBGR8888, 0);
    SDL_FreeSurface(loaded);
    if (!converted)
        return damaged();

    Surface out(converted->w, converted->h);
    const bool locked = SDL_MUSTLOCK(converted) ? SDL_LockSurface(converted) == 0 : true;
    if (locked) {
        const auto* base = static_cast<const unsigned char*>(converted->pixels);
        Colorref* dst = out.pixels().data();
        for (int y = 0; y < converted->h; ++y) {
            std::memcpy(dst + static_cast<std::size_t>(y) * static_cast<std::size_t>(converted->w),
                        base + static_cast<std::size_t>(y) * static_cast<std::size_t>(converted->pitch),
                        static_cast<std::size_t>(converted->w) * sizeof(Colorref));
        }
        if (SDL_MUSTLOCK(converted))
            SDL_UnlockSurface(converted);
    }
    SDL_FreeSurface(converted);
    if (!locked)
        return damaged();

    // The unused top byte is not ours to keep.
    for (Colorref& c : out.pixels())
        c &= 0x00FFFFFF;
    return out;
}

std::optional<Surface> load(const std::filesystem::path& path, Failure* failure)
{
    std::vector<unsigned char> bytes;
    if (!read_file(path, &bytes, failure))
        return std::nullopt;
    return decode(bytes, failure);
}

void report(std::string* error, const char* what, const std::filesystem::path& path, const Failure& failure)
{
    if (error)
        *error = std::string(what) + ": " + printable_path(path) + " (" + failure.reason + ")";
}

}  // namespace

std::optional<Surface> load_bitmap(const std::filesystem::path& path, std::string* error)
{
    Failure failure;
    auto surface = load(path, &failure);
    if (!surface)
        report(error, "画像を読み込めません", path, failure);
    return surface;
}

std::optional<Surface> load_sprite_sheet(const std::filesystem::path& path, std::string* error)
{
    Failure failure;
    auto surface = load(path, &failure);
    if (surface && (surface->width() < sprite_sheet_min_width || surface->height() < sprite_sheet_min_height)) {
        failure.reason = "画像が小さすぎます: " + std::to_string(surface->width()) + " x " +
                         std::to_string(surface->height()) + "、" + std::to_string(sprite_sheet_min_width) + " x " +
                         std::to_string(sprite_sheet_min_height) + " 以上が必要です / image is " +
                         std::to_string(surface->width()) + " x " + std::to_string(surface->height()) +
                         ", needs at least " + std::to_string(sprite_sheet_min_width) + " x " +
                         std::to_string(sprite_sheet_min_height);
        surface.reset();
    }
    if (!surface)
        report(error, "スプライト画像を読み込めません", path, failure);
    return surface;
}

}  // namespace toeizan
