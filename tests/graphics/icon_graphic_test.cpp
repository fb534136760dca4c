// The icon kind: which entry is drawn, transparency, PNG entries, the
// standard icon for type 0, and refused or unbuildable files.
#include "graphics/icon_graphic.hpp"
#include "support/failure_recorder.hpp"
#include "support/files.hpp"
#include "support/picture_bytes.hpp"
#include "support/pixels.hpp"

#include <QBuffer>
#include <QPainter>

#include <gtest/gtest.h>

using namespace painel_test;

namespace {

// The declared width, height and bit count of one directory entry together with the bytes stored
// for it; the declared values need not match the entry's own header, and the tests rely on that.
struct IconEntry {
    int width;
    int height;
    int bits;
    std::string data;
};

// Writes the six-byte header (reserved zero, type, count), one 16-byte directory entry per entry,
// then each entry's data in order; the first offset falls just past the directory, so two entries
// start their data at 6 + 32 = 38. Width and height keep only their low byte, so 256 would be
// written as 0.
std::string buildIcon(const std::vector<IconEntry>& entries, std::uint16_t type = 1) {
    std::string file;
    put16(file, 0);
    put16(file, type);
    put16(file, static_cast<std::uint16_t>(entries.size()));
    std::uint32_t offset = static_cast<std::uint32_t>(6 + 16 * entries.size());
    for (const auto& e : entries) {
        file += static_cast<char>(e.width & 0xFF);
        file += static_cast<char>(e.height & 0xFF);
        file += '\0';
        file += '\0';
        put16(file, 1);
        put16(file, static_cast<std::uint16_t>(e.bits));
        put32(file, static_cast<std::uint32_t>(e.data.size()));
        put32(file, offset);
        offset += static_cast<std::uint32_t>(e.data.size());
    }
    for (const auto& e : entries) file += e.data;
    return file;
}

// A 4-bit icon entry: every pixel index 1 (palette: 0 black, 1 red, 2 blue),
// except those given; AND mask bits set where masked says so.
std::string fourBitEntry(int size, const std::vector<std::pair<QPoint, int>>& indexes,
                         const std::vector<QPoint>& masked) {
    // A 40-byte info header whose height is doubled, as icon entries count the colour rows and the
    // mask rows together; the six zero words follow the planes and the four bits per pixel.
    std::string d;
    put32(d, 40);
    put32(d, static_cast<std::uint32_t>(size));
    put32(d, static_cast<std::uint32_t>(size * 2));
    put16(d, 1);
    put16(d, 4);
    for (int i = 0; i < 6; ++i) put32(d, 0);
    // Palette entries are stored blue, green, red, then a zero byte; the 13 entries after the
    // third are all zero.
    for (QRgb c : {qRgb(0, 0, 0), qRgb(255, 0, 0), qRgb(0, 0, 255)}) {
        d += static_cast<char>(qBlue(c));
        d += static_cast<char>(qGreen(c));
        d += static_cast<char>(qRed(c));
        d += '\0';
    }
    for (int i = 3; i < 16; ++i) put32(d, 0);
    // Rows are padded to 32 bits: an 8-pixel row takes (32 + 31) / 32 * 4 = 4 bytes.
    const int stride = (size * 4 + 31) / 32 * 4;
    std::vector<std::vector<int>> index(size, std::vector<int>(size, 1));
    for (const auto& [p, i] : indexes) index[p.y()][p.x()] = i;
    for (int r = 0; r < size; ++r) {
        // Rows are stored bottom-up, so the first stored row is the picture's last.
        const int y = size - 1 - r;
        std::string row(stride, '\0');
        for (int x = 0; x < size; ++x)
            row[x / 2] = static_cast<char>(row[x / 2] | (index[y][x] << (x % 2 ? 0 : 4)));
        d += row;
    }
    // One mask bit per pixel with the leftmost pixel in the high bit; maskRows is indexed from the
    // top and written bottom-up below.
    const int maskStride = (size + 31) / 32 * 4;
    std::vector<std::string> maskRows(size, std::string(maskStride, '\0'));
    for (const QPoint& p : masked)
        maskRows[p.y()][p.x() / 8] =
            static_cast<char>(maskRows[p.y()][p.x() / 8] | (0x80 >> (p.x() % 8)));
    for (int r = 0; r < size; ++r) d += maskRows[size - 1 - r];
    return d;
}

// Draws on a white 64 x 64 canvas and catches any failure as text; the painter is ended before the
// canvas is returned, so every drawn pixel is already on it.
QImage drawn(graphics::IconGraphic& icon, std::string* failure = nullptr) {
    QImage canvas = filled(64, 64, Qt::white);
    QPainter painter(&canvas);
    const std::string f = failureOf([&] { icon.draw(painter, canvas.rect()); });
    painter.end();
    if (failure) *failure = f;
    return canvas;
}

TEST(IconGraphic, DrawsTheEntryNearestStandardSizeAmongThoseWithMostColours) {
    // 16, 24 and 48 pixels at 32 bits, 32 pixels at one bit, 256 as PNG:
    // the 24-pixel one, lime, with its right half half-transparent.
    graphics::IconGraphic icon;
    icon.loadFromBytes(readSample("ico_multi.ico"));
    EXPECT_EQ(icon.width(), 24);
    EXPECT_EQ(icon.height(), 24);
    const QImage canvas = drawn(icon);
    EXPECT_TRUE(near(canvas.pixelColor(4, 4), QColor(0, 255, 0), 2))
        << canvas.pixelColor(4, 4).name().toStdString();
    EXPECT_TRUE(near(canvas.pixelColor(20, 20), QColor(128, 255, 128), 3))
        << canvas.pixelColor(20, 20).name().toStdString();
    EXPECT_EQ(canvas.pixelColor(24, 4), QColor(Qt::white));
    EXPECT_EQ(canvas.pixelColor(4, 24), QColor(Qt::white));
    EXPECT_EQ(canvas.pixelColor(40, 40), QColor(Qt::white));
}

TEST(IconGraphic, PrefersMoreColoursOverNearerSize) {
    // The directory gives the 32-pixel entry one bit and the 16-pixel entry zero, so drawing the
    // green one shows the choice follows the depth in each entry's own header.
    const std::string icon = buildIcon({
        {32, 32, 1, fourBitEntry(32, {}, {})},  // says one bit; its header says four
        {16, 16, 0,
         [] {
             // 16 pixels at 24 bits, all green.
             std::string d;
             put32(d, 40);
             put32(d, 16);
             put32(d, 32);
             put16(d, 1);
             put16(d, 24);
             for (int i = 0; i < 6; ++i) put32(d, 0);
             // Sixteen rows of 48 bytes, already a multiple of four, followed by 16 zeroed mask
             // rows of four bytes, so every pixel is opaque.
             for (int i = 0; i < 16 * 16; ++i) d += std::string("\x00\xFF\x00", 3);
             d += std::string(16 * 4, '\0');
             return d;
         }()},
    });
    graphics::IconGraphic graphic;
    graphic.loadFromBytes(icon);
    const QImage canvas = drawn(graphic);
    EXPECT_EQ(canvas.pixelColor(8, 8), QColor(0, 255, 0));
    EXPECT_EQ(canvas.pixelColor(20, 20), QColor(Qt::white));
}

TEST(IconGraphic, AndMaskLetsTheWhiteShowThrough) {
    // Masked black pixels are transparent; a masked coloured pixel inverts
    // the white beneath it.
    const std::string icon = buildIcon(
        {{8, 8, 4, fourBitEntry(8, {{{0, 0}, 0}, {{1, 0}, 2}, {{2, 0}, 2}}, {{0, 0}, {1, 0}})}});
    graphics::IconGraphic graphic;
    graphic.loadFromBytes(icon);
    const QImage canvas = drawn(graphic);
    EXPECT_EQ(canvas.pixelColor(0, 0), QColor(Qt::white));    // masked black
    EXPECT_EQ(canvas.pixelColor(1, 0), QColor(255, 255, 0));  // masked blue inverts white
    EXPECT_EQ(canvas.pixelColor(2, 0), QColor(0, 0, 255));    // unmasked blue
    EXPECT_EQ(canvas.pixelColor(5, 5), QColor(255, 0, 0));    // unmasked red
    EXPECT_EQ(canvas.pixelColor(8, 8), QColor(Qt::white));    // outside the icon
}

TEST(IconGraphic, AcceptsPngEntries) {
    QImage png(20, 20, QImage::Format_ARGB32);
    png.fill(QColor(255, 0, 255));
    QByteArray encoded;
    QBuffer buffer(&encoded);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(png.save(&buffer, "PNG"));
    graphics::IconGraphic graphic;
    // The encoded PNG bytes are the entry's whole data, with no bitmap header before them.
    graphic.loadFromBytes(buildIcon({{20, 20, 32, encoded.toStdString()}}));
    const QImage canvas = drawn(graphic);
    EXPECT_EQ(canvas.pixelColor(10, 10), QColor(255, 0, 255));
    EXPECT_EQ(canvas.pixelColor(25, 25), QColor(Qt::white));
}

TEST(IconGraphic, TypeZeroDrawsTheStandardApplicationIcon) {
    graphics::IconGraphic graphic;
    graphic.loadFromBytes(buildIcon({}, 0));
    const QImage canvas = drawn(graphic);
    const QImage standard = graphics::standardApplicationIcon();
    ASSERT_EQ(standard.size(), QSize(32, 32));
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            const QColor s = standard.pixelColor(x, y);
            // Pixels the standard icon leaves fully transparent must show the white canvas
            // unchanged.
            const QColor expected = s.alpha() == 0 ? QColor(Qt::white) : s;
            ASSERT_EQ(canvas.pixelColor(x, y), expected) << x << "," << y;
        }
    // Not a blank: the title bar and the client area differ.
    EXPECT_NE(canvas.pixelColor(10, 7), canvas.pixelColor(10, 20));
}

