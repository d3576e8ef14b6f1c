/*
 * Turns a BMP file, from disk or memory, into a Surface, or into a reason for refusing it. Loading
 * reads the whole file first, and both routes then meet in decode, which checks the signature and
 * bounds the dimensions before handing the bytes to Decoder. Decoder parses the header into a
 * Layout, checks the amount of pixel data where the layout fixes it, and only then allocates and
 * fills the picture from plain rows or run-length codes. The steps share one Failure: whichever
 * step refuses writes the reason, and the public functions pass it to the caller's error string.
 */
#include "platform/bitmap.h"
#include "platform/file_open.h"
#include "platform/path_text.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <vector>

namespace toeizan {

namespace {

// Far beyond any sheet the game could use, and small enough that a forged
// header cannot make us allocate and clear gigabytes.
constexpr std::int64_t max_file_bytes = 256LL << 20;
// 16,777,216 pixels: 4096 x 4096 just passes, while 5000 x 4000, at 20,000,000, is refused.
constexpr std::int64_t max_pixels = 1LL << 24;
// A long, thin picture can stay under the pixel limit, so each side also has a limit of its own,
// 65,536.
constexpr std::int64_t max_side = 1LL << 16;

struct Failure {
    std::string reason;  // "日本語 / English"
};

// Takes the error number as an argument so that the caller reads errno straight after the failed
// call, before other work can change it. ENOTDIR means that a parent in the path is not a
// directory, so the file cannot be there either.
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
    const int fd = open_for_reading(path);
    if (fd < 0) {
        failure->reason = errno_reason(errno);
        return false;
    }
    // Closes the descriptor on each return below. It runs after the reason has been written, so
    // close cannot disturb the errno that the reason is made from.
    struct FdCloser {
        int fd;
        ~FdCloser() { ::close(fd); }
    } closer{fd};

    // Asks about the open descriptor, not the path, so the file checked is the file read even if
    // the path is replaced meanwhile.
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
    // Must come before the resize below, which allocates whatever size the file claims.
    if (st.st_size > max_file_bytes) {
        failure->reason = "ファイルが大きすぎます / file too large";
        return false;
    }

    bytes->resize(static_cast<std::size_t>(st.st_size));
    std::size_t got = 0;
    // One read may return less than was asked for, so the loop goes on from got until the size
    // seen by fstat is reached. Bytes appended to the file after that are not read.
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
    // Drops the zero-filled tail left when the file ended early, so that the decoder's length
    // checks see only bytes that were really read.
    bytes->resize(got);
    if (bytes->empty()) {
        failure->reason = "ファイルが空です / file is empty";
        return false;
    }
    return true;
}

// Little-endian, low byte first: bytes 34 12 (hex) give 0x1234. The caller must have checked that
// at + 1 is inside b. The result is 32 bits wide so that le32 can shift it up by 16 without losing
// bits or touching a sign.
std::uint32_t le16(std::span<const unsigned char> b, std::size_t at)
{
    return std::uint32_t{b[at]} | std::uint32_t{b[at + 1]} << 8;
}

std::uint32_t le32(std::span<const unsigned char> b, std::size_t at)
{
    return le16(b, at) | le16(b, at + 2) << 16;
}

// Refuses dimensions we would otherwise allocate for before finding the
// pixel data missing.
bool check_dimensions(std::span<const unsigned char> b, Failure* failure)
{
    // Returning true here means only that there is nothing to refuse yet; read_header goes on to
    // reject the files too short to measure.
    if (b.size() < 18)
        return true;  // the decoder reports the short header
    // The file header takes 14 bytes, and the header after it opens with its own size, which tells
    // where the dimensions are and how wide.
    const std::uint32_t header = le32(b, 14);
    std::int64_t w = 0, h = 0;
    if (header == 12 && b.size() >= 22) {
        w = le16(b, 18);
        h = le16(b, 20);
    } else if (header >= 16 && b.size() >= 26) {
        // The cast to a signed 32-bit value comes before widening, so 0xFFFFFF38 becomes -200 and
        // not 4,294,967,096.
        w = static_cast<std::int32_t>(le32(b, 18));
        h = static_cast<std::int32_t>(le32(b, 22));
    } else {
        return true;
    }
    if (h < 0)
        h = -h;  // top-down rows
    // The sides are 64-bit here, so neither the negation above nor this product can overflow. A
    // negative width passes, its product being negative or zero, and is refused in read_header.
    if (w > max_side || h > max_side || w * h > max_pixels) {
        failure->reason = "画像が大きすぎます / image too large: " + std::to_string(w) + " x " + std::to_string(h);
        return false;
    }
    return true;
}

// These are compared directly with the compression field of the file, so the numbers are part of
// the format and cannot be renumbered.
constexpr std::uint32_t bi_rgb = 0;
constexpr std::uint32_t bi_rle8 = 1;
constexpr std::uint32_t bi_rle4 = 2;
constexpr std::uint32_t bi_bitfields = 3;

// One colour channel of a direct-colour pixel, as its mask describes it.
struct Channel {
    unsigned shift = 0;
    unsigned bits = 0;

