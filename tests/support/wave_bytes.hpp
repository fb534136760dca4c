#pragma once
// WAVE files built in memory, whole or chunk by chunk, for the sound tests.

#include <cstdint>
#include <string>
#include <vector>

namespace painel_test {

std::string u16le(unsigned v);
std::string u32le(unsigned v);
// A "fmt " chunk of format (1 PCM, 3 float), channels, rate and bits.
std::string waveFormatChunk(unsigned format, unsigned channels, unsigned rate, unsigned bits);
// A RIFF WAVE file of these chunks.
std::string waveFile(const std::string& chunks);
// A whole 16-bit PCM file of these samples.
std::string pcm16Wave(unsigned rate, unsigned channels, const std::vector<std::int16_t>& samples);
// frames of a tone, mono, at amplitude a third of full scale.
std::vector<std::int16_t> tone(unsigned rate, double hertz, std::size_t frames);

}  // namespace painel_test
