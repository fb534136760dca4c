// Device-independent bitmaps embedded in metafile records. Only what the
// header promises and the record actually holds is decoded: sizes are
// checked against the bytes present before any row is read, and images
// beyond the picture bound, or beyond what is left of the playback's
// budget, are refused rather than allocated.

#include "metafile_internal.hpp"

#include "graphics/picture_limits.hpp"

#include <algorithm>
#include <array>

namespace graphics::metafile {

namespace {

// Decodes a device-independent bitmap into an RGB32 QImage. decodeDib reads either a 12-byte core
// header or a header of 40 bytes or more, then builds a palette or colour masks. It checks that
// the bits buffer covers every row, and only then allocates and fills the image, directly or
// through decodeRle. decodePackedDib works out where the header and colour table end in one buffer
// and splits it there before delegating. Every refusal returns a default Dib with no image, and
// the shared budget is reduced by the pixel count only once an image has actually been allocated.
// The constants are the header's compression codes.
constexpr std::uint32_t kBI_RGB = 0, kBI_RLE8 = 1, kBI_RLE4 = 2, kBI_BITFIELDS = 3,
                        kBI_ALPHABITFIELDS = 6;

// A channel described by a bit mask, scaled to 0..255.
struct Channel {
    // Channel derives a shift and maximum from a colour mask so get can scale any field width to
    // 0..255. An all-zero mask leaves max at 0, and get then returns 0.
    std::uint32_t mask = 0;
    int shift = 0;
    std::uint32_t max = 0;
    // Shift counts the zero bits below the lowest set bit; the zero-mask return keeps this loop
    // from running forever.
    explicit Channel(std::uint32_t m) : mask(m) {
        if (!m) return;
        while (!((m >> shift) & 1)) ++shift;
        max = m >> shift;
    }
    int get(std::uint32_t v) const {
        if (!max) return 0;
        // Rounded scaling: for mask 0x7C00, shift is 10 and max is 31, so field value 16 gives
        // (4080 + 15) / 31 = 132 and field value 31 gives 255.
        return static_cast<int>((static_cast<std::uint64_t>((v & mask) >> shift) * 255 + max / 2) / max);
    }
};

// Walks the RLE8/RLE4 byte pairs until fewer than two bytes remain, end-of-bitmap is met or y
// passes the last row. It returns true on every path, and the caller ignores the result.
bool decodeRle(Reader bits, bool four, const std::vector<QRgb>& palette, QImage& img) {
    const int w = img.width(), h = img.height();
    // Pixels the stream never reaches keep palette entry 0, or black when there is no palette.
    img.fill(palette.empty() ? qRgb(0, 0, 0) : palette[0]);
    auto put = [&](int x, int y, unsigned index) {
        // Deltas and long runs can move x or y past the image, so out-of-range pixels are dropped
        // here rather than rejected.
        if (x < 0 || x >= w || y < 0 || y >= h) return;
        QRgb c = index < palette.size() ? palette[index] : qRgb(0, 0, 0);
        reinterpret_cast<QRgb*>(img.scanLine(h - 1 - y))[x] = c;  // rows stored bottom-up
    };
    std::size_t o = 0;
    int x = 0, y = 0;
    while (bits.has(o, 2) && y < h) {
        unsigned n = bits.u8(o), v = bits.u8(o + 1);
        o += 2;
        if (n) {  // encoded run
            for (unsigned i = 0; i < n; ++i, ++x)
                put(x, y, four ? ((i & 1) ? (v & 0x0F) : (v >> 4)) : v);
            continue;
        }
        if (v == 0) { x = 0; ++y; continue; }       // end of line
        if (v == 1) break;                            // end of bitmap
        if (v == 2) {                                 // delta
            if (!bits.has(o, 2)) break;
            x += bits.u8(o);
            y += bits.u8(o + 1);
            o += 2;
            continue;
        }
        // absolute run of v pixels, padded to a 16-bit boundary
        std::size_t bytes = four ? (v + 1) / 2 : v;
        if (!bits.has(o, bytes)) break;
        for (unsigned i = 0; i < v; ++i, ++x) {
            unsigned b = bits.u8(o + (four ? i / 2 : i));
            put(x, y, four ? ((i & 1) ? (b & 0x0F) : (b >> 4)) : b);
        }
        // The advance is rounded up to an even byte count: an RLE4 absolute run of 5 pixels uses 3
        // bytes but moves o by 4.
        o += (bytes + 1) & ~std::size_t{1};
    }
    return true;
}

}  // namespace

Dib decodeDib(std::string_view infoBytes, std::string_view bitsBytes, std::uint64_t& budget) {
    Reader info(infoBytes), bits(bitsBytes);
    Dib out;
    if (!info.has(0, 4)) return out;
    const std::uint32_t headerSize = info.u32(0);
    std::int64_t width, height;
    unsigned bpp;
    std::uint32_t compression = kBI_RGB, clrUsed = 0;
    std::size_t paletteEntrySize = 4;
    // Core headers hold unsigned 16-bit sizes and 3-byte palette entries; they carry no
    // compression or colour-count fields.
    if (headerSize == 12) {  // BITMAPCOREHEADER
        if (!info.has(0, 12)) return out;
        width = info.u16(4);
        height = info.u16(6);
        bpp = info.u16(10);
        paletteEntrySize = 3;
    } else if (headerSize >= 40) {
        if (!info.has(0, 40)) return out;
        width = info.i32(4);
        height = info.i32(8);
        bpp = info.u16(14);
        compression = info.u32(16);
        clrUsed = info.u32(32);
    } else {
        return out;
    }
    // A negative height marks top-down rows. Its magnitude is used from here on.
    if (height < 0) {
        out.bottomUp = false;
        height = -height;
    }
    if (width <= 0 || height <= 0 ||
        !withinPictureBound(static_cast<std::uint64_t>(width), static_cast<std::uint64_t>(height)))
        return out;
    // The product is formed only after the picture bound has accepted both sides, and the budget
    // check then refuses images larger than what playback has left.
    const std::uint64_t pixels = static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height);
    if (pixels > budget) return out;

