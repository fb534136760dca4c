// Loading and placing metafile pictures: which content is accepted, the
// picture's size, the frame mapping one pixel inside the target, and the
// pictures LibreOffice writes.

#include "graphics/metafile/metafile_test_support.hpp"

#include "graphics/picture_kinds.hpp"

#include <gtest/gtest.h>

using namespace metafile_test;
using graphics::MetafileGraphic;

namespace {

constexpr QColor kRed(255, 0, 0);
constexpr QColor kBlue(0, 0, 255);

// A red brush, no pen, and a rectangle over the whole picture frame.
std::string fullRedEmf() {
    EmfBuilder e;
    e.rec(39, {1, 0, 0x0000FF, 0});  // CREATEBRUSHINDIRECT solid red
    e.rec(37, {1});                  // SELECTOBJECT
    e.rec(37, {0x80000008});         // NULL_PEN
    e.rec(43, {0, 0, 113, 87});      // RECTANGLE
    return e.finish();
}

std::string fullRedWmf() {
    WmfBuilder w;
    w.rec(0x02FC, {0, 0x00FF, 0x0000, 0});  // CREATEBRUSHINDIRECT solid red
    w.rec(0x012D, {0});
    w.rec(0x02FA, {5, 0, 0, 0, 0});  // CREATEPENINDIRECT PS_NULL
    w.rec(0x012D, {1});
    w.rec(0x041B, {87, 113, 0, 0});  // RECTANGLE bottom, right, top, left
    return w.finish();
}

void expectInvalid(const std::string& bytes) {
    MetafileGraphic g;
    try {
        g.loadFromBytes(bytes);
        ADD_FAILURE() << "accepted";
    } catch (const graphics::EInvalidGraphic& e) {
        EXPECT_EQ(e.message(), "Metafile is not valid");
        EXPECT_STREQ(e.kind(), "EInvalidGraphic");
    }
}

}  // namespace

TEST(MetafileLoad, RefusesWhatIsNotAMetafile) {
    std::string emf = fullRedEmf();
    std::string wrongSignature = emf;
    wrongSignature[41] = 'X';
    std::string shortHeader = emf;
    shortHeader[4] = 80;  // header record smaller than its fixed part
    std::string headerPastEnd = emf.substr(0, 100);
    std::string jpeg("\xFF\xD8\xFF\xE0\x00\x10JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00", 20);
    jpeg += std::string(200, '\x10') + "\xFF\xD9";
    WmfBuilder w;
    w.rec(0x041B, {10, 10, 0, 0});
    std::string badWmfHeader = w.finish();
    badWmfHeader[22 + 2] = 7;                            // header size in words must be 9
    const std::string plainWmf = w.finish().substr(22);  // no placeable header at all

    struct Case {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"empty", ""},
        {"text", "This is not a picture at all, just some words in a file."},
        {"JPEG named .emf", jpeg},
        {"EMF signature wrong", wrongSignature},
        {"EMF header size below minimum", shortHeader},
        {"EMF cut inside its header", emf.substr(0, 60)},
        {"EMF header record longer than file", headerPastEnd},
        {"placeable key wrong", w.finish(0x9AC6CDD6)},
        {"placeable checksum wrong", w.finish(0x9AC6CDD7, 1)},
        {"placeable header without metafile header", w.placeable()},
        {"WMF header size wrong", badWmfHeader},
        {"WMF without placeable header", plainWmf},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        expectInvalid(c.bytes);
    }
}

TEST(MetafileLoad, FormatFollowsContentNotName) {
    MetafileGraphic g;
    g.loadFromBytes(fullRedEmf());
    EXPECT_EQ(g.format(), MetafileGraphic::Format::Enhanced);
    g.loadFromBytes(fullRedWmf());
    EXPECT_EQ(g.format(), MetafileGraphic::Format::Placeable);
    auto made = graphics::makeGraphic(graphics::PictureKind::Metafile);
    ASSERT_TRUE(made);
    made->loadFromBytes(fullRedWmf());
    EXPECT_EQ(made->width(), 113);
}

