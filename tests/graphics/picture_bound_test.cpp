// Files declaring pictures beyond the bounds, loaded for the frame as the
// panel loads them: each is refused before anything is allocated for its
// pixels, photos (bitmaps, JPEG) with a text naming the file and the reason,
// the other kinds with their own failure; a file larger than any picture
// within the bound is not even read, and the process that loads them all
// stays far below the memory the bounds are there to protect. A baseline
// JPEG of any size is shown: it is decoded a few rows at a time.
#include "graphics/picture_limits.hpp"
#include "graphics/picture_loader.hpp"
#include "support/failure_recorder.hpp"
#include "support/files.hpp"
#include "support/jpeg_writer.hpp"
#include "support/picture_bytes.hpp"
#include "support/pixels.hpp"

#include <QBuffer>
#include <QPainter>

#include <gtest/gtest.h>

#include <fstream>
#include <functional>

#include <fcntl.h>
#include <sys/stat.h>

#include <jerror.h>

using namespace painel_test;

namespace {

// A field of /proc/self/status, in kB.
long statusKb(const std::string& field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field + ":", 0) == 0) return std::stol(line.substr(field.size() + 1));
    return -1;
}

// Starts the peak (VmHWM) again from the present size; false where the
// kernel does not allow it.
bool resetPeakRss() {
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
    clear.close();
    return clear.good() && statusKb("VmHWM") - statusKb("VmRSS") < 1024;
}

void putBig16(std::string& s, std::size_t at, std::uint16_t v) {
    s[at] = static_cast<char>(v >> 8);
    s[at + 1] = static_cast<char>(v & 0xFF);
}

// A JPEG stream whose frame header (marker sof) declares width x height.
std::string jpegDeclaring(int width, int height, bool progressive) {
    std::string stream = encodeJpeg(filled(16, 16, Qt::red), {.progressive = progressive});
    const std::string marker{'\xFF', static_cast<char>(progressive ? 0xC2 : 0xC0)};
    const std::size_t at = stream.find(marker);
    if (at == std::string::npos) return {};
    putBig16(stream, at + 5, static_cast<std::uint16_t>(height));
    putBig16(stream, at + 7, static_cast<std::uint16_t>(width));
    return stream;
}

// An icon file of one entry holding data.
std::string iconOf(const std::string& data) {
    std::string file;
    put16(file, 0);
    put16(file, 1);
    put16(file, 1);
    file += std::string{'\0', '\0', '\0', '\0'};  // 256 x 256, no palette
    put16(file, 1);
    put16(file, 32);
    put32(file, static_cast<std::uint32_t>(data.size()));
    put32(file, 22);
    return file + data;
}

// A 1-bit PNG of width x height, small on disk however large its pixels.
std::string monochromePng(int width, int height) {
    QImage image(width, height, QImage::Format_Mono);
    image.fill(0);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes.toStdString();
}

void writeSparse(const std::filesystem::path& file, const std::string& head, std::uintmax_t size) {
    writeFile(file, head);
    std::filesystem::resize_file(file, size);
}

struct Oversized {
    const char* name;
    std::function<void(const std::filesystem::path&)> make;
    std::string failure;
};