    // Masks must be one run of set bits inside the pixel.
    bool set(std::uint32_t mask, int bpp)
    {
        // Shifting a 32-bit value by 32 is undefined, hence the bpp < 32 test first; at 32 bits no
        // mask can reach outside the pixel anyway.
        if (mask == 0 || (bpp < 32 && mask >> bpp != 0))
            return false;
        shift = static_cast<unsigned>(std::countr_zero(mask));
        bits = static_cast<unsigned>(std::popcount(mask));
        // Moved down to bit 0, an unbroken run of n ones equals 2^n - 1. Mask 0x7C00 has shift 10
        // and 5 bits, and leaves 31, which fits; mask 0x5 has 2 bits but leaves 5, not 3, and is
        // refused. The 64-bit arithmetic lets a full 32-bit mask through.
        return (std::uint64_t{mask} >> shift) == (std::uint64_t{1} << bits) - 1;
    }

    // Wider channels keep their top 8 bits; narrower ones scale so that all
    // ones is 255.
    std::uint8_t value(std::uint32_t pixel) const
    {
        // Needs a channel that set has accepted: with 0 bits max would be 0 and the division below
        // would fail. In a 5-bit channel 31 gives 255 and 16 gives 131; in a 10-bit one 1023 is
        // shifted by 2 to give 255.
        const std::uint64_t max = (std::uint64_t{1} << bits) - 1;
        const std::uint64_t v = (std::uint64_t{pixel} >> shift) & max;
        if (bits >= 8)
            return static_cast<std::uint8_t>(v >> (bits - 8));
        return static_cast<std::uint8_t>(v * 255 / max);
    }
};

// What read_header hands to the pixel readers. Once it succeeds, width and height are positive,
// with the sign of the height moved to top_down; palette has at least one entry at 8 bits or
// fewer, and the three channels are set at more than 8.
struct Layout {
    std::int64_t width = 0;
    std::int64_t height = 0;
    bool top_down = false;
    int bpp = 0;
    std::uint32_t compression = bi_rgb;
    std::vector<Colorref> palette;
    Channel red, green, blue;
};

// Keeps a view of the file and a pointer to the caller's Failure, so both must outlive it.
// read_header has to come first, since it sets pixel_offset_ and fills the Layout that the other
// methods rely on. The dimensions must already have passed check_dimensions, because run narrows
// them to int and allocates by them.
class Decoder {
public:
    Decoder(std::span<const unsigned char> bytes, Failure* failure) : b_(bytes), failure_(failure) {}

