#include "panel/chime.hpp"

#include "base/failure_report.hpp"

#include <QAudioDevice>
#include <QFile>
#include <QFileInfo>
#include <QMediaDevices>
#include <QSoundEffect>
#include <QUrl>

#include <cstdint>
#include <exception>

namespace panel {

namespace {

// Little-endian fields; the caller has checked that they lie in the bytes.
std::uint32_t u16(std::string_view bytes, std::size_t at) {
    return static_cast<std::uint8_t>(bytes[at]) | static_cast<std::uint8_t>(bytes[at + 1]) << 8;
}
std::uint32_t u32(std::string_view bytes, std::size_t at) {
    return u16(bytes, at) | u16(bytes, at + 2) << 16;
}

constexpr std::uint32_t kPcm = 1;
constexpr std::uint32_t kFloat = 3;
constexpr std::uint32_t kExtensible = 0xFFFE;

std::string formatProblem(std::string_view chunk) {
    if (chunk.size() < 16) return "its format chunk is too short";
    std::uint32_t format = u16(chunk, 0);
    // An extensible format names the real one in the first two bytes of
    // its sub-format.
    if (format == kExtensible) {
        if (chunk.size() < 26) return "its extensible format chunk is too short";
        format = u16(chunk, 24);
    }
    const std::uint32_t channels = u16(chunk, 2);
    const std::uint32_t rate = u32(chunk, 4);
    const std::uint32_t bits = u16(chunk, 14);
    if (format != kPcm && format != kFloat)
        return base::format("its samples are compressed (format %u); save it as PCM", format);
    if (channels < 1 || channels > 8) return base::format("it has %u channels", channels);
    if (rate < 1000 || rate > 384000) return base::format("its sample rate is %u Hz", rate);
    const bool bitsFit = format == kFloat ? bits == 32 : bits == 8 || bits == 16 || bits == 32;
    if (!bitsFit) return base::format("its samples have %u bits; save it with 16", bits);
    return {};
}

class SoundChime final : public ChimePlayer {
public:
    explicit SoundChime(const std::string& file) {
        // Decoding goes on in the background; a failure there is told once
        // and the chime stays silent from then on.
        QObject::connect(&effect_, &QSoundEffect::statusChanged, &effect_, [this, file] {
            if (effect_.status() != QSoundEffect::Error || failed_) return;
            failed_ = true;
            base::reportFailureLater(std::make_exception_ptr(EChimeError(
                base::format("The chime %s cannot be played: the sound system cannot decode it",
                             file.c_str()))));
        });
        effect_.setSource(QUrl::fromLocalFile(QFile::decodeName(file.c_str())));
    }

    void play() override {
        if (!failed_) effect_.play();
    }

private:
    QSoundEffect effect_;
    bool failed_ = false;
};

}  // namespace

std::string waveProblem(std::string_view bytes) {
    if (bytes.size() < 12 || bytes.substr(0, 4) != "RIFF" || bytes.substr(8, 4) != "WAVE")
        return "it is not a WAVE file";
    bool formatSeen = false;
    std::size_t at = 12;
    while (bytes.size() - at >= 8) {
        const std::string_view id = bytes.substr(at, 4);
        const std::uint32_t length = u32(bytes, at + 4);
        at += 8;
        if (length > bytes.size() - at) return "it ends inside a chunk";
        const std::string_view chunk = bytes.substr(at, length);
        if (id == "fmt ") {
            if (std::string problem = formatProblem(chunk); !problem.empty()) return problem;
            formatSeen = true;
        } else if (id == "data") {
            if (!formatSeen) return "its sound data comes before its format";
            if (length == 0) return "it holds no sound";
            return {};
        }
        // Chunks start at even offsets.
        const std::size_t padded = length + (length & 1u);
        if (padded > bytes.size() - at) break;
        at += padded;
    }
    return formatSeen ? "it holds no sound" : "it has no format chunk";
}

std::unique_ptr<ChimePlayer> openChime(const std::string& file) {
    auto refuse = [&file](const std::string& why) {
        return EChimeError(
            base::format("The chime %s cannot be played: %s", file.c_str(), why.c_str()));
    };
    const QString name = QFile::decodeName(file.c_str());
    const QFileInfo info(name);
    if (!info.exists()) throw refuse("there is no such file");
    if (!info.isFile()) throw refuse("it is not a file");
    QFile in(name);
    if (!in.open(QIODevice::ReadOnly)) throw refuse(in.errorString().toStdString());
    if (in.size() > static_cast<qint64>(kMaxChimeBytes))
        throw refuse(base::format("it is larger than %zu MiB", kMaxChimeBytes >> 20));
    const QByteArray bytes = in.read(static_cast<qint64>(kMaxChimeBytes));
    if (in.error() != QFileDevice::NoError) throw refuse(in.errorString().toStdString());
    if (std::string problem = waveProblem({bytes.constData(), std::size_t(bytes.size())});
        !problem.empty())
        throw refuse(problem);
    if (QMediaDevices::defaultAudioOutput().isNull())
        throw refuse("this machine has no sound output (is a sound server running?)");
    return std::make_unique<SoundChime>(file);
}

}  // namespace panel
