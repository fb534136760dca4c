// The JPEG kind: header errors at load, decoding errors at the first draw,
// warnings ignored, colour kept as it is, and the scale decoded at.
#include "graphics/jpeg_graphic.hpp"
#include "support/failure_recorder.hpp"
#include "support/files.hpp"
#include "support/jpeg_writer.hpp"
#include "support/pixels.hpp"

#include <QPainter>

#include <gtest/gtest.h>

#include <cstdio>

#include <jerror.h>
#include <jpeglib.h>

using namespace painel_test;

namespace {

// The failure text expected for a libjpeg error code: the code's number after a fixed prefix, so
// each case can name the decoder's own constant.
std::string jpegError(int code) { return "EJPEG: JPEG error #" + std::to_string(code); }

// Fills a white canvas of the given size and draws the graphic over all of it, keeping whatever
// failure the draw raised. The tests treat an empty string as a draw that succeeded. The painter
// is ended before the canvas is returned, so everything painted is in the returned image.
QImage drawn(graphics::Graphic& jpeg, QSize size, std::string* failure = nullptr) {
    QImage canvas = filled(size.width(), size.height(), Qt::white);
    QPainter painter(&canvas);
    const std::string f = failureOf([&] { jpeg.draw(painter, canvas.rect()); });
    painter.end();
    if (failure) *failure = f;
    return canvas;
}

// Each input must be refused by loadFromBytes with the decoder's own code. The first two bytes of
// a good file hold only the start-of-image marker, so no image follows. Dropping the 0xC0 segments
// removes the frame header, so the scan has no frame.
TEST(JpegHeader, RefusedAtLoadWithTheDecodersNumber) {
    const std::string good = encodeJpeg(filled(16, 16, Qt::red));
    struct Case {
        const char* what;
        std::string bytes;
        int code;
    } cases[] = {
        {"a text", "Lorem ipsum dolor sit amet\n", JERR_NO_SOI},
        {"empty", "", JERR_NO_SOI},
        {"a bitmap", readSample("bmp_24bpp.bmp"), JERR_NO_SOI},
        {"start of image only", good.substr(0, 2), JERR_NO_IMAGE},
        {"no frame header", withoutSegments(good, 0xC0), JERR_SOS_NO_SOF},
    };
    // A fresh graphic for each case, so no state from an earlier refusal carries over.
    for (const auto& c : cases) {
        graphics::JpegGraphic jpeg;
        EXPECT_EQ(failureOf([&] { jpeg.loadFromBytes(c.bytes); }), jpegError(c.code)) << c.what;
    }
}

// The header alone gives the dimensions, the component count and the grayscale and progressive
// flags; no pixels are decoded.
TEST(JpegHeader, TellsSizeColourAndProgression) {
    const auto colour = graphics::readJpegHeader(encodeJpeg(quarters(40, 30)));
    EXPECT_EQ(colour.width, 40);
    EXPECT_EQ(colour.height, 30);
    EXPECT_FALSE(colour.grayscale);
    EXPECT_FALSE(colour.progressive);
    const auto gray = graphics::readJpegHeader(
        encodeJpeg(quarters(40, 30), {.progressive = true, .grayscale = true}));
    EXPECT_TRUE(gray.grayscale);
    EXPECT_TRUE(gray.progressive);
    EXPECT_EQ(gray.components, 1);
}

TEST(JpegGraphic, DecodingErrorIsThrownByTheFirstDrawOnlyAndLeavesNothingDrawn) {
    // Without its quantization tables the header still parses; decoding
    // cannot start.
    const std::string broken = withoutSegments(encodeJpeg(quarters(64, 48)), 0xDB);
    graphics::JpegGraphic jpeg;
    ASSERT_EQ(failureOf([&] { jpeg.loadFromBytes(broken); }), "");
    std::string failure;
    // Decoding is put off until the first draw, so the error comes here rather than at load. The
    // canvas stays white.
    EXPECT_EQ(drawn(jpeg, {50, 40}, &failure), filled(50, 40, Qt::white));
    EXPECT_EQ(failure, jpegError(JERR_NO_QUANT_TABLE));
    // The second draw neither decodes again nor reports the error again, and it still draws
    // nothing.
    EXPECT_EQ(drawn(jpeg, {50, 40}, &failure), filled(50, 40, Qt::white));
    EXPECT_EQ(failure, "");
    // A new load of the same bytes fails again at its first draw.
    jpeg.loadFromBytes(broken);
    drawn(jpeg, {50, 40}, &failure);
    EXPECT_EQ(failure, jpegError(JERR_NO_QUANT_TABLE));
}

TEST(JpegGraphic, LaterDrawsShowWhatWasDecodedBeforeTheError) {
    // A second start-of-image marker after the scan: every row is decoded
    // before the decoder meets it.
    std::string stream = encodeJpeg(quarters(64, 48));
    ASSERT_EQ(stream.substr(stream.size() - 2), "\xFF\xD9");
    // Inserting the marker just before the final end-of-image marker means every scan row is
    // decoded before the decoder meets the error.
    stream.insert(stream.size() - 2, "\xFF\xD8");
    graphics::JpegGraphic jpeg;
    ASSERT_EQ(failureOf([&] { jpeg.loadFromBytes(stream); }), "");
    std::string failure;
    // The draw that meets the error paints nothing, even though every row was already decoded.
    // Only later draws show those rows.
    EXPECT_EQ(drawn(jpeg, {64, 48}, &failure), filled(64, 48, Qt::white));
    EXPECT_EQ(failure, jpegError(JERR_SOI_DUPLICATE));
    const QImage later = drawn(jpeg, {64, 48}, &failure);
    EXPECT_EQ(failure, "");
    EXPECT_TRUE(near(later.pixelColor(10, 10), Qt::red, 24));
    EXPECT_TRUE(near(later.pixelColor(50, 40), Qt::yellow, 24));
}

TEST(JpegGraphic, TruncatedStreamIsOnlyAWarning) {
    const std::string whole = encodeJpeg(quarters(64, 64), {.quality = 100});
    // Cut in the middle of the scan data: the top rows are all there.
    const std::size_t scan = whole.find("\xFF\xDA");
    ASSERT_NE(scan, std::string::npos);
    // Keeps the headers and half of the bytes from the scan marker on. For example, a 1000-byte
    // file whose scan starts at 200 keeps 200 + 800 / 2 = 600 bytes.
    const std::string cut = whole.substr(0, scan + (whole.size() - scan) / 2);
    graphics::JpegGraphic jpeg;
    ASSERT_EQ(failureOf([&] { jpeg.loadFromBytes(cut); }), "");
    std::string failure;
    const QImage canvas = drawn(jpeg, {64, 64}, &failure);
    EXPECT_EQ(failure, "");
    EXPECT_TRUE(near(canvas.pixelColor(10, 10), Qt::red, 24));
    EXPECT_TRUE(near(canvas.pixelColor(50, 10), Qt::green, 24));
}

// A single flat colour, so any difference between channels can only come from the colour handling.
TEST(JpegGraphic, GrayscaleStaysGrayAndColourStaysColour) {
    QImage shades(32, 32, QImage::Format_RGB32);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) shades.setPixel(x, y, qRgb(200, 120, 40));
    graphics::JpegGraphic gray;
    gray.loadFromBytes(encodeJpeg(shades, {.grayscale = true}));
    const QImage g = drawn(gray, {32, 32});
    for (QPoint p : {QPoint(3, 3), QPoint(16, 16), QPoint(30, 30)}) {
        const QColor c = g.pixelColor(p);
        EXPECT_EQ(c.red(), c.green());
        EXPECT_EQ(c.green(), c.blue());
    }
    graphics::JpegGraphic colour;
    colour.loadFromBytes(encodeJpeg(shades));
    EXPECT_TRUE(near(drawn(colour, {32, 32}).pixelColor(16, 16), QColor(200, 120, 40), 8));
}

