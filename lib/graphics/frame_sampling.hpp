#pragma once
// Which source pixel each frame pixel shows when a picture is stretched
// into the frame by nearest-pixel selection (drawStretched). Decoders use
// it to build the frame's pixels straight from the rows they read, with
// exactly the pixels the stretch of the whole picture would give.

#include <cstdint>
#include <vector>

namespace graphics {

// For each of targetLength pixels along one axis, the index of the source
// pixel (of sourceLength) that drawStretched puts there; non-decreasing.
std::vector<std::uint32_t> stretchedSourcePixels(std::uint64_t sourceLength, int targetLength);

}  // namespace graphics
