#pragma once
// Helpers shared by the picture tests: fixture files, a scratch folder,
// JPEG streams made with libjpeg, and a recorder of reported failures.

#include "base/failure_report.hpp"

#include <QColor>
#include <QImage>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace painel_test {

// A file under tests/data.
std::string dataPath(const std::string& name);

// Little-endian words, as the Windows picture formats store them.
void put16(std::string& s, std::uint16_t v);
void put32(std::string& s, std::uint32_t v);
std::string readFile(const std::filesystem::path& path);

// A bitmap file with a 40-byte information header, assembled field by field.
struct BmpLayout {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::uint16_t bpp = 8;
    std::uint32_t compression = 0;
    std::vector<QRgb> palette;
    std::uint32_t colorsUsed = 0;
    std::vector<std::uint32_t> masks;  // written after the header
    std::string bits;
};
std::string buildBmp(const BmpLayout& layout);
void writeFile(const std::filesystem::path& path, const std::string& bytes);

// A fresh folder, removed with everything in it at the end of the test.
class ScratchFolder {
public:
    ScratchFolder();
    ~ScratchFolder();
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

// Makes a folder the working directory for the test's duration.
class WorkingDirectory {
public:
    explicit WorkingDirectory(const std::filesystem::path& path);
    ~WorkingDirectory();

private:
    std::filesystem::path previous_;
};

struct JpegOptions {
    int quality = 92;
    bool progressive = false;
    bool grayscale = false;
};
// A JPEG stream of image, written by libjpeg.
std::string encodeJpeg(const QImage& image, JpegOptions options = {});

// width x height in four flat quarters: red top-left, green top-right,
// blue bottom-left, yellow bottom-right.
QImage quarters(int width, int height);
QImage filled(int width, int height, QColor colour);

// Drops every marker segment of the given type (e.g. 0xDB, the quantization
// tables) from a JPEG stream, leaving everything else as it is.
std::string withoutSegments(const std::string& jpeg, unsigned char marker);

// Collects "Kind: message" of every failure reported while it lives.
class FailureRecorder {
public:
    FailureRecorder();
    ~FailureRecorder();
    // Lets queued reports (reportFailureLater) arrive, then returns all so far.
    const std::vector<std::string>& reports();

private:
    std::vector<std::string> reports_;
    base::FailureHandler previous_;
};

// "Kind: message" of the failure body throws, or "" if it throws none.
template <typename Body>
std::string failureOf(Body&& body);

std::string describe(std::exception_ptr failure);

template <typename Body>
std::string failureOf(Body&& body) {
    try {
        body();
    } catch (...) {
        return describe(std::current_exception());
    }
    return {};
}

// Whether two colours differ by at most tolerance in every channel.
bool near(QColor actual, QColor expected, int tolerance);

}  // namespace painel_test