TEST(MetafileLoad, SizeInPixelsAt96Dpi) {
    // EMF: rclFrame 1130 x 870 hundredths of a millimetre.
    MetafileGraphic g;
    g.loadFromBytes(fullRedEmf());
    EXPECT_EQ(g.width(), 43);   // 11.3 mm
    EXPECT_EQ(g.height(), 33);  // 8.7 mm
    // WMF: the box in units of 1/inch.
    WmfBuilder w;
    w.right = 2880;
    w.bottom = 1440;
    w.inch = 1440;
    g.loadFromBytes(w.finish());
    EXPECT_EQ(g.width(), 192);
    EXPECT_EQ(g.height(), 96);
    // A zero-size box loads but is empty.
    WmfBuilder flat;
    flat.bottom = 0;
    g.loadFromBytes(flat.finish());
    EXPECT_TRUE(g.isEmpty());
}

TEST(MetafileLoad, EmfFrameFallsBackToBounds) {
    EmfBuilder e;
    std::string bytes = e.finish();
    // Empty rclFrame: the bounds, 113 x 87 device pixels at 10 per mm.
    for (int i = 24; i < 40; ++i) bytes[static_cast<std::size_t>(i)] = 0;
    MetafileGraphic g;
    g.loadFromBytes(bytes);
    EXPECT_EQ(g.width(), 43);
    EXPECT_EQ(g.height(), 33);
}

TEST(MetafileDraw, FillsTargetOnePixelInside) {
    for (const auto& [name, bytes] :
         {std::pair{"emf", fullRedEmf()}, std::pair{"wmf", fullRedWmf()}}) {
        SCOPED_TRACE(name);
        const QImage img = render(bytes);
        // Every pixel but the last column and row is red.
        EXPECT_EQ(countPixels(img, QRect(0, 0, 226, 174), [](QRgb c) { return near(c, kRed, 0); }),
                  226 * 174);
        EXPECT_EQ(countPixels(img, QRect(226, 0, 1, 175), isWhite), 175);
        EXPECT_EQ(countPixels(img, QRect(0, 174, 227, 1), isWhite), 227);
    }
}

TEST(MetafileDraw, StaysInsideAnOffsetTarget) {
    const QRect target(30, 20, 100, 60);
    const QImage img = render(fullRedEmf(), 200, 120, target);
    EXPECT_EQ(countPixels(img, QRect(30, 20, 99, 59), [](QRgb c) { return near(c, kRed, 0); }),
              99 * 59);
    int outside = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (!QRect(30, 20, 99, 59).contains(x, y) && !isWhite(img.pixel(x, y))) ++outside;
    EXPECT_EQ(outside, 0);

    // The same through a painter that already carries a translation.
    graphics::MetafileGraphic g;
    g.loadFromBytes(fullRedEmf());
    QImage moved(200, 120, QImage::Format_RGB32);
    moved.fill(Qt::white);
    QPainter p(&moved);
    p.translate(30, 20);
    g.draw(p, QRect(0, 0, 100, 60));
    p.end();
    EXPECT_EQ(moved, img);
}

TEST(MetafileDraw, FiguresBeyondThePictureAreClipped) {
    EmfBuilder e;
    e.rec(37, {0x80000004});              // BLACK_BRUSH
    e.rec(43, {-500, -500, 5000, 5000});  // far larger than the frame
    const QRect target(50, 40, 60, 50);
    const QImage img = render(e.finish(), 200, 150, target);
    EXPECT_EQ(countPixels(img, img.rect(), isDark), 59 * 49);
    EXPECT_TRUE(isWhite(img.pixel(49, 39)));
    EXPECT_TRUE(isWhite(img.pixel(109, 89)));
}

