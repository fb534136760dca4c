#pragma once
// The one decoder of device-independent bitmaps, the pixel format of bitmap
// files, of icon entries and of the bitmaps metafile records carry. Every
// read is checked against the bytes at hand; no size, count or offset from a
// header is trusted, and a bitmap larger than the picture bound is refused
// before anything is allocated for it, whichever container it comes in.

#include "graphics/byte_reader.hpp"
#include "graphics/byte_source.hpp"

#include <QImage>
#include <QSize>

#include <cstdint>
#include <optional>
#include <vector>

namespace graphics::detail {

struct Dib {
    QImage image;                     // Format_RGB32, opaque, top row first
    bool bottomUp = true;             // how the rows were stored
    std::vector<std::uint8_t> alpha;  // 32-bit pixels' fourth byte, row by row; else empty
    std::vector<std::uint8_t> mask;   // icons: 1 where the AND mask is set; else empty
};

enum class DibRole {
    Picture,  // a bitmap file's or a metafile record's: the height is the picture's
    Icon,     // an icon entry: the height counts the AND mask too, which follows the pixels
};

// Decodes the bitmap whose information header, bit masks and colour table
// are info and whose pixel bits (and, for an icon, AND mask) are bits. The
// colour table is what info holds of it; entries it lacks are black.
// pixelBudget, when given, is what the caller may still spend on pixels: a
// larger bitmap is refused, and a decoded one takes its pixels from it.
// Returns nothing for content that is not a bitmap this reader understands,
// or larger than the picture bound or the budget; nothing is allocated for
// those.
std::optional<Dib> decodeDib(ByteReader info, ByteReader bits, DibRole role,
                             std::uint64_t* pixelBudget = nullptr);

// The same for a packed bitmap, header, masks, colour table and bits one
// after the other, as icon entries and Windows Metafile records hold it: the
// bits follow the whole colour table the header announces, which must be
// there.
std::optional<Dib> decodePackedDib(ByteReader packed, DibRole role,
                                   std::uint64_t* pixelBudget = nullptr);

// A bitmap file's picture straight at the frame's size: the pixels
// drawStretched would give from the whole bitmap, with only the rows the
// frame shows read from file (all of the data for run-length bitmaps, read
// forward a window at a time). info is as for decodeDib; the bits start at
// bitsAt in file. A bitmap of more than maxPixels is refused before
// anything is read or allocated for it; declaredPixels, when given, tells
// how many the header declared. Returns nothing for content that is not a
// bitmap this reader understands, too large, or cut short while read.
std::optional<QImage> decodeDibToFrame(ByteReader info, const ByteSource& file,
                                       std::uint64_t bitsAt, QSize target, std::uint64_t maxPixels,
                                       std::uint64_t* declaredPixels = nullptr);

}  // namespace graphics::detail
