// One bitmap, four containers: a bitmap file, an icon entry, an Enhanced
// Metafile record (header and bits apart) and a Windows Metafile record
// (packed) carry the same device-independent bitmap. They share one
// decoder, so they must show the same pixels, those of the picture the
// bitmap was made from, and give the same answer at the picture bound,
// each refusing in its own way.

#include "graphics/metafile/metafile_test_support.hpp"

#include "graphics/bitmap_graphic.hpp"
#include "graphics/icon_graphic.hpp"
#include "graphics/picture_limits.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <optional>

using namespace metafile_test;

namespace {

constexpr std::uint32_t kStretchDibits = 81;      // EMR_STRETCHDIBITS
constexpr std::uint16_t kWmfStretchDib = 0x0F43;  // META_STRETCHDIB

// A bitmap as every container holds it: information header and colour
// table, then the pixel bits.
struct Dib {
    std::string info;
    std::string bits;
    int width = 0;
    int height = 0;
    int bpp = 0;
    bool runLength = false;
    bool topDown = false;
};

std::uint32_t le(const std::string& s, std::size_t at, int bytes) {
    std::uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(s[at + i]);
    return v;
}

void patchHeight(std::string& info, std::int32_t height) {
    Bytes b;
    if (le(info, 0, 4) == 12) {
        b.u16(static_cast<std::uint16_t>(height));
        info.replace(6, 2, b.str());
    } else {
        b.i32(height);
        info.replace(8, 4, b.str());
    }
}

Dib fromBitmapFile(const std::string& file) {
    const std::uint32_t bitsAt = le(file, 10, 4);
    Dib d;
    d.info = file.substr(14, bitsAt - 14);
    d.bits = file.substr(bitsAt);
    const bool core = le(d.info, 0, 4) == 12;
    d.width = static_cast<int>(le(d.info, 4, core ? 2 : 4));
    d.height = static_cast<int>(le(d.info, core ? 6 : 8, core ? 2 : 4));
    d.bpp = static_cast<int>(le(d.info, core ? 10 : 14, 2));
    const std::uint32_t compression = core ? 0 : le(d.info, 16, 4);
    d.runLength = compression == 1 || compression == 2;
    return d;
}

// The same bitmap with the count of colours used left at 0, so its colour
// table has an entry for every index.
Dib implicitTable(Dib d) {
    d.info.replace(32, 4, std::string(4, '\0'));
    return d;
}

// The same 4-bit bitmap with a colour table of 256 entries, as some writers
// make them; the bits cannot address the 240 entries added.
Dib longTable(Dib d) {
    Bytes count;
    count.u32(256);
    d.info.replace(32, 4, count.str());
    d.info.append(240 * 4, '\x7F');
    return d;
}

// The same bitmap stored top row first.
Dib topDown(Dib d) {
    const std::size_t stride = (static_cast<std::size_t>(d.width) * d.bpp + 31) / 32 * 4;
    std::string rows;
    for (int r = d.height - 1; r >= 0; --r) rows += d.bits.substr(r * stride, stride);
    d.bits = rows;
    patchHeight(d.info, -d.height);
    d.topDown = true;
    return d;
}

std::string bitmapFile(const Dib& d) {
    Bytes f;
    f.u8('B').u8('M').u32(static_cast<std::uint32_t>(14 + d.info.size() + d.bits.size())).u32(0);
    f.u32(static_cast<std::uint32_t>(14 + d.info.size())).raw(d.info).raw(d.bits);
    return f.str();
}

// An icon of one entry: the entry's height counts its AND mask, which is
// clear, so every pixel is opaque.
std::string iconFile(const Dib& d) {
    std::string info = d.info;
    patchHeight(info, 2 * d.height);
    const std::string mask(static_cast<std::size_t>((d.width + 31) / 32 * 4) * d.height, '\0');
    const std::string entry = info + d.bits + mask;
    Bytes f;
    f.u16(0).u16(1).u16(1);
    f.u8(static_cast<std::uint8_t>(d.width)).u8(static_cast<std::uint8_t>(d.height)).u8(0).u8(0);
    f.u16(1).u16(static_cast<std::uint16_t>(d.bpp));
    f.u32(static_cast<std::uint32_t>(entry.size())).u32(22);
    return f.raw(entry).str();
}

// Both metafiles copy the whole bitmap onto the device pixels (0, 0) to
// (13, 9), each of which the frame shows as a block of 2 x 2.
constexpr int kShownW = 13, kShownH = 9;

QImage shownPixels(const std::string& metafile) {
    const QImage frame = render(metafile);
    QImage shown(kShownW, kShownH, QImage::Format_RGB32);
    for (int y = 0; y < kShownH; ++y)
        for (int x = 0; x < kShownW; ++x) shown.setPixel(x, y, frame.pixel(2 * x + 1, 2 * y + 1));
    return shown;
}

// part, when given, is the size of the corner copied 1:1 instead: the
// lower left one of a bitmap stored bottom-up, whose source rows count from
// the bottom, the upper left one of a bitmap stored top-down.
std::string enhancedMetafile(const Dib& d, std::optional<QSize> part = std::nullopt) {
    Bytes info, bits;
    info.raw(d.info);
    bits.raw(d.bits);
    const QSize source = part.value_or(QSize(d.width, d.height));
    const QSize shown = part.value_or(QSize(kShownW, kShownH));
    EmfBuilder e;
    e.rec(kStretchDibits, stretchDibits(0, 0, shown.width(), shown.height(), info, bits,
                                        source.width(), source.height()));
    return e.finish();
}

std::string windowsMetafile(const Dib& d) {
    Bytes p;  // rop, usage, source h, w, y, x, destination h, w, y, x, packed bitmap
    p.u32(0x00CC0020).u16(0).i16(d.height).i16(d.width).i16(0).i16(0);
    p.i16(kShownH).i16(kShownW).i16(0).i16(0);
    p.raw(d.info).raw(d.bits);
    WmfBuilder w;
    w.rec(kWmfStretchDib, p);
    return w.finish();
}

std::string refusal(const std::function<void()>& body) {
    try {
        body();
    } catch (const graphics::EInvalidGraphic& e) {
        return e.message();
    }
    return {};
}

int differingPixels(const QImage& actual, const QImage& expected) {
    if (actual.size() != expected.size()) return -1;
    int wrong = 0;
    for (int y = 0; y < expected.height(); ++y)
        for (int x = 0; x < expected.width(); ++x)
            wrong += (actual.pixel(x, y) | 0xFF000000) != (expected.pixel(x, y) | 0xFF000000);
    return wrong;
}

TEST(OneBitmapEveryContainer, ImageMagicksBitmapsShowTheirPicturePixelForPixelInEveryContainer) {
    // The files ImageMagick wrote in every common variant, some changed.
    struct Case {
        const char* file;
        const char* reference;
        Dib (*change)(Dib) = nullptr;
        const char* changed = "";
    } cases[] = {
        {"bmp_1bpp.bmp", "bmp_ref_bw.png"},
        {"bmp_4bpp.bmp", "bmp_ref_colour8.png"},
        {"bmp_4bpp.bmp", "bmp_ref_colour8.png", implicitTable, "no colour count"},
        {"bmp_4bpp.bmp", "bmp_ref_colour8.png", longTable, "256 colours"},
        {"bmp_8bpp.bmp", "bmp_ref_colour64.png"},
        {"bmp_rle8.bmp", "bmp_ref_colour64.png"},
        {"bmp_24bpp.bmp", "bmp_ref_colour64.png"},
        {"bmp_24bpp.bmp", "bmp_ref_colour64.png", topDown, "top-down"},
        {"bmp_v5_24bpp.bmp", "bmp_ref_colour64.png"},
        {"bmp_16bpp_565.bmp", "bmp_ref_colour8.png"},
        {"bmp_16bpp_555.bmp", "bmp_ref_colour8.png"},
        {"bmp_32bpp_bitfields.bmp", "bmp_ref_colour64.png"},
        {"bmp_os2.bmp", "bmp_ref_colour64.png"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " " + c.changed);
        const std::string file = readSample(c.file);
        Dib dib = fromBitmapFile(file);
        if (c.change) dib = c.change(dib);
        const QString reference = QString::fromStdString(samplePath(c.reference));
        const QImage expected = QImage(reference).convertToFormat(QImage::Format_RGB32);
        ASSERT_EQ(expected.size(), QSize(kShownW, kShownH));

        const QImage fromFile = graphics::decodeBitmapFile(c.change ? bitmapFile(dib) : file);
        EXPECT_EQ(differingPixels(fromFile, expected), 0) << "bitmap file";
        // Icons keep their rows bottom-up and their AND mask after
        // uncompressed rows, so neither form is made into an icon.
        if (!dib.topDown && !dib.runLength) {
            const QImage fromIcon = graphics::buildIconImage(iconFile(dib));
            EXPECT_EQ(differingPixels(fromIcon, expected), 0) << "icon";
        }
        EXPECT_EQ(differingPixels(shownPixels(enhancedMetafile(dib)), expected), 0) << "EMF";
        EXPECT_EQ(differingPixels(shownPixels(windowsMetafile(dib)), expected), 0) << "WMF";
        const QSize part(6, 4);
        const QImage corner =
            expected.copy(QRect(QPoint(0, dib.topDown ? 0 : kShownH - part.height()), part));
        const QImage shown = shownPixels(enhancedMetafile(dib, part)).copy(QRect(QPoint(), part));
        EXPECT_EQ(differingPixels(shown, corner), 0) << "part of the bitmap";
    }
}

TEST(OneBitmapEveryContainer, TheLargestBitmapWithinTheBoundIsShownEverywhereAndOneRowMoreNowhere) {
    // Run-length data that ends at once: every pixel is entry 0, red.
    Dib dib;
    dib.width = 2048;
    dib.height = static_cast<int>(graphics::kMaxPicturePixels / 2048);
    dib.bpp = 8;
    Bytes info;
    info.u32(40).i32(dib.width).i32(dib.height).u16(1).u16(8).u32(1);
    info.u32(0).i32(0).i32(0).u32(1).u32(0);  // one colour
    info.u8(0).u8(0).u8(255).u8(0);
    dib.info = info.str();
    dib.bits = std::string("\x00\x01", 2);

    for (const bool within : {true, false}) {
        SCOPED_TRACE(within ? "at the bound" : "one row more");
        if (!within) patchHeight(dib.info, ++dib.height);
        QImage expected(kShownW, kShownH, QImage::Format_RGB32);
        expected.fill(within ? Qt::red : Qt::white);

        QImage fromFile, fromIcon;
        EXPECT_EQ(refusal([&] { fromFile = graphics::decodeBitmapFile(bitmapFile(dib)); }),
                  within ? "" : "Bitmap image is not valid");
        EXPECT_EQ(refusal([&] { fromIcon = graphics::buildIconImage(iconFile(dib)); }),
                  within ? "" : "Icon image is not valid");
        if (within) {
            EXPECT_EQ(fromFile.size(), QSize(dib.width, dib.height));
            EXPECT_EQ(fromIcon.size(), QSize(dib.width, dib.height));
            EXPECT_EQ(fromFile.pixel(2047, 0), qRgb(255, 0, 0));
            EXPECT_EQ(fromIcon.pixel(2047, 0), qRgb(255, 0, 0));
        }
        // A metafile skips a bitmap it cannot show: nothing takes its place.
        EXPECT_EQ(differingPixels(shownPixels(enhancedMetafile(dib)), expected), 0) << "EMF";
        EXPECT_EQ(differingPixels(shownPixels(windowsMetafile(dib)), expected), 0) << "WMF";
    }
}

}  // namespace