TEST(JpegGraphic, AdobeCmykIsShownInItsColours) {
    graphics::JpegGraphic jpeg;
    jpeg.loadFromBytes(readSample("jpeg_cmyk.jpg"));
    const QImage canvas = drawn(jpeg, {40, 30});
    // CMYK decoding is lossy and goes through a conversion, so the tolerance is wider than in the
    // other tests.
    EXPECT_TRUE(near(canvas.pixelColor(5, 15), Qt::red, 40))
        << canvas.pixelColor(5, 15).name().toStdString();
    EXPECT_TRUE(near(canvas.pixelColor(35, 15), Qt::blue, 40))
        << canvas.pixelColor(35, 15).name().toStdString();
}

TEST(JpegScale, SmallestScaleStillCoveringTheTarget) {
    const QSize frame(227, 175);
    struct Case {
        int width, height, denominator;
    } cases[] = {
        {4000, 3000, 8}, {2000, 1500, 8}, {1816, 1400, 8}, {1808, 1400, 4}, {1600, 1200, 4},
        {908, 700, 4},   {900, 700, 2},   {454, 350, 2},   {452, 350, 1},   {454, 348, 1},
        {345, 88, 1},    {227, 175, 1},   {100, 100, 1},   {3000, 175, 1},  {227, 4000, 1},
    };
    // The expected denominator is the largest of 8, 4 or 2 whose scaled size still reaches 227 x
    // 175. For example, 1816 x 1400 / 8 = 227 x 175 gives 8, while 1808 / 8 = 226 falls short, so
    // 4. With 3000 x 175 the height allows no reduction, so 1.
    for (const auto& c : cases)
        EXPECT_EQ(graphics::jpegScaleDenominator(c.width, c.height, frame), c.denominator)
            << c.width << "x" << c.height;
}