    std::optional<Surface> run()
    {
        Layout l;
        if (!read_header(&l))
            return std::nullopt;
        // An offset equal to the file size gets through with an empty span, which the length
        // checks of either reader's path then refuse.
        if (pixel_offset_ > b_.size())
            return damaged("no pixel data at offset " + std::to_string(pixel_offset_));
        const auto data = b_.subspan(pixel_offset_);
        // Run-length data has no length that follows from the dimensions, so it skips the check
        // below and read_rle tests the length at each code instead.
        const bool rle = l.compression == bi_rle8 || l.compression == bi_rle4;
        // Rows cut short are found before the picture is allocated.
        if (!rle && static_cast<std::int64_t>(data.size()) < row_bytes_needed(l))
            return damaged("pixel data cut short");
        Surface out(static_cast<int>(l.width), static_cast<int>(l.height));
        if (!(rle ? read_rle(l, data, &out) : read_rows(l, data, &out)))
            return std::nullopt;
        return out;
    }

private:
    // Returns nullopt so that run can report and leave in one statement; fail does the same for
    // the methods that return bool.
    std::nullopt_t damaged(const std::string& why)
    {
        failure_->reason = "BMP が壊れているか途中で切れています / damaged or truncated BMP: " + why;
        return std::nullopt;
    }

    bool fail(const std::string& why)
    {
        damaged(why);
        return false;
    }

    bool read_header(Layout* l)
    {
        // 18 bytes reach just past the header size field at offset 14, the last one read before
        // the header kind is known.
        if (b_.size() < 18)
            return fail("header cut short");
        pixel_offset_ = le32(b_, 10);
        const std::uint32_t header = le32(b_, 14);
        // The OS/2 1.x core header has 16-bit sizes and 3-byte palette entries.
        const bool core = header == 12;
        std::uint32_t colours_used = 0;
        if (core) {
            // 26 bytes are the 14 of the file header and the 12 of the core header.
            if (b_.size() < 26)
                return fail("header cut short");
            l->width = le16(b_, 18);
            l->height = le16(b_, 20);
            l->bpp = static_cast<int>(le16(b_, 24));
        } else if (header >= 40) {
            // 54 bytes are the 14 of the file header and 40 of this one. Longer headers begin with
            // the same 40 bytes, so these offsets serve them too.
            if (b_.size() < 54)
                return fail("header cut short");
            l->width = static_cast<std::int32_t>(le32(b_, 18));
            l->height = static_cast<std::int32_t>(le32(b_, 22));
            l->bpp = static_cast<int>(le16(b_, 28));
            l->compression = le32(b_, 30);
            colours_used = le32(b_, 46);
        } else {
            return fail("unknown header size " + std::to_string(header));
        }
        // Added in 64 bits, because a header size near the 32-bit limit would otherwise wrap to a
        // small number and pass the check below.
        const std::uint64_t header_end = 14 + std::uint64_t{header};
        if (header_end > b_.size())
            return fail("header cut short");
        if (l->width <= 0 || l->height == 0)
            return fail("bad size " + std::to_string(l->width) + " x " + std::to_string(l->height));
        if (l->height < 0) {
            l->top_down = true;
            l->height = -l->height;
        }
        if (pixel_offset_ < header_end)
            return fail("pixel data inside the header");

        // Some writers call 5-5-5 pixels 15-bit; they are stored in 16.
        if (l->bpp == 15)
            l->bpp = 16;
        // Copied only after the 15-bit case has been rewritten, so the checks, the stride and the
        // pixel loop all work with 16.
        const int bpp = l->bpp;
        switch (l->compression) {
        case bi_rgb:
            if (bpp != 1 && bpp != 2 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32)
                return fail(std::to_string(bpp) + "-bit pixels not supported");
            // The results of set are not looked at here: these fixed masks are unbroken and fit
            // their depth. In 32-bit pixels the top byte belongs to no channel and is ignored.
            if (bpp == 16) {
                l->red.set(0x7C00, bpp);
                l->green.set(0x03E0, bpp);
                l->blue.set(0x001F, bpp);
            } else if (bpp > 16) {
                l->red.set(0xFF0000, bpp);
                l->green.set(0x00FF00, bpp);
                l->blue.set(0x0000FF, bpp);
            }
            break;
        case bi_bitfields:
            // The masks follow a 40-byte header, or sit at the same place
            // inside a longer one; OS/2 2.x means something else by this code.
            if (header == 64 || (bpp != 16 && bpp != 24 && bpp != 32))
                return fail("bit fields with " + std::to_string(bpp) + "-bit pixels not supported");
            if (b_.size() < 66)
                return fail("colour masks cut short");
            // Each mask must be usable by itself, and no two may share a bit.
            if (!l->red.set(le32(b_, 54), bpp) || !l->green.set(le32(b_, 58), bpp) || !l->blue.set(le32(b_, 62), bpp) ||
                (le32(b_, 54) & le32(b_, 58)) != 0 || (le32(b_, 54) & le32(b_, 62)) != 0 ||
                (le32(b_, 58) & le32(b_, 62)) != 0)
                return fail("unusable colour masks");
            break;
        case bi_rle8:
        case bi_rle4:
            if (bpp != (l->compression == bi_rle8 ? 8 : 4))
                return fail("run-length coding with " + std::to_string(bpp) + "-bit pixels");
            // Compressed rows always run bottom-up.
            if (l->top_down)
                return fail("top-down run-length coding");
            break;
        default:
            return fail("compression " + std::to_string(l->compression) + " not supported");
        }

        if (bpp <= 8) {
            // Palettes may be shorter than the depth allows; a count beyond
            // it is taken as the full palette. Entries the file is too short
            // to hold are missing, and refused only where a pixel uses one.
            const std::uint32_t full = 1u << bpp;
            // For 4-bit pixels full is 16: a count of 0 or 20 gives 16 entries, and a count of 5
            // gives 5.
            const std::uint32_t count = colours_used == 0 || colours_used > full ? full : colours_used;
            const std::size_t entry = core ? 3 : 4;
            // Cannot wrap below zero, since header_end was checked against the file size above.
            const std::uint64_t room = (b_.size() - header_end) / entry;
            const auto n = static_cast<std::uint32_t>(std::min<std::uint64_t>(count, room));
            if (n == 0)
                return fail("palette cut short");
            for (std::uint32_t i = 0; i < n; ++i) {
                const std::size_t at = static_cast<std::size_t>(header_end) + i * entry;
                // Entries are stored blue, green, red; the fourth byte of the longer kind is
                // skipped.
                l->palette.push_back(rgb(b_[at + 2], b_[at + 1], b_[at]));
            }
        }
        return true;
    }

