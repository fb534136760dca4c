#include "graphics/dib_decoder.hpp"

#include "graphics/frame_sampling.hpp"
#include "graphics/picture_limits.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <string>
#include <vector>

namespace graphics::detail {
namespace {

constexpr std::uint32_t kRgb = 0;
constexpr std::uint32_t kRle8 = 1;
constexpr std::uint32_t kRle4 = 2;
constexpr std::uint32_t kBitfields = 3;
constexpr std::uint32_t kAlphaBitfields = 6;

// One colour channel of a 16- or 32-bit pixel, widened to eight bits.
class Channel {
public:
    explicit Channel(std::uint32_t mask) : mask_(mask) {
        if (mask != 0) {
            shift_ = std::countr_zero(mask);
            max_ = mask >> shift_;
        }
    }
    std::uint8_t operator()(std::uint32_t pixel) const {
        if (max_ == 0) return 0;
        const std::uint64_t v = (pixel & mask_) >> shift_;
        return static_cast<std::uint8_t>((v * 255 + max_ / 2) / max_);
    }

private:
    std::uint32_t mask_ = 0;
    int shift_ = 0;
    std::uint32_t max_ = 0;
};

struct Header {
    std::uint32_t size = 0;
    bool core = false;
    std::int64_t width = 0;
    std::int64_t height = 0;
    bool topDown = false;
    unsigned bpp = 0;
    std::uint32_t compression = kRgb;
    std::array<std::uint32_t, 3> masks{};
    std::uint64_t tableEntries = 0;  // as the header gives it
    std::uint64_t tableAt = 0;       // after the header and any separate masks
};

// bounded: refuse a picture over the picture bound; a bitmap file sampled
// into the frame has its own, larger bound, checked by its caller.
std::optional<Header> readHeader(ByteReader info, DibRole role, bool bounded = true) {
    if (!info.has(0, 4)) return std::nullopt;
    Header h;
    h.size = info.u32(0);
    if (h.size == 12) {
        if (!info.has(0, 12)) return std::nullopt;
        h.core = true;
        h.width = info.u16(4);
        h.height = info.u16(6);
        h.bpp = info.u16(10);
        h.tableAt = 12;
    } else if (h.size == 16 || h.size >= 40) {
        // Between OS/2's short header and the Windows one there is no
        // format, only damage.
        if (!info.has(0, h.size)) return std::nullopt;
        h.width = info.i32(4);
        h.height = info.i32(8);
        h.bpp = info.u16(14);
        if (h.size >= 20) h.compression = info.u32(16);
        if (h.size >= 36) h.tableEntries = info.u32(32);
        h.tableAt = h.size;
        // OS/2 2.x headers number their own Huffman and RLE24 codes where
        // Windows has bit fields; neither is a Windows bitmap.
        const bool os2 = h.size == 16 || h.size == 64;
        if (os2 && h.compression > kRle4) return std::nullopt;
        if (!os2 && h.size >= 52) {
            for (int i = 0; i < 3; ++i) h.masks[i] = info.u32(40 + 4 * i);
        } else if (h.compression == kBitfields || h.compression == kAlphaBitfields) {
            const std::uint64_t count = h.compression == kBitfields ? 3 : 4;
            if (!info.has(h.size, 4 * count)) return std::nullopt;
            for (int i = 0; i < 3; ++i) h.masks[i] = info.u32(h.size + 4 * i);
            h.tableAt = h.size + 4 * count;
        }
    } else {
        return std::nullopt;
    }

    if (h.height < 0) {
        h.topDown = true;
        h.height = -h.height;
    }
    if (role == DibRole::Icon) {
        if (h.topDown) return std::nullopt;
        h.height /= 2;
    }
    if (h.width <= 0 || h.height <= 0) return std::nullopt;
    if (bounded && !withinPictureBound(static_cast<std::uint64_t>(h.width),
                                       static_cast<std::uint64_t>(h.height)))
        return std::nullopt;

    switch (h.bpp) {
    case 1:
    case 4:
    case 8:
    case 16:
    case 24:
    case 32: break;
    default: return std::nullopt;
    }
    switch (h.compression) {
    case kRgb: break;
    case kRle8:
        if (h.bpp != 8 || h.topDown) return std::nullopt;
        break;
    case kRle4:
        if (h.bpp != 4 || h.topDown) return std::nullopt;
        break;
    case kBitfields:
    case kAlphaBitfields:
        if (h.bpp != 16 && h.bpp != 32) return std::nullopt;
        break;
    default: return std::nullopt;
    }
    return h;
}

// Runs of palette indexes, handed to store(x, y, index) with y counted
// from the bottom row; what the runs skip keeps index 0. Data that ends
// early ends the picture; runs reaching past an edge are clipped. Reader
// is read forward only.
template <typename Reader, typename Store>
void decodeRle(const Reader& bits, bool four, std::size_t width, std::size_t height,
               Store&& store) {
    std::size_t x = 0, y = 0;  // y counts rows from the bottom
    std::uint64_t pos = 0;
    auto put = [&](std::uint8_t value) {
        if (x < width && y < height) store(x, y, value);
        ++x;
    };
    while (y < height && bits.has(pos, 2)) {
        const std::uint8_t count = bits.u8(pos);
        const std::uint8_t value = bits.u8(pos + 1);
        pos += 2;
        if (count > 0) {
            const std::uint8_t hi = value >> 4, lo = value & 0x0F;
            const std::size_t shown = x < width ? std::min<std::size_t>(count, width - x) : 0;
            for (std::size_t i = 0; i < shown; ++i) put(four ? (i % 2 ? lo : hi) : value);
            x += count - shown;
            continue;
        }
        switch (value) {
        case 0:  // end of line
            x = 0;
            ++y;
            break;
        case 1:  // end of bitmap
            return;
        case 2:  // move right and up
            if (!bits.has(pos, 2)) return;
            x += bits.u8(pos);
            y += bits.u8(pos + 1);
            pos += 2;
            break;
        default: {  // a run of literal indexes, padded to a 16-bit boundary
            const std::size_t n = value;
            const std::size_t bytes = four ? (n + 1) / 2 : n;
            if (!bits.has(pos, bytes)) return;
            for (std::size_t i = 0; i < n; ++i) {
                const std::uint8_t b = bits.u8(pos + (four ? i / 2 : i));
                put(four ? (i % 2 ? b & 0x0F : b >> 4) : b);
            }
            pos += bytes + (bytes & 1);
            break;
        }
        }
    }
}

// The colour table entries a packed bitmap's bits follow: as many as the
// header counts, even more than the bits can address (some writers put 256
// into a 4-bit bitmap) or a table a deeper bitmap does not need; without a
// count, one for every index.
std::uint64_t announcedTableEntries(const Header& h) {
    if (h.tableEntries != 0) return h.tableEntries;
    return h.bpp <= 8 ? std::uint64_t{1} << h.bpp : 0;
}

// The colour table, as far as info holds it. Entries it lacks, and
// indexes beyond the 2^bpp entries the bits can address, are black.
std::array<QRgb, 256> colourTable(const Header& h, ByteReader info) {
    std::array<QRgb, 256> palette;
    palette.fill(qRgb(0, 0, 0));
    if (h.bpp <= 8) {
        const std::uint64_t entrySize = h.core ? 3 : 4;
        const std::uint64_t addressable = std::uint64_t{1} << h.bpp;
        const std::uint64_t entries =
            h.tableEntries == 0 ? addressable : std::min(h.tableEntries, addressable);
        const std::uint64_t held = (info.size() - h.tableAt) / entrySize;
        for (std::uint64_t i = 0; i < std::min(entries, held); ++i) {
            const std::uint64_t at = h.tableAt + i * entrySize;
            palette[i] = qRgb(info.u8(at + 2), info.u8(at + 1), info.u8(at));
        }
    }
    return palette;
}

// The channels of 16- and 32-bit pixels: the header's bit fields, or the
// fixed layouts of uncompressed ones.
std::array<std::uint32_t, 3> channelMasks(const Header& h) {
    if (h.compression == kRgb && h.bpp == 16) return {0x7C00, 0x03E0, 0x001F};
    if (h.compression == kRgb && h.bpp == 32) return {0x00FF0000, 0x0000FF00, 0x000000FF};
    return h.masks;
}

std::optional<Dib> decode(const Header& h, ByteReader info, ByteReader bits, DibRole role,
                          std::uint64_t* pixelBudget) {
    const auto width = static_cast<std::size_t>(h.width);
    const auto height = static_cast<std::size_t>(h.height);
    const std::uint64_t pixels = std::uint64_t{width} * height;
    if (pixelBudget && pixels > *pixelBudget) return std::nullopt;

    const std::array<QRgb, 256> palette = colourTable(h, info);

    const bool rle = h.compression == kRle8 || h.compression == kRle4;
    const std::uint64_t rowBits = std::uint64_t{width} * h.bpp;
    const std::uint64_t stride = (rowBits + 31) / 32 * 4;
    // Writers sometimes leave out the padding of the last row.
    const std::uint64_t rowBytes = (rowBits + 7) / 8;
    // Every row must be there before the picture is allocated.
    if (!rle && !bits.has(0, stride * (height - 1) + rowBytes)) return std::nullopt;

    Dib out;
    out.bottomUp = !h.topDown;
    out.image = QImage(static_cast<int>(width), static_cast<int>(height), QImage::Format_RGB32);
    if (out.image.isNull()) return std::nullopt;
    if (pixelBudget) *pixelBudget -= pixels;

    if (rle) {
        std::vector<std::uint8_t> index(width * height, 0);
        decodeRle(bits, h.compression == kRle4, width, height,
                  [&](std::size_t x, std::size_t y, std::uint8_t value) {
                      index[(height - 1 - y) * width + x] = value;
                  });
        for (std::size_t y = 0; y < height; ++y) {
            auto* line = reinterpret_cast<QRgb*>(out.image.scanLine(static_cast<int>(y)));
            for (std::size_t x = 0; x < width; ++x) line[x] = palette[index[y * width + x]];
        }
        return out;
    }

    const std::array<std::uint32_t, 3> masks = channelMasks(h);
    const Channel red(masks[0]), green(masks[1]), blue(masks[2]);
    if (h.bpp == 32) out.alpha.resize(width * height);

    for (std::size_t r = 0; r < height; ++r) {
        const std::size_t y = h.topDown ? r : height - 1 - r;
        // Checked above with all the rows.
        const auto* row =
            reinterpret_cast<const std::uint8_t*>(bits.slice(r * stride, rowBytes).data());
        auto* line = reinterpret_cast<QRgb*>(out.image.scanLine(static_cast<int>(y)));
        switch (h.bpp) {
        case 1:
            for (std::size_t x = 0; x < width; ++x)
                line[x] = palette[(row[x / 8] >> (7 - x % 8)) & 1];
            break;
        case 4:
            for (std::size_t x = 0; x < width; ++x)
                line[x] = palette[x % 2 ? row[x / 2] & 0x0F : row[x / 2] >> 4];
            break;
        case 8:
            for (std::size_t x = 0; x < width; ++x) line[x] = palette[row[x]];
            break;
        case 16:
            for (std::size_t x = 0; x < width; ++x) {
                const std::uint32_t p = row[2 * x] | (row[2 * x + 1] << 8);
                line[x] = qRgb(red(p), green(p), blue(p));
            }
            break;
        case 24:
            for (std::size_t x = 0; x < width; ++x)
                line[x] = qRgb(row[3 * x + 2], row[3 * x + 1], row[3 * x]);
            break;
        case 32:
            for (std::size_t x = 0; x < width; ++x) {
                const std::uint8_t* p4 = row + 4 * x;
                const std::uint32_t p = p4[0] | (p4[1] << 8) | (p4[2] << 16) |
                                        (static_cast<std::uint32_t>(p4[3]) << 24);
                line[x] = qRgb(red(p), green(p), blue(p));
                out.alpha[y * width + x] = p4[3];
            }
            break;
        }
    }

    if (role == DibRole::Icon) {
        // The AND mask: one bit per pixel, rows padded to 32 bits, bottom
        // row first. An entry cut off before it is drawn without one.
        const std::uint64_t maskStride = (std::uint64_t{width} + 31) / 32 * 4;
        const std::uint64_t maskAt = stride * height;
        if (bits.has(maskAt, maskStride * height)) {
            out.mask.resize(width * height);
            for (std::size_t r = 0; r < height; ++r) {
                const auto* row = reinterpret_cast<const std::uint8_t*>(
                    bits.slice(maskAt + r * maskStride, maskStride).data());
                const std::size_t y = height - 1 - r;
                for (std::size_t x = 0; x < width; ++x)
                    out.mask[y * width + x] = (row[x / 8] >> (7 - x % 8)) & 1;
            }
        }
    }
    return out;
}

// One pixel of a row of packed bits, as the whole bitmap's decoding gives
// it (the 32-bit pixels' fourth byte aside).
class RowPixel {
public:
    RowPixel(const Header& h, const std::array<QRgb, 256>& palette)
        : bpp_(h.bpp),
          palette_(palette),
          red_(channelMasks(h)[0]),
          green_(channelMasks(h)[1]),
          blue_(channelMasks(h)[2]) {}