TEST(MetafileDraw, EmptyOrTinyTargetDrawsNothing) {
    MetafileGraphic g;
    g.loadFromBytes(fullRedEmf());
    QImage img(20, 20, QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    g.draw(p, QRect(0, 0, 1, 1));
    g.draw(p, QRect(5, 5, 0, 10));
    p.end();
    EXPECT_EQ(countPixels(img, img.rect(), isWhite), 400);
}

// ---- pictures written by LibreOffice from samples/metafile_*.svg ----------

class MetafileFixture : public ::testing::TestWithParam<const char*> {};

TEST_P(MetafileFixture, ShapesLandWhereTheDrawingHasThem) {
    const std::string bytes = readSample(std::string("metafile_shapes.") + GetParam());
    ASSERT_FALSE(bytes.empty());
    MetafileGraphic g;
    g.loadFromBytes(bytes);
    EXPECT_NEAR(g.width(), 187, 1);
    EXPECT_NEAR(g.height(), 137, 1);
    const QImage img = render(bytes);
    // The drawing (200 x 150 units of one pixel at 96 dpi) has a red
    // rectangle (10,10)-(90,70), a blue circle at (150,40) of radius 30, a
    // green polyline through (60,90) and "Ab" at (120,135). LibreOffice crops
    // the picture to what is drawn: the frame starts 6.65 units into the
    // drawing (its white background begins at -1.76 mm) and is 186.7 x 136.6
    // units, which land on the inner 226 x 174 pixels.
    auto map = [](double x, double y) {
        return QPoint(int((x - 6.65) * 226 / 186.7), int((y - 6.65) * 174 / 136.6));
    };
    auto at = [&](double x, double y) { return img.pixel(map(x, y)); };
    EXPECT_TRUE(near(at(50, 40), kRed, 30));
    EXPECT_TRUE(near(at(12, 68), kRed, 30));
    EXPECT_TRUE(isWhite(at(93, 40)));
    EXPECT_TRUE(near(at(150, 40), kBlue, 30));
    EXPECT_TRUE(near(at(150, 68), kBlue, 30));
    EXPECT_TRUE(isWhite(at(150, 75)));
    EXPECT_TRUE(isWhite(at(100, 40)));
    EXPECT_GT(countPixels(img, QRect(map(57, 88), map(63, 95)),
                          [](QRgb c) { return qGreen(c) > 100 && qRed(c) < 80 && qBlue(c) < 80; }),
              4);
    EXPECT_TRUE(isWhite(at(60, 80)));
    const int textInk = countPixels(img, QRect(map(118, 112), map(160, 138)), isDark);
    EXPECT_GT(textInk, 60);
    EXPECT_EQ(countPixels(img, QRect(map(118, 80), map(160, 105)), isDark), 0);
    // Nothing in the last column and row.
    EXPECT_EQ(countPixels(img, QRect(226, 0, 1, 175), isWhite), 175);
    EXPECT_EQ(countPixels(img, QRect(0, 174, 227, 1), isWhite), 227);
}

TEST_P(MetafileFixture, EmbeddedBitmapKeepsItsColours) {
    const std::string bytes = readSample(std::string("metafile_image.") + GetParam());
    ASSERT_FALSE(bytes.empty());
    const QImage img = render(bytes);
    // A 2 x 2 quadrant image (red, lime / blue, yellow) stretched over
    // (20,15)-(180,135) of the 200 x 150 drawing, cropped as above.
    auto at = [&](double x, double y) {
        return img.pixel(int((x - 6.65) * 226 / 186.7), int((y - 6.65) * 174 / 136.6));
    };
    EXPECT_TRUE(near(at(60, 45), QColor(255, 0, 0), 40));
    EXPECT_TRUE(near(at(140, 45), QColor(0, 255, 0), 40));
    EXPECT_TRUE(near(at(60, 105), QColor(0, 0, 255), 40));
    EXPECT_TRUE(near(at(140, 105), QColor(255, 255, 0), 40));
    EXPECT_TRUE(isWhite(at(15, 75)));
    EXPECT_TRUE(isWhite(at(100, 140)));
}

INSTANTIATE_TEST_SUITE_P(LibreOffice, MetafileFixture, ::testing::Values("emf", "wmf"));

TEST(MetafileLoad, PlainWmfNeedsThePlaceableHeader) {
    // LibreOffice writes placeable files; without the 22-byte header the same
    // records are refused, and a new header with the same box plays them alike.
    const std::string placeable = readSample("metafile_shapes.wmf");
    ASSERT_GT(placeable.size(), 40u);
    const std::string plain = placeable.substr(22);
    expectInvalid(plain);
    auto word = [&](std::size_t at) {
        return static_cast<std::int16_t>(static_cast<unsigned char>(placeable[at]) |
                                         (static_cast<unsigned char>(placeable[at + 1]) << 8));
    };
    const std::string rewrapped =
        makePlaceable(plain, word(6), word(8), word(10), word(12), word(14));
    EXPECT_EQ(render(rewrapped), render(placeable));
}