    // Rows are padded to whole 4-byte units. Three 24-bit pixels take 72 bits, and (72 + 31) / 32
    // * 4 gives 12 bytes.
    static std::int64_t row_stride(const Layout& l) { return (l.width * l.bpp + 31) / 32 * 4; }

    // Writers of low-depth files may leave off the last row's padding.
    static std::int64_t row_bytes_needed(const Layout& l)
    {
        // With 1-bit pixels, width 10 and height 5, the stride is 4 but the last row needs only 2
        // bytes, so 4 * 4 + 2 = 18 are enough. From 8 bits up the last row must have its padding.
        const std::int64_t last = l.bpp < 8 ? (l.width * l.bpp + 7) / 8 : row_stride(l);
        return row_stride(l) * (l.height - 1) + last;
    }

    bool out_of_palette(const Layout& l, unsigned index)
    {
        return fail("colour " + std::to_string(index) + " outside the " + std::to_string(l.palette.size()) +
                    "-colour palette");
    }

    // Does no length checks of its own: run has already made sure that data holds
    // row_bytes_needed. Bytes past the final row are ignored.
    bool read_rows(const Layout& l, std::span<const unsigned char> data, Surface* out)
    {
        const std::int64_t stride = row_stride(l);
        const int w = static_cast<int>(l.width);
        const int h = static_cast<int>(l.height);
        const unsigned bpp = static_cast<unsigned>(l.bpp);
        Colorref* dst = out->pixels().data();
        for (int row = 0; row < h; ++row) {
            const unsigned char* p = data.data() + static_cast<std::size_t>(row) * static_cast<std::size_t>(stride);
            Colorref* line =
                dst + static_cast<std::size_t>(l.top_down ? row : h - 1 - row) * static_cast<std::size_t>(w);
            for (int x = 0; x < w; ++x) {
                const std::size_t ux = static_cast<std::size_t>(x);
                if (bpp <= 8) {
                    // The leftmost pixel sits in the highest bits of a byte. At 4 bits a pixel, x
                    // = 3 starts at bit 12, so it comes from byte 1 with a shift of 8 - 4 - 4 = 0,
                    // the low half.
                    const std::size_t bit = ux * bpp;
                    const unsigned index = (p[bit / 8] >> (8 - bpp - bit % 8)) & ((1u << bpp) - 1);
                    if (index >= l.palette.size())
                        return out_of_palette(l, index);
                    line[x] = l.palette[index];
                    continue;
                }
                std::uint32_t v = 0;
                // Two to four bytes, lowest first, make up the pixel value that the channel masks
                // apply to.
                const std::size_t bytes = bpp / 8;
                for (std::size_t i = 0; i < bytes; ++i)
                    v |= std::uint32_t{p[ux * bytes + i]} << (8 * i);
                line[x] = rgb(l.red.value(v), l.green.value(v), l.blue.value(v));
            }
        }
        return true;
    }