    QRgb operator()(const std::uint8_t* row, std::size_t x) const {
        switch (bpp_) {
        case 1: return palette_[(row[x / 8] >> (7 - x % 8)) & 1];
        case 4: return palette_[x % 2 ? row[x / 2] & 0x0F : row[x / 2] >> 4];
        case 8: return palette_[row[x]];
        case 16: {
            const std::uint32_t p = row[2 * x] | (row[2 * x + 1] << 8);
            return qRgb(red_(p), green_(p), blue_(p));
        }
        case 24: return qRgb(row[3 * x + 2], row[3 * x + 1], row[3 * x]);
        default: {
            const std::uint8_t* p4 = row + 4 * x;
            const std::uint32_t p =
                p4[0] | (p4[1] << 8) | (p4[2] << 16) | (static_cast<std::uint32_t>(p4[3]) << 24);
            return qRgb(red_(p), green_(p), blue_(p));
        }
        }
    }

private:
    unsigned bpp_;
    const std::array<QRgb, 256>& palette_;
    Channel red_, green_, blue_;
};

// ByteReader's checked reads over part of a ByteSource, for a reader that
// moves forward: the bytes are fetched a window at a time. A read the
// source fails (a file cut short meanwhile) gives zeros.
class WindowReader {
public:
    WindowReader(const ByteSource& source, std::uint64_t at, std::uint64_t length)
        : source_(source), at_(at), length_(length) {}

