#pragma once
// What one picture may cost. A picture file may declare any size, and the
// panel runs for months on a small machine: every decoder checks a
// picture's size against these bounds before it allocates anything, and
// refuses a larger one as content its kind does not accept.
//
// The panel itself takes about 55 MB and must stay under 150 MB whatever a
// file declares, so a picture may take about 85 MiB at its worst moment.
// For most kinds that is a load: the frame still holds the last picture
// (its pixels, and the file's bytes for the kinds decoded when drawn) while
// the next file's bytes are in memory and its pixels are built, under
// 70 MiB with the bounds below. For a JPEG image it is its decoding, bounded
// by kMaxJpegDecodingMemory.

#include <cstdint>

namespace graphics {

// Largest picture decoded, in pixels: 2048 x 2048, 2560 x 1600 or the like,
// 16 MiB in 32-bit pixels, some hundred times what the 227 x 175 frame
// shows. A JPEG image counts at the scale it is decoded at.
inline constexpr std::uint64_t kMaxPicturePixels = std::uint64_t{1} << 22;

// Largest picture file read: the 32-bit pixels of the largest picture and a
// mebibyte for headers, colour tables, icon masks and JPEG markers. A larger
// file is refused without being read.
inline constexpr std::uint64_t kMaxPictureFileBytes =
    4 * kMaxPicturePixels + (std::uint64_t{1} << 20);

// A JPEG image's stream and libjpeg's working memory (max_memory_to_use)
// together, while it is decoded. A progressive stream keeps the
// coefficients of its whole image, 3 bytes a pixel in 4:2:0 sampling and 6
// in 4:4:4: this admits a progressive 12-megapixel photo of either kind
// from a file of a few megabytes. A baseline stream needs only a few rows.
inline constexpr long kMaxJpegDecodingMemory = 80L << 20;

// Whether a picture of width x height pixels is within the bound.
constexpr bool withinPictureBound(std::uint64_t width, std::uint64_t height) {
    return width > 0 && height > 0 && width <= kMaxPicturePixels / height;
}

}  // namespace graphics
