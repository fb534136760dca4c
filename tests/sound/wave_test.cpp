// WAVE files: which the panel plays, why it refuses the others, and the
// samples it takes from them.

#include "sound/wave.hpp"

#include "support/files.hpp"
#include "support/wave_bytes.hpp"

#include <gtest/gtest.h>

#include <fstream>

namespace {

using painel_test::u16le;
using painel_test::u32le;
using painel_test::waveFile;
using painel_test::waveFormatChunk;

// A data chunk of four bytes: one frame of 16-bit stereo, one of 32-bit float mono, or four of
// 8-bit mono. Appending it after a format chunk makes a playable file.
const std::string kSound = "data" + u32le(4) + std::string(4, '\x10');

// An empty problem marks a file the panel plays; otherwise it is the exact reason given.
TEST(Wave, FilesItCanPlayAndWhyOthersNot) {
    struct Case {
        const char* what;
        std::string bytes;
        std::string problem;
    };
    // The odd-sized LIST chunk carries a pad byte after its 3 bytes, as RIFF chunks pad to even
    // length. "Less than a frame" gives 2 bytes where 16-bit stereo needs 4. "Chunk past the end"
    // declares a size far beyond what follows.
    const Case cases[] = {
        {"16-bit PCM", waveFile(waveFormatChunk(1, 1, 22050, 16) + kSound), ""},
        {"8-bit stereo", waveFile(waveFormatChunk(1, 2, 8000, 8) + kSound), ""},
        {"float", waveFile(waveFormatChunk(3, 1, 48000, 32) + kSound), ""},
        {"a list chunk first, odd-sized",
         waveFile("LIST" + u32le(3) + "abc" + std::string(1, '\0') +
                  waveFormatChunk(1, 1, 22050, 16) + kSound),
         ""},
        {"text", "just some words, not a sound", "it is not a WAVE file"},
        {"empty", "", "it is not a WAVE file"},
        {"ADPCM", waveFile(waveFormatChunk(2, 1, 22050, 4) + kSound),
         "its samples are compressed (format 2); save it as PCM"},
        {"24-bit", waveFile(waveFormatChunk(1, 1, 22050, 24) + kSound),
         "its samples have 24 bits; save it with 16"},
        {"no channels", waveFile(waveFormatChunk(1, 0, 22050, 16) + kSound), "it has 0 channels"},
        {"rate", waveFile(waveFormatChunk(1, 1, 0, 16) + kSound), "its sample rate is 0 Hz"},
        {"short format", waveFile("fmt " + u32le(4) + "abcd" + kSound),
         "its format chunk is too short"},
        {"data first", waveFile(kSound + waveFormatChunk(1, 1, 22050, 16)),
         "its sound data comes before its format"},
        {"no data", waveFile(waveFormatChunk(1, 1, 22050, 16)), "it holds no sound"},
        {"empty data", waveFile(waveFormatChunk(1, 1, 22050, 16) + "data" + u32le(0)),
         "it holds no sound"},
        {"less than a frame", waveFile(waveFormatChunk(1, 2, 22050, 16) + "data" + u32le(2) + "ab"),
         "it holds no sound"},
        {"no format", waveFile("LIST" + u32le(2) + "ab"), "it has no format chunk"},
        {"chunk past the end",
         waveFile(waveFormatChunk(1, 1, 22050, 16) + "data" + u32le(0xfffffff0u)),
         "it ends inside a chunk"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(sound::waveProblem(c.bytes), c.problem);
        // Any file with a problem must also make decodeWave throw, not decode partially.
        if (!c.problem.empty()) {
            EXPECT_THROW(sound::decodeWave(c.bytes), sound::ESoundError);
            continue;
        }
        // A playable file decodes to at least one frame. Every proper prefix of it must then
        // report some problem.
        EXPECT_GT(sound::decodeWave(c.bytes).frames(), 0u);
        // Every cut of a sound is judged without reading past it.
        for (std::size_t n = 0; n < c.bytes.size(); ++n)
            EXPECT_NE(sound::waveProblem(c.bytes.substr(0, n)), "") << n << " bytes";
    }
}

TEST(Wave, SamplesOfEveryWidthBecomeSixteenBits) {
    // Builds a data chunk whose declared size is the payload's actual length.
    auto data = [](const std::string& bytes) {
        return "data" + u32le(unsigned(bytes.size())) + bytes;
    };
    // The floats' bytes are taken in the machine's own order. 1.0 and 2.0 both clip to 32767, and
    // -0.5 becomes -16384.
    const float floats[] = {1.0f, -0.5f, 2.0f};
    std::string floatBytes(reinterpret_cast<const char*>(floats), sizeof floats);
    struct Case {
        const char* what;
        std::string bytes;
        unsigned channels;
        std::vector<std::int16_t> samples;
    };
    // Traced: 8-bit 0x80 is silence (0), 0xff gives 127 * 256 and 0x00 gives -128 * 256. The
    // stereo data holds one whole frame (1, -2) and half of another, which is dropped. Of 32-bit
    // samples only the high 16 bits survive.
    const Case cases[] = {
        {"8 bits, offset by 128",
         waveFile(waveFormatChunk(1, 1, 8000, 8) + data(std::string{'\x80', '\xff', '\x00'})),
         1,
         {0, 127 * 256, -128 * 256}},
        {"16 bits stereo, a cut frame left out",
         waveFile(waveFormatChunk(1, 2, 8000, 16) + data(u16le(1) + u16le(0xfffe) + u16le(7))),
         2,
         {1, -2}},
        {"32 bits, the high half",
         waveFile(waveFormatChunk(1, 1, 8000, 32) + data(u32le(0x12345678u) + u32le(0x80000000u))),
         1,
         {0x1234, -32768}},
        {"float, clipped",
         waveFile(waveFormatChunk(3, 1, 8000, 32) + data(floatBytes)),
         1,
         {32767, -16384, 32767}},
    };
    // Every case is written at 8000 Hz, so the rate must come through unchanged.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const sound::Sound s = sound::decodeWave(c.bytes);
        EXPECT_EQ(s.rate, 8000u);
        EXPECT_EQ(s.channels, c.channels);
        EXPECT_EQ(s.samples, c.samples);
    }
}

TEST(Wave, FilesThatCannotBeReadSayWhy) {
    painel_test::TempFolder folder;
    std::ofstream(folder.file("words.wav")) << "not a sound";
    // One byte over kMaxWaveBytes, whatever its contents, is refused on size, which the message
    // gives as 8 MiB.
    std::ofstream(folder.file("big.wav")) << std::string(sound::kMaxWaveBytes + 1, 'x');
    std::ofstream(folder.file("good.wav"), std::ios::binary)
        << painel_test::pcm16Wave(22050, 1, {1, 2, 3});
    // Each case gives the exact message; the folder itself is refused as not a file.
    const std::pair<std::string, std::string> cases[] = {
        {folder.file("missing.wav"), "there is no such file"},
        {folder.path(), "it is not a file"},
        {folder.file("words.wav"), "it is not a WAVE file"},
        {folder.file("big.wav"), "it is larger than 8 MiB"},
    };
    for (const auto& [file, why] : cases) {
        SCOPED_TRACE(file);
        try {
            sound::readWaveFile(file);
            ADD_FAILURE() << "read";
        } catch (const sound::ESoundError& e) {
            EXPECT_EQ(e.message(), why);
        }
    }
    // A valid file read from disk keeps its samples exactly.
    EXPECT_EQ(sound::readWaveFile(folder.file("good.wav")).samples,
              (std::vector<std::int16_t>{1, 2, 3}));
}

}  // namespace
