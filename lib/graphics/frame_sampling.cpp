#include "graphics/frame_sampling.hpp"

#include "graphics/bitmap_graphic.hpp"

#include <QImage>
#include <QPainter>

namespace graphics {

std::vector<std::uint32_t> stretchedSourcePixels(std::uint64_t sourceLength, int targetLength) {
    std::vector<std::uint32_t> picks(static_cast<std::size_t>(std::max(targetLength, 0)));
    if (picks.empty() || sourceLength == 0) return picks;
    // The raster engine's own choice is read off a one-pixel-high stretch
    // of pixels numbered by their index: its fixed-point stepping rounds
    // differently from any formula written here, and the frame's pixels
    // must be exactly the stretch's. Its 16.16 positions only reach 65535
    // source pixels; beyond that each target pixel takes its centre's.
    constexpr std::uint64_t kMeasured = 65535;
    if (sourceLength <= kMeasured) {
        QImage numbered(static_cast<int>(sourceLength), 1, QImage::Format_RGB32);
        auto* line = reinterpret_cast<QRgb*>(numbered.scanLine(0));
        for (std::uint64_t i = 0; i < sourceLength; ++i)
            line[i] = 0xFF000000u | static_cast<QRgb>(i);
        QImage stretched(targetLength, 1, QImage::Format_RGB32);
        stretched.fill(0xFF000000u);
        {
            QPainter painter(&stretched);
            drawStretched(painter, stretched.rect(), numbered);
        }
        const auto* picked = reinterpret_cast<const QRgb*>(stretched.constScanLine(0));
        for (std::size_t t = 0; t < picks.size(); ++t) picks[t] = picked[t] & 0x00FFFFFFu;
        return picks;
    }
    for (std::size_t t = 0; t < picks.size(); ++t)
        picks[t] = static_cast<std::uint32_t>((2 * t + 1) * sourceLength / (2 * picks.size()));
    return picks;
}

}  // namespace graphics
