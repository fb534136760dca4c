/*
 * Reads RIFF WAVE data and converts it to interleaved 16-bit samples. parse walks the chunks,
 * checks the format chunk through formatProblem and returns a view of the data chunk inside the
 * caller's bytes. waveProblem reports only parse's message, while decodeWave also converts each
 * sample with sampleAt. readWaveFile reads a whole file of at most kMaxWaveBytes into a string and
 * hands it to decodeWave.
 */
#include "sound/wave.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

namespace sound {

namespace {

// Little-endian fields; the caller has checked that they lie in the bytes.
std::uint32_t u16(std::string_view bytes, std::size_t at) {
    // Bytes 0x34 0x12 at at give 0x1234.
    return static_cast<std::uint8_t>(bytes[at]) | static_cast<std::uint8_t>(bytes[at + 1]) << 8;
}
std::uint32_t u32(std::string_view bytes, std::size_t at) {
    return u16(bytes, at) | u16(bytes, at + 2) << 16;
}

constexpr std::uint32_t kPcm = 1;
constexpr std::uint32_t kFloat = 3;
// An extensible format's real code is read from its sub-format, below.
constexpr std::uint32_t kExtensible = 0xFFFE;

struct Format {
    std::uint32_t code = 0;
    std::uint32_t channels = 0;
    std::uint32_t rate = 0;
    std::uint32_t bits = 0;
};

std::string formatProblem(std::string_view chunk, Format& format) {
    if (chunk.size() < 16) return "its format chunk is too short";
    format.code = u16(chunk, 0);
    // An extensible format names the real one in the first two bytes of
    // its sub-format.
    if (format.code == kExtensible) {
        if (chunk.size() < 26) return "its extensible format chunk is too short";
        // The sub-format begins at offset 24, so 26 bytes are needed to read its first two.
        format.code = u16(chunk, 24);
    }
    format.channels = u16(chunk, 2);
    format.rate = u32(chunk, 4);
    format.bits = u16(chunk, 14);
    if (format.code != kPcm && format.code != kFloat)
        return base::format("its samples are compressed (format %u); save it as PCM", format.code);
    if (format.channels < 1 || format.channels > 8)
        return base::format("it has %u channels", format.channels);
    if (format.rate < 1000 || format.rate > 384000)
        return base::format("its sample rate is %u Hz", format.rate);
    // 24-bit PCM and 64-bit float are refused, since sampleAt converts only these widths.
    const bool bitsFit = format.code == kFloat
                             ? format.bits == 32
                             : format.bits == 8 || format.bits == 16 || format.bits == 32;
    if (!bitsFit) return base::format("its samples have %u bits; save it with 16", format.bits);
    return {};
}

// The format and the sound data of a WAVE file, or why there are none.
std::string parse(std::string_view bytes, Format& format, std::string_view& data) {
    if (bytes.size() < 12 || bytes.substr(0, 4) != "RIFF" || bytes.substr(8, 4) != "WAVE")
        return "it is not a WAVE file";
    bool formatSeen = false;
    std::size_t at = 12;
    // Each chunk is an 8-byte header, a 4-character id and a little-endian length, followed by its
    // bytes. The RIFF length at offset 4 is not consulted, so the real size of bytes bounds the
    // walk.
    while (bytes.size() - at >= 8) {
        const std::string_view id = bytes.substr(at, 4);
        const std::uint32_t length = u32(bytes, at + 4);
        at += 8;
        // Comparing against the remaining size, rather than adding at and length, means a huge
        // length cannot overflow.
        if (length > bytes.size() - at) return "it ends inside a chunk";
        const std::string_view chunk = bytes.substr(at, length);
        if (id == "fmt ") {
            if (std::string problem = formatProblem(chunk, format); !problem.empty())
                return problem;
            formatSeen = true;
        } else if (id == "data") {
            if (!formatSeen) return "its sound data comes before its format";
            // At least one whole frame is needed: 16-bit stereo needs 4 bytes.
            if (length < format.channels * format.bits / 8) return "it holds no sound";
            // data views into bytes and is valid only while the caller's buffer lives. Chunks
            // after it are never read.
            data = chunk;
            return {};
        }
        // Chunks start at even offsets.
        const std::size_t padded = length + (length & 1u);
        // A final odd-length chunk without its pad byte ends the walk instead of stepping past the
        // end.
        if (padded > bytes.size() - at) break;
        at += padded;
    }
    // This is reached only when no data chunk came.
    return formatSeen ? "it holds no sound" : "it has no format chunk";
}

std::int16_t sampleAt(std::string_view data, std::size_t at, const Format& format) {
    switch (format.bits) {
    // 8-bit samples are unsigned around 128: byte 0 gives -32768, 128 gives 0 and 255 gives 32512.
    case 8: return static_cast<std::int16_t>((static_cast<int>(u16(data, at) & 0xFF) - 128) * 256);
    case 16: return static_cast<std::int16_t>(u16(data, at));
    default: break;
    }
    const std::uint32_t word = u32(data, at);
    // 32-bit PCM keeps only its upper 16 bits.
    if (format.code == kPcm) return static_cast<std::int16_t>(word >> 16);
    float value = 0;
    std::memcpy(&value, &word, sizeof value);
    // NaN or infinity becomes silence. Otherwise 0.5 becomes lround(16383.5) = 16384, and values
    // beyond ±1 saturate.
    if (!std::isfinite(value)) return 0;
    return static_cast<std::int16_t>(std::lround(std::clamp(value, -1.0f, 1.0f) * 32767.0f));
}

}  // namespace

std::string waveProblem(std::string_view bytes) {
    Format format;
    std::string_view data;
    return parse(bytes, format, data);
}

Sound decodeWave(std::string_view bytes) {
    Format format;
    std::string_view data;
    if (std::string problem = parse(bytes, format, data); !problem.empty())
        throw ESoundError(problem);
    const std::size_t width = format.bits / 8;
    const std::size_t frameBytes = width * format.channels;
    // A last frame cut short is left out.
    const std::size_t count = data.size() / frameBytes * format.channels;
    Sound sound;
    sound.rate = format.rate;
    sound.channels = format.channels;
    sound.samples.resize(count);
    for (std::size_t i = 0; i < count; ++i) sound.samples[i] = sampleAt(data, i * width, format);
    return sound;
}

Sound readWaveFile(const std::string& file) {
    // O_CLOEXEC keeps the descriptor out of child processes, and O_NOCTTY keeps a terminal device
    // from becoming the controlling terminal.
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        throw ESoundError(errno == ENOENT ? std::string("there is no such file")
                                          : std::string(std::strerror(errno)));
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat st {};
    if (::fstat(fd, &st) != 0) throw ESoundError(std::strerror(errno));
    // Directories, FIFOs and devices are refused before any read could block on them or run on
    // without end.
    if (!S_ISREG(st.st_mode)) throw ESoundError("it is not a file");
    // The limit is checked again while reading, because the file can grow after fstat. 8 << 20
    // bytes is reported as 8 MiB.
    if (static_cast<std::uint64_t>(st.st_size) > kMaxWaveBytes)
        throw ESoundError(base::format("it is larger than %zu MiB", kMaxWaveBytes >> 20));
    std::string bytes;
    char chunk[65536];
    for (;;) {
        const ssize_t got = ::read(fd, chunk, sizeof chunk);
        // A read interrupted by a signal is retried.
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) throw ESoundError(std::strerror(errno));
        if (got == 0) break;
        bytes.append(chunk, static_cast<std::size_t>(got));
        if (bytes.size() > kMaxWaveBytes)
            throw ESoundError(base::format("it is larger than %zu MiB", kMaxWaveBytes >> 20));
    }
    return decodeWave(bytes);
}

}  // namespace sound
