#pragma once
// Encodes RGB pixels as a JPEG stream through libjpeg: painel-db's demo
// photos, and the pictures the tests and the benchmarks decode. The panel
// itself only decodes; this is a library of its own, without Qt's GUI, so
// that painel-db links neither the decoders nor the toolkit.

#include <cstdint>
#include <functional>
#include <span>
#include <string>

namespace graphics {

struct JpegOptions {
    int quality = 92;          // libjpeg's scale, 1 to 100
    bool progressive = false;  // libjpeg's simple progression instead of one baseline scan
    bool grayscale = false;    // one luminance channel instead of three colour ones
    bool fullChroma = false;   // 4:4:4 sampling instead of libjpeg's 4:2:0
};

// The RGB bytes (width * 3) of row y, rows asked for top to bottom; the
// bytes need only stay as they are until the next call.
using JpegRows = std::function<const std::uint8_t*(int y)>;

// The whole stream, in memory. Fails with graphics::EJPEG and libjpeg's
// message when libjpeg refuses (a size of 0, a side above 65500).
std::string encodeJpeg(int width, int height, const JpegRows& rows, JpegOptions options = {});
// rgb holds width * height * 3 bytes, rows top to bottom; other sizes fail
// with EJPEG("bad picture size").
std::string encodeJpeg(int width, int height, std::span<const std::uint8_t> rgb,
                       JpegOptions options = {});

// Writes the stream of encodeJpeg to a file, replacing it. A file that
// cannot be written fails with base::EOSError and the system's message.
void writeJpegFile(const std::string& file, int width, int height,
                   std::span<const std::uint8_t> rgb, JpegOptions options = {});

}  // namespace graphics