TEST(IconGraphic, RefusesHeadersOtherThanIconAndStandardIcon) {
    struct Case {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"empty", ""},
        {"too short", std::string("\0\0\1\0", 4)},
        {"cursor", buildIcon({}, 2)},
        {"type 7", buildIcon({}, 7)},
        {"reserved word set", "\x01" + buildIcon({}).substr(1)},
        {"a bitmap", readSample("bmp_24bpp.bmp")},
    };
    for (const auto& c : cases) {
        graphics::IconGraphic graphic;
        EXPECT_EQ(failureOf([&] { graphic.loadFromBytes(c.bytes); }),
                  "EInvalidGraphic: Icon image is not valid")
            << c.what;
    }
}

TEST(IconGraphic, EntryThatCannotBeBuiltFailsOnceWhenFirstDrawn) {
    struct Case {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"no entries", buildIcon({})},
        {"entry beyond the file", buildIcon({{16, 16, 4, "x"}}).substr(0, 22)},
        {"entry of garbage", buildIcon({{16, 16, 4, std::string(300, '\x7F')}})},
        {"broken PNG", buildIcon({{16, 16, 32, std::string("\x89PNG\r\n\x1A\n", 8) + "garbage"}})},
        {"entry cut in its pixels",
         buildIcon({{16, 16, 4, fourBitEntry(16, {}, {}).substr(0, 120)}})},
    };
    for (const auto& c : cases) {
        graphics::IconGraphic graphic;
        // Loading accepts every one of these, because the entry is only built on the first draw.
        ASSERT_EQ(failureOf([&] { graphic.loadFromBytes(c.bytes); }), "") << c.what;
        std::string failure;
        QImage canvas = drawn(graphic, &failure);
        EXPECT_EQ(failure, "EInvalidGraphic: Icon image is not valid") << c.what;
        EXPECT_EQ(canvas, filled(64, 64, Qt::white)) << c.what;
        // The second draw neither reports the failure again nor draws anything.
        canvas = drawn(graphic, &failure);
        EXPECT_EQ(failure, "") << c.what << ": reported again";
        EXPECT_EQ(canvas, filled(64, 64, Qt::white)) << c.what;
    }
}

TEST(IconGraphic, MissingAndMaskDrawsOpaque) {
    std::string entry = fourBitEntry(8, {}, {{0, 0}});
    // Eight mask rows of four bytes each are 32 bytes, so the entry now ends with its pixels;
    // (0,0) was masked, yet it is drawn red.
    entry.resize(entry.size() - 8 * 4);  // drop the mask rows
    graphics::IconGraphic graphic;
    graphic.loadFromBytes(buildIcon({{8, 8, 4, entry}}));
    const QImage canvas = drawn(graphic);
    EXPECT_EQ(canvas.pixelColor(0, 0), QColor(255, 0, 0));
}

}  // namespace
