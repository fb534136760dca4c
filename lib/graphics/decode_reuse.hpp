#pragma once
// The photo is shown again at every tick, and most of the time it is the
// same file as last time. The photo frame's worker then shows the decoding
// it kept instead of decoding anew; these counters tell how often a kind
// really decoded pixels.

#include <atomic>
#include <cstdint>

namespace graphics {

// How many times each kind has really decoded pixels since the program
// started; a reused decoding does not count. For tests and measurements.
struct DecodeCounters {
    std::atomic<std::uint64_t> bitmap{0};
    std::atomic<std::uint64_t> icon{0};
    std::atomic<std::uint64_t> jpeg{0};
};

inline DecodeCounters& decodeCounters() {
    static DecodeCounters counters;
    return counters;
}

}  // namespace graphics
