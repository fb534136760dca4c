#pragma once
// What one picture may cost. A picture file may declare any size, and the
// panel runs for months on a small machine: every decoder checks a
// picture's size against these bounds before it allocates anything.
//
// Bitmap files and JPEG images, the photos a shop has, are decoded straight
// to the frame's size, so their pixels cost the frame's whatever the file
// declares; what stays is the decoding's own memory, bounded below, and a
// photo too large for it is refused with a text saying so. Icons, metafiles
// and the bitmaps inside them keep the picture bound: the panel itself
// takes about 55 MB, and such a load (the file's bytes and the whole
// picture's pixels) stays under 70 MiB with the bounds below.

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

// A baseline JPEG image's stream and libjpeg's working memory
// (max_memory_to_use) together, while it is decoded: such a stream needs
// only a few rows of its image, at the scale it is decoded at.
inline constexpr long kMaxJpegDecodingMemory = 80L << 20;

// Largest bitmap file shown: read only where the frame samples it, a
// bitmap costs the frame's pixels whatever its size; the bound keeps the
// time a run-length one takes to walk through within a second or so.
inline constexpr std::uint64_t kMaxBitmapFilePixels = 64'000'000;

// Largest progressive (or otherwise multi-scan) JPEG image shown. Such a
// stream keeps the coefficients of its whole image while it is decoded,
// 2 bytes a pixel for each full-resolution component: 6 bytes a pixel in
// 4:4:4 sampling, 8 for CMYK. The decoding's memory is bounded by
// kMaxMultiScanJpegDecodingMemory, which admits every sampling at this
// size; with the panel's 55 MB the process stays under 300 MB.
inline constexpr std::uint64_t kMaxMultiScanJpegPixels = 24'000'000;
inline constexpr long kMaxMultiScanJpegDecodingMemory = 200L << 20;

// Largest JPEG file read: held in memory while it is decoded, and a
// baseline stream of 64 megapixels at high quality is some 40 MB.
inline constexpr std::uint64_t kMaxJpegFileBytes = 64'000'000;

// Whether a picture of width x height pixels is within the bound.
constexpr bool withinPictureBound(std::uint64_t width, std::uint64_t height) {
    return width > 0 && height > 0 && width <= kMaxPicturePixels / height;
}

}  // namespace graphics
