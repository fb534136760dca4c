#pragma once
// Sounds in memory, and the WAVE files they are read from.

#include "base/exception.hpp"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace sound {

// A sound that cannot be read, made or played; the message says why.
BASE_DECLARE_EXCEPTION(ESoundError, base::Exception);

// 16-bit samples, the channels of a frame side by side.
struct Sound {
    unsigned rate = 0;
    unsigned channels = 1;
    std::vector<std::int16_t> samples;

    std::size_t frames() const noexcept { return channels ? samples.size() / channels : 0; }
    double seconds() const noexcept { return rate ? double(frames()) / rate : 0.0; }
};

// What keeps these bytes from being a sound the panel can play: a RIFF WAVE
// file of PCM (8, 16 or 32 bits) or 32-bit floating-point samples with some
// sound data. Empty when nothing does.
std::string waveProblem(std::string_view bytes);

// The sound of those bytes, as 16-bit samples; fails with ESoundError whose
// message is waveProblem's.
Sound decodeWave(std::string_view bytes);

// The largest WAVE file read; the panel's sounds are short.
inline constexpr std::size_t kMaxWaveBytes = 8u << 20;

// Reads and decodes a WAVE file. Fails with ESoundError whose message is
// why, phrased to follow "cannot be played: " ("there is no such file",
// "it is not a file", ...).
Sound readWaveFile(const std::string& file);

}  // namespace sound
