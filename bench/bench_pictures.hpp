#pragma once
// The pictures the photo benchmarks decode: photo-like JPEG streams and
// Windows bitmaps of any size, made here so that no sample file is needed.

#include "graphics/jpeg_encoder.hpp"

#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace bench {

// A photo-like picture of width x height: smooth shapes with fine grain, so
// the stream has the size and entropy of a camera's. Seeds give different
// photos.
inline std::string makePhoto(int width, int height, unsigned seed,
                             graphics::JpegOptions options = {.quality = 90}) {
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> grain(-12, 12);
    std::vector<std::uint8_t> row(static_cast<std::size_t>(width) * 3);
    auto clamp = [](int v) { return static_cast<std::uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v); };
    const double phase = seed * 0.7;
    return graphics::encodeJpeg(
        width, height,
        [&](int y) {
            for (int x = 0; x < width; ++x) {
                const double a = std::sin(x * 0.004 + phase) * std::cos(y * 0.003);
                const double b = std::sin((x + y) * 0.0021 + phase);
                row[3 * x] = clamp(static_cast<int>(128 + 100 * a) + grain(random));
                row[3 * x + 1] = clamp(static_cast<int>(128 + 90 * b) + grain(random));
                row[3 * x + 2] = clamp(static_cast<int>(110 + 60 * a * b) + grain(random));
            }
            return row.data();
        },
        options);
}

inline void putLE(std::string& out, std::uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}

// A 24-bit bottom-up Windows bitmap of width x height in soft gradients.
inline std::string makeBitmap(int width, int height) {
    const std::uint32_t stride = (static_cast<std::uint32_t>(width) * 3 + 3) & ~3u;
    const std::uint32_t pixels = stride * static_cast<std::uint32_t>(height);
    std::string out;
    out.reserve(54 + pixels);
    out += "BM";
    putLE(out, 54 + pixels, 4);
    putLE(out, 0, 4);
    putLE(out, 54, 4);
    putLE(out, 40, 4);
    putLE(out, static_cast<std::uint32_t>(width), 4);
    putLE(out, static_cast<std::uint32_t>(height), 4);
    putLE(out, 1, 2);
    putLE(out, 24, 2);
    putLE(out, 0, 4);
    putLE(out, pixels, 4);
    putLE(out, 2835, 4);
    putLE(out, 2835, 4);
    putLE(out, 0, 4);
    putLE(out, 0, 4);
    std::string row(stride, '\0');
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            row[3 * x] = static_cast<char>(x * 255 / width);
            row[3 * x + 1] = static_cast<char>(y * 255 / height);
            row[3 * x + 2] = static_cast<char>(128);
        }
        out += row;
    }
    return out;
}

}  // namespace bench
