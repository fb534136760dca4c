/*
 * Builds inputs and scaffolding for the picture tests. It assembles BMP files byte by byte from a
 * layout, encodes JPEG streams with libjpeg and trims their marker segments, paints flat test
 * images, and reads and writes files. ScratchFolder and WorkingDirectory are scope guards: one
 * creates a temporary folder, the other changes the current directory, and each undoes its change
 * on destruction without throwing. FailureRecorder installs a failure handler that turns each
 * reported exception into text through describe, and puts the previous handler back when it is
 * destroyed.
 */
#include "test_support.hpp"

#include "base/exception.hpp"

#include <QCoreApplication>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

#include <jpeglib.h>

namespace painel_test {

void put16(std::string& s, std::uint16_t v) {
    // Low byte first: put16(s, 0x1234) appends 0x34, then 0x12.
    s += static_cast<char>(v & 0xFF);
    s += static_cast<char>(v >> 8);
}

void put32(std::string& s, std::uint32_t v) {
    put16(s, static_cast<std::uint16_t>(v & 0xFFFF));
    put16(s, static_cast<std::uint16_t>(v >> 16));
}

std::string buildBmp(const BmpLayout& layout) {
    std::string info;
    // The header-size field; 40 is the size of the BITMAPINFOHEADER this function writes.
    put32(info, 40);
    put32(info, static_cast<std::uint32_t>(layout.width));
    put32(info, static_cast<std::uint32_t>(layout.height));
    put16(info, 1);
    put16(info, layout.bpp);
    put32(info, layout.compression);
    // The image-size field is the byte count of bits as given, so it always matches the pixel data
    // the test supplies.
    put32(info, static_cast<std::uint32_t>(layout.bits.size()));
    // 2835 pixels per metre, about 72 dpi, for both axes.
    put32(info, 2835);
    put32(info, 2835);
    put32(info, layout.colorsUsed);
    put32(info, 0);
    // Masks and palette follow the header directly, so info.size() below counts them in the pixel
    // offset.
    for (auto m : layout.masks) put32(info, m);
    for (QRgb c : layout.palette) {
        info += static_cast<char>(qBlue(c));
        info += static_cast<char>(qGreen(c));
        info += static_cast<char>(qRed(c));
        info += '\0';
    }
    std::string file = "BM";
    // File size is the 14-byte file header plus info plus bits; for example, a 40-byte info with
    // 12 bytes of bits gives 66.
    put32(file, static_cast<std::uint32_t>(14 + info.size() + layout.bits.size()));
    put32(file, 0);
    // Pixel data starts right after both headers.
    put32(file, static_cast<std::uint32_t>(14 + info.size()));
    return file + info + layout.bits;
}

std::string dataPath(const std::string& name) { return std::string(PAINEL_TEST_DATA_DIR) + "/" + name; }

std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path.string());
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

void writeFile(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Checked after the write, so a failed open and a failed write both throw.
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

ScratchFolder::ScratchFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "painel-gfx-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in place in the string's buffer, so pattern then holds the
    // created folder's path.
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

ScratchFolder::~ScratchFolder() {
    std::error_code ec;
    // The error_code overload keeps the destructor from throwing if removal fails.
    std::filesystem::remove_all(path_, ec);
}

WorkingDirectory::WorkingDirectory(const std::filesystem::path& path)
    : previous_(std::filesystem::current_path()) {
    std::filesystem::current_path(path);
}

WorkingDirectory::~WorkingDirectory() {
    std::error_code ec;
    // The error_code overload keeps the destructor from throwing if the old directory is gone.
    std::filesystem::current_path(previous_, ec);
}

std::string encodeJpeg(const QImage& source, JpegOptions options) {
    // RGB888 rows are packed at 3 bytes per pixel, which matches input_components = 3 and JCS_RGB
    // below.
    const QImage image = source.convertToFormat(QImage::Format_RGB888);
    jpeg_compress_struct cinfo;
    jpeg_error_mgr err;
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_compress(&cinfo);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // libjpeg allocates and grows buffer itself; it is released with free after the bytes are
    // copied out.
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = static_cast<JDIMENSION>(image.width());
    cinfo.image_height = static_cast<JDIMENSION>(image.height());
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    // jpeg_set_defaults reads in_color_space, so it must come after it, and the options must come
    // after the defaults to override them.
    jpeg_set_defaults(&cinfo);
    if (options.grayscale) jpeg_set_colorspace(&cinfo, JCS_GRAYSCALE);
    jpeg_set_quality(&cinfo, options.quality, TRUE);
    if (options.progressive) jpeg_simple_progression(&cinfo);
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        // libjpeg takes non-const rows but only reads them.
        JSAMPROW row = const_cast<JSAMPROW>(image.constScanLine(static_cast<int>(cinfo.next_scanline)));
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    std::string bytes(reinterpret_cast<const char*>(buffer), size);
    std::free(buffer);
    return bytes;
}

QImage quarters(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // With an odd width the middle column falls on the right: for width 5, x >= 2 is
            // right.
            const bool right = x >= width / 2, bottom = y >= height / 2;
            image.setPixel(x, y, !bottom ? (right ? qRgb(0, 255, 0) : qRgb(255, 0, 0))
                                         : (right ? qRgb(255, 255, 0) : qRgb(0, 0, 255)));
        }
    return image;
}

QImage filled(int width, int height, QColor colour) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

std::string withoutSegments(const std::string& jpeg, unsigned char marker) {
    std::string out = jpeg.substr(0, 2);  // SOI
    std::size_t pos = 2;
    // Walks marker segments until a non-0xFF byte or fewer than four bytes remain.
    while (pos + 4 <= jpeg.size() && static_cast<unsigned char>(jpeg[pos]) == 0xFF) {
        const auto type = static_cast<unsigned char>(jpeg[pos + 1]);
        // The big-endian length counts its own two bytes but not the marker, hence the 2 + length
        // steps.
        const std::size_t length = (static_cast<unsigned char>(jpeg[pos + 2]) << 8) |
                                   static_cast<unsigned char>(jpeg[pos + 3]);
        if (type == 0xDA) break;  // the scan data follows; keep the rest whole
        if (type != marker) out += jpeg.substr(pos, 2 + length);
        pos += 2 + length;
    }
    return out + jpeg.substr(pos);
}

std::string describe(std::exception_ptr failure) {
    try {
        // Rethrown only so the catch clauses can tell the exception's type.
        std::rethrow_exception(failure);
    } catch (const base::Exception& e) {
        return std::string(e.kind()) + ": " + e.message();
    } catch (const std::exception& e) {
        return std::string("std::exception: ") + e.what();
    } catch (...) {
        return "unknown";
    }
}

FailureRecorder::FailureRecorder() {
    // The lambda captures this, so the destructor must restore previous_ before the recorder goes
    // away.
    previous_ = base::setFailureHandler([this](std::exception_ptr failure) {
        reports_.push_back(describe(failure));
    });
}

FailureRecorder::~FailureRecorder() { base::setFailureHandler(std::move(previous_)); }

const std::vector<std::string>& FailureRecorder::reports() {
    // Several passes let reports queued with reportFailureLater, and any events they post in turn,
    // arrive.
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    return reports_;
}

// Compares red, green and blue only; alpha is ignored.
bool near(QColor actual, QColor expected, int tolerance) {
    return std::abs(actual.red() - expected.red()) <= tolerance &&
           std::abs(actual.green() - expected.green()) <= tolerance &&
           std::abs(actual.blue() - expected.blue()) <= tolerance;
}

}  // namespace painel_test