    std::vector<QRgb> palette;
    std::size_t paletteOffset = headerSize;
    std::uint32_t masks[4] = {0, 0, 0, 0};
    if (compression == kBI_BITFIELDS || compression == kBI_ALPHABITFIELDS) {
        const unsigned n = compression == kBI_BITFIELDS ? 3 : 4;
        // Headers of 52 bytes or more carry the masks at offset 40. Shorter headers have them
        // directly after the header, which pushes the palette back by 4 bytes per mask.
        if (headerSize >= 52) {  // V2 and later carry the masks inside the header
            for (unsigned i = 0; i < n; ++i) masks[i] = info.u32(40 + 4 * i);
        } else {
            if (!info.has(headerSize, 4 * n)) return out;
            for (unsigned i = 0; i < n; ++i) masks[i] = info.u32(headerSize + 4 * i);
            paletteOffset += 4 * n;
        }
        if (bpp != 16 && bpp != 32) return out;
    } else if (bpp == 16) {
        // Without bitfields, 16-bit pixels default to 5-5-5 and 32-bit pixels to 8-8-8 masks;
        // alpha is not read.
        masks[0] = 0x7C00; masks[1] = 0x03E0; masks[2] = 0x001F;
    } else if (bpp == 32) {
        masks[0] = 0xFF0000; masks[1] = 0xFF00; masks[2] = 0xFF;
    }
    if (bpp <= 8) {
        if (bpp != 1 && bpp != 4 && bpp != 8) return out;
        // clrUsed is capped at 2^bpp, and 0 means a full table: at 4 bpp with clrUsed 0 there are
        // 16 entries, and at 8 bpp with clrUsed 300 there are 256.
        std::uint32_t entries = clrUsed ? std::min<std::uint32_t>(clrUsed, 1u << bpp) : (1u << bpp);
        for (std::uint32_t i = 0; i < entries; ++i) {
            std::size_t o = paletteOffset + i * paletteEntrySize;
            if (!info.has(o, 3)) break;  // a short table leaves the rest black
            // Palette entries are stored blue, green, red.
            palette.push_back(qRgb(info.u8(o + 2), info.u8(o + 1), info.u8(o)));
        }
    } else if (bpp != 16 && bpp != 24 && bpp != 32) {
        return out;
    }

    const bool rle = compression == kBI_RLE8 || compression == kBI_RLE4;
    if (rle) {
        if ((compression == kBI_RLE8 && bpp != 8) || (compression == kBI_RLE4 && bpp != 4)) return out;
        // RLE rows are stored bottom-up only.
        out.bottomUp = true;
    } else if (compression != kBI_RGB && compression != kBI_BITFIELDS && compression != kBI_ALPHABITFIELDS) {
        return out;  // JPEG/PNG inside a DIB and other oddities are not played
    }

