#include "graphics/graphic.hpp"
#include "graphics/picture_limits.hpp"

#include <cmath>

namespace graphics {
namespace {

// Whole megapixels where the count is one; else to the nearest tenth,
// rounded up where that would read as the limit itself or less.
std::string megapixels(std::uint64_t pixels, std::uint64_t limit) {
    if (pixels % 1'000'000 == 0) return std::to_string(pixels / 1'000'000);
    const double exact = static_cast<double>(pixels) / 100'000.0;
    double tenths = std::round(exact);
    if (pixels > limit && tenths * 100'000.0 <= static_cast<double>(limit))
        tenths = std::ceil(exact);
    return base::format("%.1f", tenths / 10.0);
}

}  // namespace

std::string tooLargeText(std::string_view what, std::uint64_t pixels, std::uint64_t limit,
                         std::string_view rest) {
    return "a " + std::string(what) + " of " + megapixels(pixels, limit) +
           " megapixels is too large to show; save it at most " + megapixels(limit, limit) +
           " megapixels" + std::string(rest);
}

}  // namespace graphics