TEST(JpegGraphic, DecodesAtTheChosenScaleAndShowsTheWholePicture) {
    graphics::JpegGraphic jpeg;
    jpeg.loadFromBytes(encodeJpeg(quarters(1600, 1200)));
    // Nothing is decoded until the first draw, so the decoded size is still empty.
    EXPECT_EQ(jpeg.decodedSize(), QSize());
    const QImage canvas = drawn(jpeg, {227, 175});
    // 1600 / 4 = 400 still covers 227, while 1600 / 8 = 200 would not, so the picture is decoded
    // at a quarter.
    EXPECT_EQ(jpeg.decodedSize(), QSize(400, 300));
    EXPECT_TRUE(near(canvas.pixelColor(0, 0), Qt::red, 24));
    EXPECT_TRUE(near(canvas.pixelColor(226, 0), Qt::green, 24));
    EXPECT_TRUE(near(canvas.pixelColor(0, 174), Qt::blue, 24));
    EXPECT_TRUE(near(canvas.pixelColor(226, 174), Qt::yellow, 24));
    // A larger target later gets a finer decoding, not a blurred one.
    drawn(jpeg, {800, 600});
    // 1600 / 2 = 800 and 1200 / 2 = 600 exactly cover the larger target, so this draw decodes at
    // half.
    EXPECT_EQ(jpeg.decodedSize(), QSize(800, 600));
}

TEST(JpegGraphic, AFailedDecodingIsReportedOnceAndNotDecodedAgain) {
    const std::string broken = withoutSegments(encodeJpeg(quarters(64, 48)), 0xDB);
    // The counter is shared by the whole test process, so only its growth during this test is
    // checked.
    const auto before = graphics::decodeCounters().jpeg.load();
    graphics::JpegGraphic loaded;
    loaded.loadFromBytes(broken);
    std::string failure;
    drawn(loaded, {32, 24}, &failure);
    EXPECT_EQ(failure, jpegError(JERR_NO_QUANT_TABLE));
    for (int i = 0; i < 2; ++i) {
        drawn(loaded, {32, 24}, &failure);
        EXPECT_EQ(failure, "") << "draw " << i + 2;
    }
    EXPECT_EQ(graphics::decodeCounters().jpeg.load() - before, 1u);
}

}  // namespace
