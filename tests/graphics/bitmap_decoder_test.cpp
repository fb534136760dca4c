// The bitmap kind: hand-assembled compressed and top-down bitmaps, the
// picture bound, and content that must be refused. The files ImageMagick
// wrote in every common variant are checked pixel for pixel, in every
// container that carries bitmaps, in metafile/dib_containers_test.cpp.
#include "graphics/bitmap_graphic.hpp"
#include "graphics/picture_limits.hpp"
#include "support/failure_recorder.hpp"
#include "support/files.hpp"
#include "support/jpeg_writer.hpp"
#include "support/picture_bytes.hpp"
#include "support/pixels.hpp"

#include <QPainter>

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <set>

using namespace painel_test;

namespace {

// Overwrites the four bytes at offset at with v, written by put32, so a header field can be
// changed without moving anything after it.
void patch32(std::string& s, std::size_t at, std::uint32_t v) {
    std::string w;
    put32(w, v);
    s.replace(at, 4, w);
}
// Same as patch32 for a two-byte field; std::string::replace with equal lengths keeps the file
// size, so later offsets stay valid.
void patch16(std::string& s, std::size_t at, std::uint16_t v) {
    std::string w;
    put16(w, v);
    s.replace(at, 2, w);
}

// Every index has its own colour, (16i, 255 - 16i, 8i), for example index 9 is (144, 111, 72), so
// a pixel decoded with the wrong index shows up as the wrong colour.
std::vector<QRgb> sixteenColours() {
    std::vector<QRgb> palette;
    for (int i = 0; i < 16; ++i) palette.push_back(qRgb(i * 16, 255 - i * 16, i * 8));
    return palette;
}

// Rows of palette indexes, top row first, as colours.
void expectIndexes(const QImage& image, const std::vector<QRgb>& palette,
                   const std::vector<std::vector<int>>& rows) {
    // The ASSERTs stop only this helper on a size mismatch, so the per-pixel checks never index
    // past rows; the test itself keeps running.
    ASSERT_EQ(image.height(), static_cast<int>(rows.size()));
    for (int y = 0; y < image.height(); ++y) {
        ASSERT_EQ(image.width(), static_cast<int>(rows[y].size()));
        for (int x = 0; x < image.width(); ++x)
            EXPECT_EQ(image.pixel(x, y), palette[rows[y][x]]) << "at " << x << "," << y;
    }
}

// Alpha is forced to full on both sides so only colour is compared, and differences are counted
// into one failure instead of one per pixel.
void expectSamePixels(const QImage& actual, const QImage& expected, const std::string& what) {
    ASSERT_EQ(actual.size(), expected.size()) << what;
    int wrong = 0;
    for (int y = 0; y < expected.height(); ++y)
        for (int x = 0; x < expected.width(); ++x)
            if ((actual.pixel(x, y) | 0xFF000000) != (expected.pixel(x, y) | 0xFF000000)) ++wrong;
    EXPECT_EQ(wrong, 0) << what << ": pixels that differ from the reference";
}

// Converted to RGB32 so its pixels compare like the decoder's opaque output whatever format the
// PNG loads as.
QImage reference(const std::string& name) {
    QImage image(QString::fromStdString(samplePath(name)));
    return image.convertToFormat(QImage::Format_RGB32);
}

TEST(BitmapDecoder, TopDownRowsAreReadTopFirst) {
    // The 24-bit fixture turned top-down: negative height, rows reversed.
    std::string file = readSample("bmp_24bpp.bmp");
    // The pixel-data offset in the file header, read from its two low bytes, least significant
    // first; enough while the fixture's offset is below 65536.
    const std::uint32_t bitsAt =
        static_cast<unsigned char>(file[10]) | (static_cast<unsigned char>(file[11]) << 8);
    // Rows are padded to a multiple of four bytes: 13 pixels × 3 = 39 bytes, rounded up to 40.
    const int width = 13, height = 9, stride = (width * 3 + 3) / 4 * 4;
    std::string bits = file.substr(bitsAt);
    std::string reversed;
    // The stored rows run bottom to top, so copying them from the last back to the first gives the
    // top row first.
    for (int r = height - 1; r >= 0; --r)
        reversed += bits.substr(static_cast<std::size_t>(r * stride), stride);
    file = file.substr(0, bitsAt) + reversed;
    // Offset 22 is the height field; -9 stored as unsigned marks the rows as top-down without
    // changing the pixels expected.
    patch32(file, 22, static_cast<std::uint32_t>(-height));
    expectSamePixels(graphics::decodeBitmapFile(file), reference("bmp_ref_colour64.png"),
                     "top-down");
}

TEST(BitmapDecoder, SixteenBitsWithoutMasksAreFiveFiveFive) {
    BmpLayout layout;
    layout.width = 2;
    layout.height = 1;
    layout.bpp = 16;
    // 0x7C00 red, 0x001F blue; the row is padded to four bytes already.
    put16(layout.bits, 0x7C00);
    put16(layout.bits, 0x001F);
    const QImage image = graphics::decodeBitmapFile(buildBmp(layout));
    EXPECT_EQ(image.pixel(0, 0), qRgb(255, 0, 0));
    EXPECT_EQ(image.pixel(1, 0), qRgb(0, 0, 255));
}

TEST(BitmapDecoder, BitFieldMasksAfterTheHeaderPickTheChannels) {
    BmpLayout layout;
    layout.width = 1;
    layout.height = 1;
    layout.bpp = 32;
    layout.compression = 3;
    layout.masks = {0x000000FF, 0x0000FF00, 0x00FF0000};  // red in the low byte
    // With red in the low byte, 0x00204080 gives red 0x80, green 0x40 and blue 0x20.
    put32(layout.bits, 0x00204080);
    EXPECT_EQ(graphics::decodeBitmapFile(buildBmp(layout)).pixel(0, 0), qRgb(0x80, 0x40, 0x20));
}

TEST(BitmapDecoder, RunLengthFourBitRunsLiteralsAndMoves) {
    BmpLayout layout;
    layout.width = 6;
    layout.height = 3;
    layout.bpp = 4;
    layout.compression = 2;
    layout.palette = sixteenColours();
    // The explicit length of 20 keeps the embedded zero bytes, which would otherwise end the
    // string. The literal of five nibbles fills three bytes and is padded to four; pixels the
    // delta skips and the rest of the top row keep index 0.
    layout.bits = std::string(
        "\x06\x12"
        "\x00\x00"  // bottom row: 1 2 1 2 1 2
        "\x00\x05"
        "\x34\x56\x70\x00"
        "\x00\x00"  // literal 3 4 5 6 7, padded
        "\x00\x02\x02\x00"
        "\x02\x99"
        "\x00\x01",  // move right two, 9 9, end
        20);
    expectIndexes(graphics::decodeBitmapFile(buildBmp(layout)), layout.palette,
                  {{0, 0, 9, 9, 0, 0}, {3, 4, 5, 6, 7, 0}, {1, 2, 1, 2, 1, 2}});
}

TEST(BitmapDecoder, RunLengthEightBitClipsAndMovesUp) {
    BmpLayout layout;
    layout.width = 4;
    layout.height = 3;
    layout.bpp = 8;
    layout.compression = 1;
    layout.palette = sixteenColours();
    // Escape 00 02 is a delta (right, up); 00 00 ends the line and goes to column 0 of the next
    // row. The run of ten is cut at the row's four pixels, and the delta leaves x past the edge,
    // so end of line is what brings drawing back to column 0.
    layout.bits = std::string(
        "\x0A\x05"                  // ten of 5, clipped to the row
        "\x00\x02\x00\x01"          // move up one row (x stays past the edge)
        "\x00\x00"                  // end of line
        "\x00\x03\x01\x02\x03\x00"  // literal 1 2 3, padded
        "\x00\x02\x00\x00"          // move by nothing
        "\x01\x07"                  // one 7
        "\x00\x01",                 // end of bitmap
        22);
    // Bottom row: 5 5 5 5; middle row left empty by the move; top row 1 2 3 7.
    expectIndexes(graphics::decodeBitmapFile(buildBmp(layout)), layout.palette,
                  {{1, 2, 3, 7}, {0, 0, 0, 0}, {5, 5, 5, 5}});
}

TEST(BitmapDecoder, IndexesBeyondTheColourTableAreBlack) {
    BmpLayout layout;
    layout.width = 2;
    layout.height = 1;
    layout.bpp = 8;
    // Only two entries are declared, so index 5 lies beyond the table; the row's two bytes are
    // padded to four.
    layout.colorsUsed = 2;
    layout.palette = {qRgb(10, 20, 30), qRgb(40, 50, 60)};
    layout.bits = std::string("\x01\x05\x00\x00", 4);
    const QImage image = graphics::decodeBitmapFile(buildBmp(layout));
    EXPECT_EQ(image.pixel(0, 0), qRgb(40, 50, 60));
    EXPECT_EQ(image.pixel(1, 0), qRgb(0, 0, 0));
}

// Empty input yields a null image rather than a failure, and a graphic loaded from it paints
// nothing and covers nothing.
TEST(BitmapDecoder, EmptyFileIsAnEmptyBitmapThatDrawsNothing) {
    EXPECT_TRUE(graphics::decodeBitmapFile("").isNull());
    graphics::BitmapGraphic bitmap;
    bitmap.loadFromBytes("");
    EXPECT_TRUE(bitmap.isEmpty());
    QImage canvas = filled(20, 20, Qt::white);
    QPainter painter(&canvas);
    bitmap.draw(painter, canvas.rect());
    painter.end();
    EXPECT_EQ(canvas, filled(20, 20, Qt::white));
    EXPECT_FALSE(bitmap.coversOpaquely(QRect(0, 0, 1, 1)));
}

TEST(BitmapDecoder, RefusesWhatIsNotAConsistentBitmap) {
    const std::string good24 = readSample("bmp_24bpp.bmp");
    const std::string good4 = readSample("bmp_4bpp.bmp");
    const std::string rle8 = readSample("bmp_rle8.bmp");
    // s is taken by value, so each case patches a fresh copy of the fixture; size picks a two- or
    // four-byte write.
    auto patched = [](std::string s, std::size_t at, std::uint32_t v, int size) {
        size == 2 ? patch16(s, at, static_cast<std::uint16_t>(v)) : patch32(s, at, v);
        return s;
    };
    struct Case {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"signature only", "BM"},
        {"file header only", good24.substr(0, 14)},
        {"wrong signature", "XM" + good24.substr(2)},
        {"a JPEG stream", encodeJpeg(filled(8, 8, Qt::red))},
        {"a text", "This is not a picture.\n"},
        {"pixels cut short", good24.substr(0, good24.size() - 10)},
        {"header size 11", patched(good24, 14, 11, 4)},
        {"header size 20", patched(good24, 14, 20, 4)},
        {"header larger than the file", patched(good24, 14, 4000, 4)},
        {"7 bits per pixel", patched(good24, 28, 7, 2)},
        {"zero width", patched(good24, 18, 0, 4)},
        {"negative width", patched(good24, 18, static_cast<std::uint32_t>(-13), 4)},
        {"zero height", patched(good24, 22, 0, 4)},
        {"huge size in a small file", patched(patched(good24, 18, 4000, 4), 22, 4000, 4)},
        {"pixel count beyond any photo", patched(patched(rle8, 18, 1000000, 4), 22, 1000000, 4)},
        {"RLE8 on 4 bits", patched(good4, 30, 1, 4)},
        {"RLE4 on 24 bits", patched(good24, 30, 2, 4)},
        {"bit fields on 24 bits", patched(good24, 30, 3, 4)},
        {"embedded JPEG", patched(good24, 30, 4, 4)},
        {"embedded PNG", patched(good24, 30, 5, 4)},
        {"unknown compression", patched(good24, 30, 77, 4)},
        {"top-down RLE8", patched(rle8, 22, static_cast<std::uint32_t>(-9), 4)},
        {"bits beyond the end",
         patched(good24, 10, static_cast<std::uint32_t>(good24.size() + 4), 4)},
        {"bits inside the header", patched(good24, 10, 20, 4)},
    };
    // Every case must fail with exactly this text; the label is printed on a mismatch.
    for (const auto& c : cases)
        EXPECT_EQ(failureOf([&] { graphics::decodeBitmapFile(c.bytes); }),
                  "EInvalidGraphic: Bitmap image is not valid")
            << c.what;
}

