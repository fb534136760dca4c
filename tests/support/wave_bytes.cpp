/*
 * Builds RIFF WAVE bytes from little-endian fields: a format chunk, a data chunk of samples and
 * the RIFF header wrapping them, plus a sine tone to fill it.
 */
#include "support/wave_bytes.hpp"

#include <cmath>
#include <numbers>

namespace painel_test {

std::string u16le(unsigned v) { return {char(v & 0xff), char(v >> 8 & 0xff)}; }
std::string u32le(unsigned v) { return u16le(v & 0xffff) + u16le(v >> 16); }

std::string waveFormatChunk(unsigned format, unsigned channels, unsigned rate, unsigned bits) {
    // Byte rate and block align follow from the other fields: 44100 Hz stereo 16-bit gives 176400
    // bytes a second and 4-byte frames.
    return "fmt " + u32le(16) + u16le(format) + u16le(channels) + u32le(rate) +
           u32le(rate * channels * bits / 8) + u16le(channels * bits / 8) + u16le(bits);
}

std::string waveFile(const std::string& chunks) {
    // The RIFF size counts "WAVE" and the chunks, not its own 8-byte header.
    return "RIFF" + u32le(unsigned(chunks.size() + 4)) + "WAVE" + chunks;
}

std::string pcm16Wave(unsigned rate, unsigned channels, const std::vector<std::int16_t>& samples) {
    std::string data;
    for (const std::int16_t s : samples) data += u16le(static_cast<std::uint16_t>(s));
    return waveFile(waveFormatChunk(1, channels, rate, 16) + "data" + u32le(unsigned(data.size())) +
                    data);
}

std::vector<std::int16_t> tone(unsigned rate, double hertz, std::size_t frames) {
    std::vector<std::int16_t> out(frames);
    for (std::size_t i = 0; i < frames; ++i)
        out[i] = static_cast<std::int16_t>(
            std::lround(10000.0 * std::sin(2 * std::numbers::pi * hertz * double(i) / rate)));
    return out;
}

}  // namespace painel_test