TEST(PictureBound, OversizedPicturesAreRefusedBeforeTheyCostMemory) {
    const std::uint64_t overFileBound = graphics::kMaxPictureFileBytes + 1;
    std::vector<BmpLayout> bitmaps(3);
    // A kilobyte of run-length data declaring 8192 x 8192.
    bitmaps[0].width = bitmaps[0].height = 8192;
    bitmaps[0].compression = 1;
    for (int i = 0; i < 256; ++i) bitmaps[0].palette.push_back(qRgb(i, i, i));
    bitmaps[0].bits = std::string("\x00\x01", 2);
    // A header declaring the largest size the format allows, nothing after it.
    bitmaps[1].width = bitmaps[1].height = 65535;
    bitmaps[1].bpp = 24;
    // 255 MB, nearly all of it a hole: 8192 x 10880 at 24 bits.
    bitmaps[2].width = 8192;
    bitmaps[2].height = 10880;
    bitmaps[2].bpp = 24;
    std::string dibHeader;  // an icon entry's bitmap header declaring 4096 x 4096, 32 bits
    put32(dibHeader, 40);
    put32(dibHeader, 4096);
    put32(dibHeader, 8192);
    put16(dibHeader, 1);
    put16(dibHeader, 32);
    dibHeader.append(24, '\0');

    TempFolder folder;
    const auto tooLarge = [&](const char* name, const std::string& why) {
        return "EPictureTooLarge: " + (folder / name).string() + ": " + why;
    };
    const Oversized cases[] = {
        {"bomba.bmp", [&](auto& f) { writeFile(f, buildBmp(bitmaps[0])); },
         tooLarge("bomba.bmp",
                  "a bitmap of 67.1 megapixels is too large to show; save it at "
                  "most 64 megapixels")},
        {"cabecalho.bmp", [&](auto& f) { writeFile(f, buildBmp(bitmaps[1])); },
         tooLarge("cabecalho.bmp",
                  "a bitmap of 4294.8 megapixels is too large to show; save it "
                  "at most 64 megapixels")},
        {"esparso.bmp",
         [&](auto& f) { writeSparse(f, buildBmp(bitmaps[2]), std::uintmax_t{255} << 20); },
         tooLarge("esparso.bmp",
                  "a bitmap of 89.1 megapixels is too large to show; save it at "
                  "most 64 megapixels")},
        {"entrada.ico", [&](auto& f) { writeFile(f, iconOf(dibHeader)); },
         "EInvalidGraphic: Icon image is not valid"},
        {"png.ico", [&](auto& f) { writeFile(f, iconOf(monochromePng(4096, 4096))); },
         "EInvalidGraphic: Icon image is not valid"},
        // Its data ends after 16 x 16 pixels; the rest is filled in.
        {"enorme.jpg", [&](auto& f) { writeFile(f, jpegDeclaring(65500, 65500, false)); }, ""},
        // Within the bound at an eighth of its size, but its coefficients
        // alone would take 860 MB.
        {"progressiva.jpg", [&](auto& f) { writeFile(f, jpegDeclaring(12000, 12000, true)); },
         tooLarge("progressiva.jpg",
                  "a progressive JPEG of 144 megapixels is too large to show; "
                  "save it at most 24 megapixels, or as baseline")},
        {"grande.jpg",
         [&](auto& f) {
             writeSparse(f, encodeJpeg(filled(16, 16, Qt::red)), graphics::kMaxJpegFileBytes + 1);
         },
         tooLarge("grande.jpg",
                  "a JPEG file of 65 MB is too large to show; save it at most 64 MB")},
        {"grande.ico", [&](auto& f) { writeSparse(f, iconOf(dibHeader), overFileBound); },
         "EInvalidGraphic: Icon image is not valid"},
        {"grande.emf",
         [&](auto& f) { writeSparse(f, readSample("metafile_shapes.emf"), overFileBound); },
         "EInvalidGraphic: Metafile is not valid"},
    };

    for (const auto& c : cases) c.make(folder / c.name);
    const bool measured = resetPeakRss();
    const long before = statusKb("VmRSS");

    graphics::PictureLoader loader;
    QImage frame(227, 175, QImage::Format_RGB32);
    for (const auto& c : cases) {
        // Twice, as two ticks: the second refusal is the same.
        for (int tick = 0; tick < 2; ++tick) {
            const std::string failure = failureOf([&] {
                const auto picture = loader.load((folder / c.name).string(), frame.size());
                QPainter painter(&frame);
                picture->draw(painter, frame.rect());
            });
            EXPECT_EQ(failure, c.failure) << c.name << ", tick " << tick;
        }
    }
    // Only the small files were read, once a tick: not the three over the
    // file bound, nor the bitmaps, refused from their headers.
    EXPECT_EQ(loader.filesRead(), 2 * (std::size(cases) - 6));

    if (!measured) GTEST_SKIP() << "the kernel does not let the peak RSS be reset";
    const long grownKb = statusKb("VmHWM") - before;
    RecordProperty("peak_growth_kb", static_cast<int>(grownKb));
    // Less than a quarter of one picture at the bound, whatever the files
    // declare.
    EXPECT_LT(grownKb, static_cast<long>(graphics::kMaxPicturePixels / 1024)) << "kB";
}

}  // namespace
