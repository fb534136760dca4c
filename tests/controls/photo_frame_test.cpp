// The photo frame as the panel uses it: names as a promotion row may hold
// them, what the frame shows afterwards (its grabbed pixels), and what is
// reported.
#include "controls/photo_frame.hpp"
#include "graphics/decode_reuse.hpp"
#include "graphics/jpeg_graphic.hpp"
#include "support/failure_recorder.hpp"
#include "support/files.hpp"
#include "support/jpeg_writer.hpp"
#include "support/pixels.hpp"

#include <QWidget>

#include <gtest/gtest.h>

#include <cstdio>

#include <jerror.h>
#include <jpeglib.h>

using namespace painel_test;

namespace {

constexpr int kWidth = 227;
constexpr int kHeight = 175;

enum class Shows { Previous, White, Quarters, Icon16, Bitmap };

QImage grabFrame(controls::PhotoFrame& frame) {
    return frame.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// Checks the frame's pixels for what it should show.
void expectShows(const QImage& shot, Shows shows, const std::string& what) {
    ASSERT_EQ(shot.size(), QSize(kWidth, kHeight)) << what;
    auto at = [&](int x, int y) { return shot.pixelColor(x, y); };
    auto everywhere = [&](QColor colour, int tolerance) {
        for (int y = 0; y < kHeight; y += 7)
            for (int x = 0; x < kWidth; x += 7)
                if (!near(at(x, y), colour, tolerance)) return false;
        return near(at(kWidth - 1, kHeight - 1), colour, tolerance);
    };
    switch (shows) {
    case Shows::Previous:
        EXPECT_TRUE(everywhere(QColor(0, 128, 0), 12)) << what << ": previous picture";
        break;
    case Shows::White: EXPECT_TRUE(everywhere(Qt::white, 0)) << what << ": white"; break;
    case Shows::Quarters:
        // Stretched over the whole frame, to its very corners.
        for (auto [x, y, colour] : {std::tuple{1, 1, QColor(Qt::red)},
                                    {kWidth - 2, 1, QColor(Qt::green)},
                                    {1, kHeight - 2, QColor(Qt::blue)},
                                    {kWidth - 2, kHeight - 2, QColor(Qt::yellow)},
                                    {56, 43, QColor(Qt::red)},
                                    {170, 43, QColor(Qt::green)},
                                    {56, 131, QColor(Qt::blue)},
                                    {170, 131, QColor(Qt::yellow)}})
            EXPECT_TRUE(near(at(x, y), colour, 30))
                << what << " at " << x << "," << y << ": " << at(x, y).name().toStdString();
        break;
    case Shows::Icon16:
        // Unscaled at the top-left: blue quarter, red rest, white beyond.
        EXPECT_EQ(at(3, 3), QColor(Qt::blue)) << what;
        EXPECT_EQ(at(7, 7), QColor(Qt::blue)) << what;
        EXPECT_EQ(at(8, 8), QColor(Qt::red)) << what;
        EXPECT_EQ(at(15, 15), QColor(Qt::red)) << what;
        EXPECT_EQ(at(16, 3), QColor(Qt::white)) << what;
        EXPECT_EQ(at(3, 16), QColor(Qt::white)) << what;
        EXPECT_EQ(at(100, 100), QColor(Qt::white)) << what;
        break;
    case Shows::Bitmap: {
        QImage source(QString::fromStdString(samplePath("bmp_ref_colour64.png")));
        for (int sy = 0; sy < source.height(); sy += 2)
            for (int sx = 0; sx < source.width(); sx += 3) {
                const int x = (2 * sx + 1) * kWidth / (2 * source.width());
                const int y = (2 * sy + 1) * kHeight / (2 * source.height());
                EXPECT_EQ(at(x, y), source.pixelColor(sx, sy)) << what << " at " << x << "," << y;
            }
        break;
    }
    }
}

class PhotoFrameTest : public ::testing::Test {
protected:
    void SetUp() override {
        frame.resize(kWidth, kHeight);
        frame.setJpegBytes(encodeJpeg(filled(345, 88, QColor(0, 128, 0))));
    }

    TempFolder folder;
    controls::PhotoFrame frame;
    FailureRecorder recorder;
};

TEST_F(PhotoFrameTest, StartsWithItsJpegStretchedOverTheWholeFrame) {
    expectShows(grabFrame(frame), Shows::Previous, "placeholder");
    EXPECT_TRUE(recorder.delivered().empty());
}

TEST_F(PhotoFrameTest, NamesAPromotionRowMayHold) {
    const std::string base = folder.path();
    writeFile(folder / "carne.JPG", encodeJpeg(quarters(400, 300)));
    writeFile(folder / "carne.jpeg", encodeJpeg(quarters(400, 300)));
    writeFile(folder / "carne.gif", "GIF89a");
    writeFile(folder / "carne.GIF", "GIF89a");
    writeFile(folder / "texto.jpg", "Promocao da semana\r\n");
    writeFile(folder / "foto.bmp", encodeJpeg(quarters(40, 30)));
    writeFile(folder / "vazio.bmp", "");
    writeFile(folder / "quadro.bmp", readSample("bmp_24bpp.bmp"));
    writeFile(folder / "icone.ico", readSample("ico_16x16.ico"));
    writeFile(folder / "tipo2.ico", std::string("\0\0\2\0\0\0", 6));
    writeFile(folder / "lixo.emf", "not a metafile at all, just some text");
    writeFile(folder / "lixo.wmf", std::string(64, '\0'));
    writeFile(folder / "existe", readSample("bmp_24bpp.bmp"));
    std::filesystem::create_directory(folder / "fotos");
    writeFile(folder / "fotos" / "carne.jpg", encodeJpeg(quarters(400, 300)));
    WorkingDirectory cwd(folder.path());

    struct Case {
        std::string name;
        std::string failure;
        Shows shows;
    } cases[] = {
        {"", "", Shows::Previous},
        {"carne.JPG", "", Shows::Quarters},
        {"carne.jpeg", "", Shows::Quarters},
        {base + "/carne.JPG", "", Shows::Quarters},
        {"fotos/carne.jpg", "", Shows::Quarters},
        {"carne.gif", "EInvalidGraphic: Unknown picture file extension (.gif)", Shows::Previous},
        {"carne.GIF", "EInvalidGraphic: Unknown picture file extension (.GIF)", Shows::Previous},
        {"carne.jpg   ", "EInvalidGraphic: Unknown picture file extension (.jpg   )",
         Shows::Previous},
        {"existe", "", Shows::White},
        {"nao_existe", "", Shows::White},
        {"nao_existe.", "", Shows::White},
        {"C:\\fotos.novas\\carne", "", Shows::White},
        {"fotos.novas/carne", "", Shows::White},
        {"fotos/sumiu.jpg",
         "EFOpenError: Cannot open file \"" + base +
             "/fotos/sumiu.jpg\". No such file or directory",
         Shows::Previous},
        {"texto.jpg", "EJPEG: JPEG error #" + std::to_string(JERR_NO_SOI), Shows::Previous},
        {"foto.bmp", "EInvalidGraphic: Bitmap image is not valid", Shows::Previous},
        {"vazio.bmp", "", Shows::White},
        {"quadro.bmp", "", Shows::Bitmap},
        {"icone.ico", "", Shows::Icon16},
        {"tipo2.ico", "EInvalidGraphic: Icon image is not valid", Shows::Previous},
        {"lixo.emf", "EInvalidGraphic: Metafile is not valid", Shows::Previous},
        {"lixo.wmf", "EInvalidGraphic: Metafile is not valid", Shows::Previous},
        {"fotos", "", Shows::White},
        {"fotos.jpg",
         "EFOpenError: Cannot open file \"" + base + "/fotos.jpg\". No such file or directory",
         Shows::Previous},
    };
    for (const auto& c : cases) {
        frame.setJpegBytes(encodeJpeg(filled(345, 88, QColor(0, 128, 0))));
        EXPECT_EQ(failureOf([&] { frame.loadPhoto(c.name); }), c.failure) << "\"" << c.name << "\"";
        expectShows(grabFrame(frame), c.shows, "\"" + c.name + "\"");
        EXPECT_TRUE(recorder.delivered().empty())
            << "\"" << c.name << "\": nothing reported by painting";
    }
}

TEST_F(PhotoFrameTest, LargePhotoIsSqueezedIntoTheFrameFromAScaledDecoding) {
    writeFile(folder / "grande.jpg", encodeJpeg(quarters(2000, 1500)));
    frame.loadFromFile((folder / "grande.jpg").string());
    expectShows(grabFrame(frame), Shows::Quarters, "2000 x 1500");
    const auto* jpeg = dynamic_cast<const graphics::JpegGraphic*>(frame.picture());
    ASSERT_NE(jpeg, nullptr);
    EXPECT_EQ(jpeg->width(), 2000);
    EXPECT_EQ(jpeg->decodedSize(), QSize(250, 188));
}

TEST_F(PhotoFrameTest, FileIsReadAtEveryLoadAndDecodedOnlyWhenItChanged) {
    const auto name = (folder / "foto.jpg").string();
    const std::string red = encodeJpeg(filled(300, 200, Qt::red));
    const std::string blue = encodeJpeg(filled(300, 200, Qt::blue));
    writeFile(name, red);
    const auto before = graphics::decodeCounters().jpeg.load();
    for (int tick = 0; tick < 4; ++tick) {
        frame.loadFromFile(name);
        EXPECT_TRUE(near(grabFrame(frame).pixelColor(100, 100), Qt::red, 8)) << tick;
    }
    EXPECT_EQ(graphics::decodeCounters().jpeg.load() - before, 1u);
    writeFile(name, blue);
    frame.loadFromFile(name);
    EXPECT_TRUE(near(grabFrame(frame).pixelColor(100, 100), Qt::blue, 8));
    EXPECT_EQ(graphics::decodeCounters().jpeg.load() - before, 2u);
    std::filesystem::remove(name);
    for (int tick = 0; tick < 2; ++tick) {
        EXPECT_EQ(failureOf([&] { frame.loadFromFile(name); }),
                  "EFOpenError: Cannot open file \"" + name + "\". No such file or directory")
            << tick;
        EXPECT_TRUE(near(grabFrame(frame).pixelColor(100, 100), Qt::blue, 8)) << tick;
    }
    writeFile(name, "not a jpeg");
    for (int tick = 0; tick < 2; ++tick)
        EXPECT_EQ(failureOf([&] { frame.loadFromFile(name); }),
                  "EJPEG: JPEG error #" + std::to_string(JERR_NO_SOI));
}

TEST_F(PhotoFrameTest, BitmapDecodingIsReusedForIdenticalBytes) {
    const auto name = (folder / "quadro.bmp").string();
    writeFile(name, readSample("bmp_24bpp.bmp"));
    const auto before = graphics::decodeCounters().bitmap.load();
    for (int tick = 0; tick < 3; ++tick) frame.loadFromFile(name);
    expectShows(grabFrame(frame), Shows::Bitmap, "reused bitmap");
    EXPECT_EQ(graphics::decodeCounters().bitmap.load() - before, 1u);
}

TEST_F(PhotoFrameTest, JpegFailingToDecodeIsReportedOncePerLoadAndLeavesTheFrameWhite) {
    const auto name = (folder / "quebrada.jpg").string();
    writeFile(name, withoutSegments(encodeJpeg(quarters(300, 200)), 0xDB));
    const std::string expected = "EJPEG: JPEG error #" + std::to_string(JERR_NO_QUANT_TABLE);
    ASSERT_EQ(failureOf([&] { frame.loadFromFile(name); }), "");
    expectShows(grabFrame(frame), Shows::White, "first paint");
    EXPECT_EQ(recorder.delivered(), std::vector<std::string>{expected});
    expectShows(grabFrame(frame), Shows::White, "second paint");
    expectShows(grabFrame(frame), Shows::White, "third paint");
    EXPECT_EQ(recorder.delivered().size(), 1u);
    frame.loadFromFile(name);
    expectShows(grabFrame(frame), Shows::White, "after the next load");
    EXPECT_EQ(recorder.delivered(), (std::vector<std::string>{expected, expected}));
}

TEST_F(PhotoFrameTest, AfterTheReportedFailureRepaintsShowWhatWasDecoded) {
    std::string stream = encodeJpeg(quarters(400, 300));
    stream.insert(stream.size() - 2, "\xFF\xD8");  // a stray start marker after the scan
    const auto name = (folder / "meia.jpg").string();
    writeFile(name, stream);
    const std::string expected = "EJPEG: JPEG error #" + std::to_string(JERR_SOI_DUPLICATE);
    frame.loadFromFile(name);
    expectShows(grabFrame(frame), Shows::White, "failing paint");
    EXPECT_EQ(recorder.delivered(), std::vector<std::string>{expected});
    expectShows(grabFrame(frame), Shows::Quarters, "repaint");
    EXPECT_EQ(recorder.delivered().size(), 1u);
    frame.loadFromFile(name);
    expectShows(grabFrame(frame), Shows::White, "paint after the next load");
    EXPECT_EQ(recorder.delivered(), (std::vector<std::string>{expected, expected}));
}

TEST_F(PhotoFrameTest, MetafilesOfBothExtensionsArePlayedIntoTheFrame) {
    for (const char* fixture : {"metafile_shapes.emf", "metafile_shapes.wmf"}) {
        if (!std::filesystem::exists(samplePath(fixture)))
            GTEST_SKIP() << "no metafile fixture " << fixture;
        // The content decides which player runs, not the extension.
        for (const char* name : {"desenho.EMF", "desenho.wmf"}) {
            writeFile(folder / name, readSample(fixture));
            frame.setJpegBytes(encodeJpeg(filled(345, 88, QColor(0, 128, 0))));
            EXPECT_EQ(failureOf([&] { frame.loadFromFile((folder / name).string()); }), "")
                << fixture << " as " << name;
            const QImage shot = grabFrame(frame);
            int white = 0, previous = 0;
            for (int y = 0; y < kHeight; ++y)
                for (int x = 0; x < kWidth; ++x) {
                    white += shot.pixelColor(x, y) == QColor(Qt::white);
                    previous += near(shot.pixelColor(x, y), QColor(0, 128, 0), 12);
                }
            EXPECT_GT(white, 0) << fixture << ": cleared to white first";
            EXPECT_LT(white, kWidth * kHeight) << fixture << ": something drawn";
            EXPECT_LT(previous, kWidth * kHeight / 2)
                << fixture << ": the previous picture is gone";
            EXPECT_TRUE(recorder.delivered().empty());
        }
    }
}

TEST_F(PhotoFrameTest, FrameIsARealChildWindowWithoutBorder) {
    QWidget panel;
    panel.resize(800, 600);
    auto* child = new controls::PhotoFrame(&panel);
    child->setGeometry(46, 177, kWidth, kHeight);
    child->setJpegBytes(encodeJpeg(filled(345, 88, QColor(0, 128, 0))));
    EXPECT_EQ(child->parentWidget(), &panel);
    EXPECT_EQ(child->geometry(), QRect(46, 177, kWidth, kHeight));
    // The picture reaches every edge: no border, no frame lines.
    expectShows(grabFrame(*child), Shows::Previous, "child");
    EXPECT_EQ(child->focusPolicy(), Qt::NoFocus);
}

}  // namespace