    // Runs, escapes for end of line, end of bitmap and a jump ahead, and
    // literal stretches padded to 16 bits. Pixels the data never sets keep
    // colour 0; pixels it sets outside the picture are dropped.
    bool read_rle(const Layout& l, std::span<const unsigned char> data, Surface* out)
    {
        const bool rle8 = l.compression == bi_rle8;
        const std::int64_t w = l.width;
        const std::int64_t h = l.height;
        // Entry 0 exists because read_header refuses an empty palette. The fill must come before
        // decoding, since jumps and early line ends leave pixels unwritten.
        for (Colorref& c : out->pixels())
            c = l.palette[0];
        std::int64_t x = 0;
        std::int64_t row = 0;  // from the bottom
        std::size_t at = 0;

        // Puts up to n pixels in the current row and moves past all n.
        auto put = [&](std::int64_t n, auto index_of) {
            if (row < h) {
                // Indexes are checked only for pixels that land in the picture, so a bad index
                // beyond the right edge or above the top is no error.
                for (std::int64_t k = 0; k < n && x + k < w; ++k) {
                    const unsigned index = index_of(k);
                    if (index >= l.palette.size())
                        return out_of_palette(l, index);
                    out->set_pixel(static_cast<int>(x + k), static_cast<int>(h - 1 - row), l.palette[index]);
                }
            }
            // x may run past the right edge and does not wrap; only an end-of-line code takes it
            // back to 0.
            x += n;
            return true;
        };

        for (;;) {
            // at never passes data.size(), as each advance is checked first, so the subtraction
            // cannot wrap. Data that runs out before an end-of-bitmap code is refused even if the
            // picture is already full.
            if (data.size() - at < 2)
                return fail("run-length data cut short");
            const unsigned count = data[at];
            const unsigned value = data[at + 1];
            at += 2;
            if (count != 0) {
                // In 4-bit data the value byte holds two alternating colours, high half first:
                // count 5 with value 0x12 gives 1, 2, 1, 2, 1.
                const bool ok = rle8 ? put(count, [&](std::int64_t) { return value; })
                                     : put(count, [&](std::int64_t k) { return k % 2 ? value & 0x0F : value >> 4; });
                if (!ok)
                    return false;
                continue;
            }
            switch (value) {
            case 0:
                x = 0;
                ++row;
                break;
            case 1:
                return true;
            case 2:
                if (data.size() - at < 2)
                    return fail("run-length data cut short");
                // Both offsets are unsigned bytes, so a jump goes only right and up, never back
                // over earlier pixels.
                x += data[at];
                row += data[at + 1];
                at += 2;
                break;
            default: {
                // Here value, 3 or more, counts pixels, not bytes. Five 4-bit pixels need 3 bytes
                // and are stored in 4; three 8-bit pixels also need 3 and take 4.
                const std::size_t bytes = rle8 ? value : (value + 1) / 2;
                const std::size_t padded = (bytes + 1) / 2 * 2;
                if (data.size() - at < padded)
                    return fail("run-length data cut short");
                const unsigned char* literal = data.data() + at;
                const bool ok = rle8 ? put(value, [&](std::int64_t k) { return unsigned{literal[k]}; })
                                     : put(value, [&](std::int64_t k) {
                                           const unsigned byte = literal[k / 2];
                                           return k % 2 ? byte & 0x0F : byte >> 4;
                                       });
                if (!ok)
                    return false;
                // Skips the padding byte as well; otherwise the next code would be read from the
                // wrong place.
                at += padded;
                break;
            }
            }
        }
    }