    // Rows are padded to 4 bytes: 10 pixels at 24 bpp take 240 bits, so the stride is 32 bytes.
    const std::uint64_t stride = ((static_cast<std::uint64_t>(width) * bpp + 31) / 32) * 4;
    if (!rle) {
        const std::uint64_t needed = stride * static_cast<std::uint64_t>(height);
        // Writers sometimes leave out the padding of the last row.
        const std::uint64_t lastRow = (static_cast<std::uint64_t>(width) * bpp + 7) / 8;
        // For that 10x3 image the bits buffer needs 96 - 32 + 30 = 94 bytes. After this check, the
        // row loop below reads only bytes that are present.
        if (!bits.has(0, needed - stride + lastRow)) return out;
    }

    QImage img(static_cast<int>(width), static_cast<int>(height), QImage::Format_RGB32);
    // An image that cannot be allocated is refused before the budget is charged.
    if (img.isNull()) return out;
    budget -= pixels;
    if (rle) {
        decodeRle(bits, compression == kBI_RLE4, palette, img);
        out.image = std::move(img);
        return out;
    }
    const Channel r(masks[0]), g(masks[1]), b(masks[2]);
    for (std::int64_t row = 0; row < height; ++row) {
        const std::uint64_t src = stride * static_cast<std::uint64_t>(row);
        const std::int64_t destRow = out.bottomUp ? height - 1 - row : row;
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(static_cast<int>(destRow)));
        for (std::int64_t x = 0; x < width; ++x) {
            QRgb c = qRgb(0, 0, 0);
            switch (bpp) {
            case 1:
            case 4:
            case 8: {
                const std::uint64_t bit = static_cast<std::uint64_t>(x) * bpp;
                unsigned byte = bits.u8(static_cast<std::size_t>(src + bit / 8));
                // Packed pixels are read from the most significant bits first: at 4 bpp, x = 3 is
                // bit 12, so it is byte 1 shifted by 0, which is the low nibble.
                unsigned idx = (byte >> (8 - bpp - bit % 8)) & ((1u << bpp) - 1);
                if (idx < palette.size()) c = palette[idx];
                break;
            }
            case 16: {
                std::uint32_t v = bits.u16(static_cast<std::size_t>(src + x * 2));
                c = qRgb(r.get(v), g.get(v), b.get(v));
                break;
            }
            case 24: {
                std::size_t o = static_cast<std::size_t>(src + x * 3);
                c = qRgb(bits.u8(o + 2), bits.u8(o + 1), bits.u8(o));
                break;
            }
            case 32: {
                std::uint32_t v = bits.u32(static_cast<std::size_t>(src + x * 4));
                c = qRgb(r.get(v), g.get(v), b.get(v));
                break;
            }
            }
            line[x] = c;
        }
    }
    out.image = std::move(img);
    return out;
}

// Computes the header plus colour-table size so the pixel bits can be found without a separate
// offset. For example, a 40-byte header at 8 bpp with clrUsed 0 gives 40 + 1024 = 1064.
Dib decodePackedDib(std::string_view packed, std::uint64_t& budget) {
    Reader r(packed);
    if (!r.has(0, 4)) return {};
    const std::uint32_t headerSize = r.u32(0);
    std::uint64_t infoSize = headerSize;
    if (headerSize == 12) {
        unsigned bpp = r.u16(10);
        // Core headers always count a full table of 3-byte entries, 2^bpp of them.
        if (bpp <= 8) infoSize += 3ull << bpp;
    } else if (headerSize >= 40 && r.has(0, 40)) {
        unsigned bpp = r.u16(14);
        std::uint32_t compression = r.u32(16), clrUsed = r.u32(32);
        if ((compression == kBI_BITFIELDS || compression == kBI_ALPHABITFIELDS) && headerSize == 40)
            infoSize += compression == kBI_BITFIELDS ? 12 : 16;
        if (bpp <= 8)
            infoSize += 4ull * (clrUsed ? std::min<std::uint32_t>(clrUsed, 1u << bpp) : (1u << bpp));
        else
            infoSize += 4ull * std::min<std::uint32_t>(clrUsed, 256);  // optional table, unused
    } else {
        return {};
    }
    if (!r.has(0, infoSize)) return {};
    return decodeDib(packed.substr(0, static_cast<std::size_t>(infoSize)),
                     packed.substr(static_cast<std::size_t>(infoSize)), budget);
}

}  // namespace graphics::metafile