TEST(BitmapDecoder, TheLargestPictureWithinTheBoundIsDecodedAndOneRowMoreIsNot) {
    BmpLayout layout;
    layout.width = 2048;
    // Floor division keeps width × height at or under kMaxPicturePixels, and adding one row always
    // adds 2048 pixels and passes it, so the pair pins the bound exactly.
    layout.height = static_cast<std::int32_t>(graphics::kMaxPicturePixels / 2048);
    layout.palette = {qRgb(10, 20, 30)};
    // One byte per pixel, and 2048 is a multiple of four, so the rows need no padding.
    layout.bits.assign(static_cast<std::size_t>(layout.width) * layout.height, '\0');
    const QImage image = graphics::decodeBitmapFile(buildBmp(layout));
    EXPECT_EQ(image.size(), QSize(layout.width, layout.height));
    EXPECT_EQ(image.pixel(2047, 0), qRgb(10, 20, 30));
    ++layout.height;
    layout.bits.append(static_cast<std::size_t>(layout.width), '\0');
    EXPECT_EQ(failureOf([&] { graphics::decodeBitmapFile(buildBmp(layout)); }),
              "EInvalidGraphic: Bitmap image is not valid");
}

TEST(BitmapGraphic, StretchesOverTheTargetPickingNearestPixels) {
    graphics::BitmapGraphic bitmap;
    bitmap.loadFromBytes(readSample("bmp_24bpp.bmp"));
    const QImage source = reference("bmp_ref_colour64.png");
    QImage canvas = filled(227, 175, Qt::white);
    QPainter painter(&canvas);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);  // ignored
    bitmap.draw(painter, canvas.rect());
    painter.end();
    // The centre of every source pixel's block shows exactly that pixel.
    for (int sy = 0; sy < source.height(); ++sy)
        for (int sx = 0; sx < source.width(); ++sx) {
            // The centre of source pixel sx's block on the target: for the 13-pixel-wide fixture,
            // sx = 0 gives 227 / 26 = 8.
            const int x = (2 * sx + 1) * 227 / (2 * source.width());
            const int y = (2 * sy + 1) * 175 / (2 * source.height());
            EXPECT_EQ(canvas.pixel(x, y), source.pixel(sx, sy)) << sx << "," << sy;
        }
    // The bottom-right target pixel is painted, so the stretch reaches the target's far edge
    // instead of stopping short.
    EXPECT_NE(canvas.pixel(226, 174), qRgb(255, 255, 255));
    // No pixel is a blend of neighbours: every one is a source colour.
    std::set<QRgb> colours;
    for (int y = 0; y < source.height(); ++y)
        for (int x = 0; x < source.width(); ++x) colours.insert(source.pixel(x, y));
    int blended = 0;
    for (int y = 0; y < canvas.height(); ++y)
        for (int x = 0; x < canvas.width(); ++x) blended += colours.count(canvas.pixel(x, y)) == 0;
    EXPECT_EQ(blended, 0);
}

TEST(BitmapGraphic, CoversTheTargetOnlyWhenAtLeastAsLarge) {
    BmpLayout layout;
    layout.bpp = 24;
    layout.width = 227;
    layout.height = 175;
    // A 24-bit row of 227 pixels is 681 bytes, padded to 684, times 175 rows.
    layout.bits.assign(static_cast<std::size_t>((227 * 3 + 3) / 4 * 4 * 175), '\x40');
    graphics::BitmapGraphic large;
    large.loadFromBytes(buildBmp(layout));
    // An image exactly the target's size covers it; one pixel wider does not, nor does the 13×9
    // fixture stretched over 227×175.
    EXPECT_TRUE(large.coversOpaquely(QRect(0, 0, 227, 175)));
    EXPECT_FALSE(large.coversOpaquely(QRect(0, 0, 228, 175)));
    graphics::BitmapGraphic small;
    small.loadFromBytes(readSample("bmp_24bpp.bmp"));
    EXPECT_FALSE(small.coversOpaquely(QRect(0, 0, 227, 175)));
}

}  // namespace
