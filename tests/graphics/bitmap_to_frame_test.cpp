// Bitmap files decoded straight to the frame's size: for every depth and
// row order, run-length ones included, and frames smaller and larger than
// the bitmap, exactly the pixels of the whole bitmap stretched into the
// frame as it was drawn before; and bitmaps up to the bound shown from
// files far larger than the memory they take.
#include "graphics/bitmap_graphic.hpp"
#include "graphics/frame_sampling.hpp"
#include "graphics/picture_limits.hpp"
#include "graphics/picture_loader.hpp"
#include "support/failure_recorder.hpp"
#include "support/files.hpp"
#include "support/picture_bytes.hpp"

#include <QPainter>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>

#include <fcntl.h>
#include <sys/stat.h>

using namespace painel_test;

namespace {

// Random indexes or bytes for every row, padded to 32 bits.
std::string randomRows(int width, int height, int bpp, std::mt19937& random) {
    const std::size_t stride = (static_cast<std::size_t>(width) * bpp + 31) / 32 * 4;
    std::string bits(stride * static_cast<std::size_t>(height), '\0');
    std::uniform_int_distribution<int> byte(0, 255);
    for (char& b : bits) b = static_cast<char>(byte(random));
    return bits;
}

// A run-length stream: per row a mix of runs and literal runs (some
// reaching past the right edge), every fifth row ended early, one move
// right and up, and the end of the bitmap before its last rows.
std::string randomRle(int width, int height, bool four, std::mt19937& random) {
    std::uniform_int_distribution<int> length(1, 40), index(0, four ? 15 : 255), kind(0, 2);
    std::string out;
    auto nibbles = [&] {
        return static_cast<char>(four ? index(random) << 4 | index(random) : index(random));
    };
    for (int y = 0; y < height - 2; ++y) {
        int x = 0;
        const int end = y % 5 == 4 ? width / 2 : width + 3;
        while (x < end) {
            const int n = length(random);
            if (kind(random) == 0 && n >= 3) {
                out += '\0';
                out += static_cast<char>(n);
                const int bytes = four ? (n + 1) / 2 : n;
                for (int i = 0; i < bytes; ++i) out += nibbles();
                if (bytes % 2) out += '\0';
            } else {
                out += static_cast<char>(n);
                out += nibbles();
            }
            x += n;
        }
        if (y == height / 3) {
            out += std::string("\0\2", 2);
            out += static_cast<char>(5);
            out += static_cast<char>(2);
            y += 2;
        }
        out += std::string("\0\0", 2);
    }
    out += std::string("\0\1", 2);
    return out;
}

std::vector<QRgb> randomPalette(int entries, std::mt19937& random) {
    std::uniform_int_distribution<unsigned> colour(0, 0xFFFFFF);
    std::vector<QRgb> palette;
    for (int i = 0; i < entries; ++i) palette.push_back(0xFF000000u | colour(random));
    return palette;
}

// The whole bitmap decoded and stretched into the frame, as drawn before.
QImage stretchedWhole(const std::string& file, QSize frame) {
    const QImage whole = graphics::decodeBitmapFile(file);
    QImage canvas(frame, QImage::Format_RGB32);
    canvas.fill(Qt::white);
    QPainter painter(&canvas);
    graphics::drawStretched(painter, canvas.rect(), whole);
    return canvas;
}

TEST(BitmapToFrame, GivesExactlyTheWholeBitmapStretchedIntoTheFrame) {
    struct Case {
        int width, height;
        std::uint16_t bpp;
        std::uint32_t compression;  // 0 plain, 1 RLE8, 2 RLE4, 3 bit fields
        bool topDown;
    } cases[] = {
        {300, 200, 24, 0, false},  {300, 200, 24, 0, true},    {64, 48, 8, 0, false},
        {64, 48, 8, 0, true},      {1000, 3, 1, 0, false},     {7, 999, 4, 0, true},
        {227, 175, 32, 0, false},  {500, 400, 16, 0, true},    {333, 222, 32, 3, false},
        {401, 299, 16, 3, true},   {400, 300, 8, 1, false},    {123, 77, 4, 2, false},
        {2048, 1536, 8, 1, false}, {1920, 1080, 24, 0, false}, {1, 1, 24, 0, false},
    };
    const QSize frames[] = {{227, 175}, {450, 347}, {1, 1}, {91, 600}};
    std::mt19937 random(19);
    for (const Case& c : cases) {
        BmpLayout layout;
        layout.width = c.width;
        layout.height = c.topDown ? -c.height : c.height;
        layout.bpp = c.bpp;
        layout.compression = c.compression;
        if (c.bpp <= 8) layout.palette = randomPalette(1 << c.bpp, random);
        if (c.compression == 3)
            layout.masks = c.bpp == 16 ? std::vector<std::uint32_t>{0xF800, 0x07E0, 0x001F}
                                       : std::vector<std::uint32_t>{0x3FF00000, 0x000FFC00, 0x3FF};
        layout.bits = c.compression == 1 || c.compression == 2
                          ? randomRle(c.width, c.height, c.compression == 2, random)
                          : randomRows(c.width, c.height, c.bpp, random);
        const std::string file = buildBmp(layout);
        for (const QSize& frame : frames) {
            const std::string what =
                std::to_string(c.width) + " x " + std::to_string(c.height) + " at " +
                std::to_string(c.bpp) + " bits, compression " + std::to_string(c.compression) +
                (c.topDown ? ", top-down" : ", bottom-up") + ", into " +
                std::to_string(frame.width()) + " x " + std::to_string(frame.height());
            const QImage expected = stretchedWhole(file, frame);
            const QImage sampled =
                graphics::decodeBitmapToFrame(graphics::MemoryByteSource(file), frame);
            ASSERT_EQ(sampled.size(), frame) << what;
            EXPECT_TRUE(sampled == expected) << what;
        }
    }
}

TEST(BitmapToFrame, RefusesWhatTheWholeDecodingRefusesWithTheSameText) {
    BmpLayout layout;
    layout.width = 40;
    layout.height = 30;
    layout.bpp = 24;
    layout.bits = std::string(40 * 3 * 29, '\x10');  // a row short
    const std::string shortFile = buildBmp(layout);
    for (const std::string& file : {shortFile, std::string("BM"), std::string("GIF89a....")}) {
        const std::string whole = failureOf([&] { graphics::decodeBitmapFile(file); });
        ASSERT_EQ(whole, "EInvalidGraphic: Bitmap image is not valid");
        EXPECT_EQ(failureOf([&] {
                      graphics::decodeBitmapToFrame(graphics::MemoryByteSource(file),
                                                    QSize(227, 175));
                  }),
                  whole);
    }
}

// A 24-bit bitmap of width x height in a sparse file, long unchanged: a
// hole of zeros (black) but for one red row, redRow from the top.
void writeSparseBitmap(const std::filesystem::path& file, int width, int height, int redRow) {
    BmpLayout layout;
    layout.width = width;
    layout.height = height;
    layout.bpp = 24;
    const std::string header = buildBmp(layout);
    const std::size_t stride = (static_cast<std::size_t>(width) * 3 + 3) / 4 * 4;
    writeFile(file, header);
    std::filesystem::resize_file(file, header.size() + stride * static_cast<std::size_t>(height));
    std::string red(stride, '\0');
    for (int x = 0; x < width; ++x) red[3 * x + 2] = '\xFF';
    std::fstream out(file, std::ios::binary | std::ios::in | std::ios::out);
    out.seekp(static_cast<std::streamoff>(header.size() + stride * (height - 1 - redRow)));
    out.write(red.data(), static_cast<std::streamsize>(stride));
    out.close();
    const struct timespec times[2] = {{1600000000, 0}, {1600000000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
}

TEST(BitmapToFrame, ShownUpTo64MegapixelsAndRefusedBeyondNamingTheFile) {
    TempFolder folder;
    const auto fits = folder / "scanner.bmp";
    const auto over = folder / "poster.bmp";
    // 192 MB, 64 megapixels; the red row is one the frame's middle row shows.
    const int shown = static_cast<int>(graphics::stretchedSourcePixels(8000, 175)[87]);
    writeSparseBitmap(fits, 8000, 8000, shown);
    writeSparseBitmap(over, 8001, 8000, 0);
    graphics::PictureLoader loader;
    QImage frame(227, 175, QImage::Format_RGB32);
    const auto picture = loader.load(fits.string(), frame.size());
    ASSERT_NE(picture, nullptr);
    frame.fill(Qt::white);
    {
        QPainter painter(&frame);
        picture->draw(painter, frame.rect());
    }
    EXPECT_EQ(frame.pixel(100, 87), qRgb(255, 0, 0));
    EXPECT_EQ(frame.pixel(226, 87), qRgb(255, 0, 0));
    EXPECT_EQ(frame.pixel(100, 0), qRgb(0, 0, 0));
    EXPECT_EQ(frame.pixel(100, 174), qRgb(0, 0, 0));
    EXPECT_EQ(loader.filesRead(), 1u);
    EXPECT_EQ(failureOf([&] { loader.load(over.string(), frame.size()); }),
              "EPictureTooLarge: " + over.string() +
                  ": a bitmap of 64.1 megapixels is too large to show; save it at most 64 "
                  "megapixels");
}

}  // namespace