    bool has(std::uint64_t offset, std::uint64_t count) const {
        return offset <= length_ && count <= length_ - offset;
    }
    std::uint8_t u8(std::uint64_t offset) const {
        if (!has(offset, 1)) return 0;
        if (offset < windowAt_ || offset - windowAt_ >= window_.size()) {
            constexpr std::uint64_t kWindow = 64 * 1024;
            window_.resize(static_cast<std::size_t>(std::min(kWindow, length_ - offset)));
            windowAt_ = offset;
            if (!source_.read(at_ + offset, window_.size(), window_.data()))
                std::fill(window_.begin(), window_.end(), '\0');
        }
        return static_cast<std::uint8_t>(window_[static_cast<std::size_t>(offset - windowAt_)]);
    }

private:
    const ByteSource& source_;
    std::uint64_t at_;
    std::uint64_t length_;
    mutable std::string window_;
    mutable std::uint64_t windowAt_ = 0;
};

}  // namespace

std::optional<Dib> decodeDib(ByteReader info, ByteReader bits, DibRole role,
                             std::uint64_t* pixelBudget) {
    const auto header = readHeader(info, role);
    if (!header) return std::nullopt;
    return decode(*header, info, bits, role, pixelBudget);
}

std::optional<Dib> decodePackedDib(ByteReader packed, DibRole role, std::uint64_t* pixelBudget) {
    const auto header = readHeader(packed, role);
    if (!header) return std::nullopt;
    const std::uint64_t bitsAt =
        header->tableAt + announcedTableEntries(*header) * (header->core ? 3 : 4);
    if (bitsAt > packed.size()) return std::nullopt;
    return decode(*header, packed.sub(0, bitsAt), packed.sub(bitsAt), role, pixelBudget);
}

std::optional<QImage> decodeDibToFrame(ByteReader info, const ByteSource& file,
                                       std::uint64_t bitsAt, QSize target, std::uint64_t maxPixels,
                                       std::uint64_t* declaredPixels) {
    const auto header = readHeader(info, DibRole::Picture, false);
    if (!header || bitsAt > file.size()) return std::nullopt;
    const Header& h = *header;
    const auto width = static_cast<std::size_t>(h.width);
    const auto height = static_cast<std::size_t>(h.height);
    const std::uint64_t pixels = std::uint64_t{width} * height;
    if (declaredPixels) *declaredPixels = pixels;
    if (pixels > maxPixels) return std::nullopt;

    const std::array<QRgb, 256> palette = colourTable(h, info);
    const bool rle = h.compression == kRle8 || h.compression == kRle4;
    const std::uint64_t rowBits = std::uint64_t{width} * h.bpp;
    const std::uint64_t stride = (rowBits + 31) / 32 * 4;
    const std::uint64_t rowBytes = (rowBits + 7) / 8;
    const std::uint64_t bitsSize = file.size() - bitsAt;
    // Every row must be there, as for the whole bitmap's decoding.
    if (!rle && stride * (height - 1) + rowBytes > bitsSize) return std::nullopt;

    QImage out(target, QImage::Format_RGB32);
    if (target.isEmpty()) return out;
    if (out.isNull()) return std::nullopt;
    const std::vector<std::uint32_t> columns = stretchedSourcePixels(width, target.width());
    const std::vector<std::uint32_t> rows = stretchedSourcePixels(height, target.height());
    const auto frameWidth = static_cast<std::size_t>(target.width());

    if (rle) {
        std::vector<std::uint8_t> index(frameWidth * static_cast<std::size_t>(target.height()), 0);
        using Picks = std::vector<std::uint32_t>::const_iterator;
        std::size_t seenRow = height;
        std::pair<Picks, Picks> showing;  // the frame rows showing source row seenRow
        decodeRle(WindowReader(file, bitsAt, bitsSize), h.compression == kRle4, width, height,
                  [&](std::size_t x, std::size_t y, std::uint8_t value) {
                      const std::size_t top = height - 1 - y;
                      if (top != seenRow) {
                          seenRow = top;
                          showing = std::equal_range(rows.begin(), rows.end(), top);
                      }
                      if (showing.first == showing.second) return;
                      const auto across = std::equal_range(columns.begin(), columns.end(), x);
                      for (auto r = showing.first; r != showing.second; ++r)
                          for (auto c = across.first; c != across.second; ++c)
                              index[static_cast<std::size_t>(r - rows.begin()) * frameWidth +
                                    static_cast<std::size_t>(c - columns.begin())] = value;
                  });
        for (int y = 0; y < target.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
            const std::uint8_t* from = index.data() + static_cast<std::size_t>(y) * frameWidth;
            for (std::size_t x = 0; x < frameWidth; ++x) line[x] = palette[from[x]];
        }
        return out;
    }

    const RowPixel pixel(h, palette);
    std::string row(static_cast<std::size_t>(rowBytes), '\0');
    for (int y = 0; y < target.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        const std::size_t source = rows[static_cast<std::size_t>(y)];
        if (y > 0 && source == rows[static_cast<std::size_t>(y) - 1]) {
            std::copy_n(reinterpret_cast<const QRgb*>(out.constScanLine(y - 1)), frameWidth, line);
            continue;
        }
        const std::size_t stored = h.topDown ? source : height - 1 - source;
        if (!file.read(bitsAt + stored * stride, row.size(), row.data())) return std::nullopt;
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(row.data());
        for (std::size_t x = 0; x < frameWidth; ++x) line[x] = pixel(bytes, columns[x]);
    }
    return out;
}

}  // namespace graphics::detail