    std::span<const unsigned char> b_;
    Failure* failure_;
    std::uint32_t pixel_offset_ = 0;
};

// The signature is tested first so that a file of another kind is called not a BMP, rather than a
// damaged one.
std::optional<Surface> decode(std::span<const unsigned char> bytes, Failure* failure)
{
    if (bytes.size() < 2 || bytes[0] != 'B' || bytes[1] != 'M') {
        failure->reason = "BMP 形式ではありません / not a BMP file";
        return std::nullopt;
    }
    if (!check_dimensions(bytes, failure))
        return std::nullopt;
    return Decoder(bytes, failure).run();
}

std::optional<Surface> load(const std::filesystem::path& path, Failure* failure)
{
    std::vector<unsigned char> bytes;
    if (!read_file(path, &bytes, failure))
        return std::nullopt;
    return decode(bytes, failure);
}

// A caller that passes no error string gets only the empty result.
void report(std::string* error, const char* what, const std::filesystem::path& path, const Failure& failure)
{
    if (error)
        *error = std::string(what) + ": " + printable_path(path) + " (" + failure.reason + ")";
}

}  // namespace

std::optional<Surface> decode_bitmap(std::span<const unsigned char> bytes, std::string* error)
{
    Failure failure;
    auto surface = decode(bytes, &failure);
    if (!surface && error)
        *error = failure.reason;
    return surface;
}

std::optional<Surface> load_bitmap(const std::filesystem::path& path, std::string* error)
{
    Failure failure;
    auto surface = load(path, &failure);
    if (!surface)
        report(error, "画像を読み込めません / cannot load the image", path, failure);
    return surface;
}

std::optional<Surface> load_sprite_sheet(const std::filesystem::path& path, std::string* error)
{
    Failure failure;
    auto surface = load(path, &failure);
    // Runs only on a decoded picture, so a reason left by load is not overwritten.
    if (surface && (surface->width() < sprite_sheet_min_width || surface->height() < sprite_sheet_min_height)) {
        failure.reason = "画像が小さすぎます: " + std::to_string(surface->width()) + " x " +
                         std::to_string(surface->height()) + "、" + std::to_string(sprite_sheet_min_width) + " x " +
                         std::to_string(sprite_sheet_min_height) + " 以上が必要です / image is " +
                         std::to_string(surface->width()) + " x " + std::to_string(surface->height()) +
                         ", needs at least " + std::to_string(sprite_sheet_min_width) + " x " +
                         std::to_string(sprite_sheet_min_height);
        // Comes after the message is built, because the message quotes the surface's dimensions.
        // The empty result then takes the same reporting path as a failed load.
        surface.reset();
    }
    if (!surface)
        report(error, "スプライト画像を読み込めません / cannot load the sprite sheet", path, failure);
    return surface;
}

}  // namespace toeizan
