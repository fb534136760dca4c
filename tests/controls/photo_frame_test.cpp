// The photo frame as the panel uses it: names as a promotion row may hold
// them, what the frame shows afterwards (its grabbed pixels), and what is
// reported.
#include "controls/photo_frame.hpp"
#include "graphics/decode_reuse.hpp"
#include "support/event_loop.hpp"
#include "support/failure_recorder.hpp"
#include "support/files.hpp"
#include "support/jpeg_writer.hpp"
#include "support/picture_bytes.hpp"
#include "support/pixels.hpp"

#include <QCoreApplication>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstdio>
#include <ctime>

#include <fcntl.h>
#include <sys/stat.h>

#include <jerror.h>
#include <jpeglib.h>

using namespace painel_test;

namespace {

// Frame size used by every test; expectShows asserts a grab of exactly 227 x 175 before checking
// any pixel.
constexpr int kWidth = 227;
constexpr int kHeight = 175;

// What a grab is checked for. Previous is the green 345 x 88 placeholder that SetUp loads, left as
// it was. White is a cleared frame. Quarters is a four-colour picture stretched over the frame.
// Icon16 is a 16 x 16 icon drawn unscaled. Bitmap is the sample bitmap stretched over the frame.
enum class Shows { Previous, White, Quarters, Icon16, Bitmap };

// A photo path given to the frame, the failure it raises ("" for none) and
// what the frame shows then.
struct PathCase {
    // Passed to showPhoto as given, relative names included, so it is resolved against the working
    // directory each test sets.
    std::string name;
    // The text expected from the second tick; expectReportedOverTwoTicks decides from its prefix
    // whether the first tick reports it too.
    std::string failure;
    Shows shows;
};

// Converting to RGB32 gives every grab the same pixel format, so pixelColor comparisons do not
// depend on the format the pixmap comes back in.
QImage grabFrame(controls::PhotoFrame& frame) {
    return frame.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// Checks the frame's pixels for what it should show.
void expectShows(const QImage& shot, Shows shows, const std::string& what) {
    // ASSERT returns from this helper only, so a wrong size skips the pixel checks instead of
    // reading outside the image.
    ASSERT_EQ(shot.size(), QSize(kWidth, kHeight)) << what;
    // The frame's pixel as a QColor, which near and operator== can take directly.
    auto at = [&](int x, int y) { return shot.pixelColor(x, y); };
    // Samples every seventh pixel in each direction. At 227 x 175 that visits x = 0, 7, …, 224 and
    // y = 0, 7, …, 168.
    auto everywhere = [&](QColor colour, int tolerance) {
        for (int y = 0; y < kHeight; y += 7)
            for (int x = 0; x < kWidth; x += 7)
                if (!near(at(x, y), colour, tolerance)) return false;
        // The stride never reaches x = 226 or y = 174, so the bottom-right pixel is checked
        // separately. This is what proves the picture reaches the far corner.
        return near(at(kWidth - 1, kHeight - 1), colour, tolerance);
    };
    switch (shows) {
    case Shows::Previous:
        // A tolerance of 12 allows for JPEG drifting the placeholder's green slightly when it is
        // encoded and decoded again.
        EXPECT_TRUE(everywhere(QColor(0, 128, 0), 12)) << what << ": previous picture";
        break;
    // Tolerance 0: a cleared frame must be exactly white, not a faded picture.
    case Shows::White: EXPECT_TRUE(everywhere(Qt::white, 0)) << what << ": white"; break;
    // Points near 1 and at width − 2 prove the stretch reaches every edge. The points 56/170 and
    // 43/131 sit at about a quarter and three quarters of 227 and 175 (56.75, 170.25, 43.75,
    // 131.25), in the middle of each coloured quarter.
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
    // Exact colours with no tolerance, since an unscaled icon is not resampled. Pixels 7/8 and
    // 15/16 straddle the quarter's edge and the icon's edge.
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
        // The PNG sample is the reference the stretched bitmap is compared with, pixel for pixel.
        QImage source(QString::fromStdString(samplePath("bmp_ref_colour64.png")));
        // Sampling every second row and third column keeps the loop short while still crossing the
        // whole source.
        for (int sy = 0; sy < source.height(); sy += 2)
            for (int sx = 0; sx < source.width(); sx += 3) {
                // Maps the centre of source pixel sx to the frame. For a source 64 wide, sx = 0
                // gives 227 / 128 = 1 and sx = 63 gives 127 · 227 / 128 = 225. Nearest-neighbour
                // stretching gives that exact colour, so the comparison uses EXPECT_EQ with no
                // tolerance.
                const int x = (2 * sx + 1) * kWidth / (2 * source.width());
                const int y = (2 * sy + 1) * kHeight / (2 * source.height());
                EXPECT_EQ(at(x, y), source.pixelColor(sx, sy)) << what << " at " << x << "," << y;
            }
        break;
    }
    }
}

// The outcome of showPhoto once the worker is done: "" when shown, the
// failure otherwise, and whether it had to wait for the worker.
struct Shown {
    // Empty when the photo was shown. Otherwise it is what showPhoto raised at once, or what the
    // worker's settle callback passed.
    std::string failure;
    // True only when showPhoto left the photo pending, so the result came from the worker and not
    // from the call itself.
    bool waited = false;
};

// Gives one showPhoto call, which the tests name a tick, and its whole outcome, whether settled at
// once or later by the worker.
Shown showAndWait(controls::PhotoFrame& frame, const std::string& name) {
    Shown out;
    // Failures raised synchronously, such as an unknown extension or an open error, are caught
    // here.
    out.failure = failureOf([&] { frame.showPhoto(name); });
    // Nothing pending means the call settled on its own; waited stays false, which the reuse tests
    // rely on.
    if (!frame.photoPending()) return out;
    out.waited = true;
    bool settled = false;
    // Registered after showPhoto, so it catches the settlement of this request. A worker failure
    // replaces the empty text from the call.
    frame.whenSettled([&](std::exception_ptr failure) {
        settled = true;
        if (failure) out.failure = describe(failure);
    });
    // Keeps the event loop turning until the callback has run; returning earlier would read the
    // frame before the worker's picture arrived.
    spinUntil([&] { return settled; });
    return out;
}

void waitForPreparation(controls::PhotoFrame& frame) {
    // Waits for preparePhoto's background work to finish, so decode counters are read after it is
    // done.
    spinUntil([&] { return !frame.photoPreparing(); });
}

// Shows name at two ticks in a row and checks what each reports: a name
// no kind claims and a file that cannot be opened fail at once, every
// time; content the kind refuses only at the second tick, when the file is
// still as it was. failure is what the second tick reports.
void expectReportedOverTwoTicks(controls::PhotoFrame& frame, const std::string& name,
                                const std::string& failure) {
    // The two kinds that fail at every tick are told apart by the prefix of the expected text. Any
    // other failure is a content refusal, which the first tick keeps quiet.
    const bool atOnce = failure.starts_with("EFOpenError") ||
                        failure.starts_with("EInvalidGraphic: Unknown picture file extension");
    // For example, "carne.gif" expects its "Unknown picture file extension" text at both ticks.
    // "texto.jpg" expects "" at the first tick and its JPEG error only at the second.
    EXPECT_EQ(showAndWait(frame, name).failure, atOnce ? failure : "")
        << "\"" << name << "\", first tick";
    // The second call sees the same file again, so a refusal kept from the first is now reported.
    EXPECT_EQ(showAndWait(frame, name).failure, failure) << "\"" << name << "\", second tick";
}

// Long unchanged, so that its stamp can be trusted.
void makeOld(const std::filesystem::path& file, std::time_t when = 1600000000) {
    // The same seconds for access and modification time, with zero nanoseconds, so the stamp is an
    // old one rather than the moment the file was written.
    const struct timespec times[2] = {{when, 0}, {when, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
}

class PhotoFrameTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Matches kWidth x kHeight, the size expectShows asserts on every grab.
        frame.resize(kWidth, kHeight);
        // A 345 x 88 placeholder of another shape than the frame; Shows::Previous expects it
        // stretched to every edge anyway.
        frame.setJpegBytes(encodeJpeg(filled(345, 88, QColor(0, 128, 0))));
    }

    // Declared before frame, so the frame is destroyed first and the folder's files are removed
    // only after it.
    TempFolder folder;
    controls::PhotoFrame frame;
    // Collects what the frame reports outside showPhoto's return, such as failures at paint. Tests
    // expect it empty unless paint-time decoding fails.
    FailureRecorder recorder;
};

TEST_F(PhotoFrameTest, StartsWithItsJpegStretchedOverTheWholeFrame) {
    expectShows(grabFrame(frame), Shows::Previous, "placeholder");
    EXPECT_TRUE(recorder.delivered().empty());
}

TEST_F(PhotoFrameTest, NamesAPromotionRowMayHold) {
    // Absolute names are built from this, including those in the expected open-error texts.
    const std::string base = folder.path();
    writeFile(folder / "carne.JPG", encodeJpeg(quarters(400, 300)));
    writeFile(folder / "carne.jpeg", encodeJpeg(quarters(400, 300)));
    writeFile(folder / "carne.gif", "GIF89a");
    writeFile(folder / "carne.GIF", "GIF89a");
    writeFile(folder / "texto.jpg", "Promocao da semana\r\n");
    // JPEG bytes under a .bmp name: the extension picks the bitmap reader, which refuses them.
    writeFile(folder / "foto.bmp", encodeJpeg(quarters(40, 30)));
    writeFile(folder / "vazio.bmp", "");
    writeFile(folder / "quadro.bmp", readSample("bmp_24bpp.bmp"));
    writeFile(folder / "icone.ico", readSample("ico_16x16.ico"));
    // A six-byte header too short and of another type to be a valid icon, expected to be refused.
    writeFile(folder / "tipo2.ico", std::string("\0\0\2\0\0\0", 6));
    writeFile(folder / "lixo.emf", "not a metafile at all, just some text");
    writeFile(folder / "lixo.wmf", std::string(64, '\0'));
    writeFile(folder / "existe", readSample("bmp_24bpp.bmp"));
    std::filesystem::create_directory(folder / "fotos");
    writeFile(folder / "fotos" / "carne.jpg", encodeJpeg(quarters(400, 300)));
    // Changes the working directory for the rest of the test, so the relative names in the cases
    // resolve inside the folder.
    WorkingDirectory cwd(folder.path());

    // Names without an extension, a trailing dot, a dot only in a folder name, an empty file and a
    // folder all show white with no failure. An extension followed by spaces is unknown. A missing
    // file with a known extension fails to open.
    const PathCase cases[] = {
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
        // Reloaded before each case, so Shows::Previous proves this case left the frame untouched
        // rather than an earlier one.
        frame.setJpegBytes(encodeJpeg(filled(345, 88, QColor(0, 128, 0))));
        expectReportedOverTwoTicks(frame, c.name, c.failure);
        expectShows(grabFrame(frame), c.shows, "\"" + c.name + "\"");
        // Everything here goes through showPhoto's outcome; painting must add no report.
        EXPECT_TRUE(recorder.delivered().empty())
            << "\"" << c.name << "\": nothing reported by painting";
    }
}

TEST_F(PhotoFrameTest, LargePhotoIsSqueezedIntoTheFrame) {
    // 2000 x 1500 is far larger than the frame; Quarters still expects all four colours reaching
    // the corners.
    writeFile(folder / "grande.jpg", encodeJpeg(quarters(2000, 1500)));
    EXPECT_EQ(showAndWait(frame, (folder / "grande.jpg").string()).failure, "");
    expectShows(grabFrame(frame), Shows::Quarters, "2000 x 1500");
}

TEST_F(PhotoFrameTest, FileIsReadAtEveryTickAndDecodedOnlyWhenItChanged) {
    const auto name = (folder / "foto.jpg").string();
    const std::string red = encodeJpeg(filled(300, 200, Qt::red));
    const std::string blue = encodeJpeg(filled(300, 200, Qt::blue));
    writeFile(name, red);
    (void)grabFrame(frame);  // the placeholder, decoded at its first paint
    // A process-wide counter, so only differences from this value are compared.
    const auto before = graphics::decodeCounters().jpeg.load();
    for (int tick = 0; tick < 4; ++tick) {
        EXPECT_EQ(showAndWait(frame, name).failure, "") << tick;
        EXPECT_TRUE(near(grabFrame(frame).pixelColor(100, 100), Qt::red, 8)) << tick;
    }
    // Four ticks over an unchanged file give one decode; the three after the first reuse it.
    EXPECT_EQ(graphics::decodeCounters().jpeg.load() - before, 1u);
    // The new content makes the file's stamp or size differ, so the file is decoded again: the
    // count goes to 2.
    writeFile(name, blue);
    EXPECT_EQ(showAndWait(frame, name).failure, "");
    EXPECT_TRUE(near(grabFrame(frame).pixelColor(100, 100), Qt::blue, 8));
    EXPECT_EQ(graphics::decodeCounters().jpeg.load() - before, 2u);
    std::filesystem::remove(name);
    // A missing file is reported at every tick, and the last decoded picture, blue, stays on show.
    for (int tick = 0; tick < 2; ++tick) {
        EXPECT_EQ(showAndWait(frame, name).failure,
                  "EFOpenError: Cannot open file \"" + name + "\". No such file or directory")
            << tick;
        EXPECT_TRUE(near(grabFrame(frame).pixelColor(100, 100), Qt::blue, 8)) << tick;
    }
    writeFile(name, "not a jpeg");
    expectReportedOverTwoTicks(frame, name, "EJPEG: JPEG error #" + std::to_string(JERR_NO_SOI));
    // The refusal is reported at each tick from the second on, not only once.
    EXPECT_EQ(showAndWait(frame, name).failure, "EJPEG: JPEG error #" + std::to_string(JERR_NO_SOI))
        << "and at every tick after";
}

// A shop's program rewriting the photo in place (cp new.jpg foto.jpg)
// truncates it first: a tick may find it empty or half written. That is
// read again at the next tick, not reported; a file that stays broken is.
TEST_F(PhotoFrameTest, APhotoCaughtHalfRewrittenIsReadAgainAtTheNextTick) {
    const auto name = (folder / "foto.jpg").string();
    const std::string red = encodeJpeg(filled(300, 200, Qt::red));
    const std::string blue = encodeJpeg(filled(300, 200, Qt::blue));
    // 0, 1 and 20 bytes give an empty file, a lone first byte and a header cut short, each a
    // different point in a rewrite.
    for (const std::size_t kept : {0, 1, 20}) {
        SCOPED_TRACE("truncated to " + std::to_string(kept) + " bytes");
        writeFile(name, red);
        // An old stamp, so the later truncating write gives the file a fresh one that does not
        // vouch for its content.
        makeOld(name);
        ASSERT_EQ(showAndWait(frame, name).failure, "");
        // Truncated, the new bytes only begun...
        writeFile(name, blue.substr(0, kept));
        // A freshly written file that fails is kept quiet at this tick, and red remains shown.
        EXPECT_EQ(showAndWait(frame, name).failure, "");
        EXPECT_TRUE(near(grabFrame(frame).pixelColor(100, 100), Qt::red, 8))
            << "the picture on show stays";
        // ...and written whole by the next tick.
        writeFile(name, blue);
        EXPECT_EQ(showAndWait(frame, name).failure, "");
        EXPECT_TRUE(near(grabFrame(frame).pixelColor(100, 100), Qt::blue, 8));
    }
    EXPECT_TRUE(recorder.delivered().empty());

    // Left truncated: the next tick finds the same file failing again.
    writeFile(name, std::string());
    // A different old time from the one set in the loop, so the stamp differs from every earlier
    // one and is old enough to be relied on.
    makeOld(name, 1600000200);
    // The first tick for this content reports nothing, as in expectReportedOverTwoTicks.
    EXPECT_EQ(showAndWait(frame, name).failure, "");
    const Shown again = showAndWait(frame, name);
    // The refusal is reused without the worker, since the old stamp shows the file has not
    // changed.
    EXPECT_FALSE(again.waited) << "an old stamp vouches for the refusal kept";
    EXPECT_EQ(again.failure, "EJPEG: JPEG error #" + std::to_string(JERR_NO_SOI));
    EXPECT_TRUE(near(grabFrame(frame).pixelColor(100, 100), Qt::blue, 8))
        << "the last good picture stays";
}

TEST_F(PhotoFrameTest, AFileUnchangedSinceTheLastTickIsOpenedButNotDecodedAgain) {
    const auto file = folder / "quadro.bmp";
    const auto name = file.string();
    // A 1 x 1, 24-bit bitmap whose single row is 3 bytes padded to 4.
    BmpLayout layout;
    layout.width = layout.height = 1;
    layout.bpp = 24;
    layout.bits = std::string("\x00\x00\xFF\x00", 4);  // red
    const std::string red = buildBmp(layout);
    // The same length as the red bits, so both files have the same size and only the modification
    // time can tell them apart.
    layout.bits = std::string("\xFF\x00\x00\x00", 4);  // blue, in as many bytes
    const std::string blue = buildBmp(layout);
    const auto decodedBefore = graphics::decodeCounters().bitmap.load();
    // Counted from this test's start, since the counter is shared by the process.
    auto decoded = [&] { return graphics::decodeCounters().bitmap.load() - decodedBefore; };
    auto shows = [&](QColor colour) {
        return near(grabFrame(frame).pixelColor(100, 100), colour, 0);
    };
    auto setModified = [&](long nanoseconds) {
        // Only the nanoseconds vary between calls; the seconds stay fixed and old.
        const struct timespec times[2] = {{1600000000, nanoseconds}, {1600000000, nanoseconds}};
        ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
    };

    writeFile(file, red);
    setModified(123456789);
    for (int tick = 0; tick < 3; ++tick) {
        EXPECT_EQ(showAndWait(frame, name).failure, "") << tick;
        EXPECT_TRUE(shows(Qt::red)) << tick;
    }
    // Three ticks and a single decode: the ticks after the first reuse it.
    EXPECT_EQ(decoded(), 1u);

    // Other bytes behind the same size and time are not seen...
    writeFile(file, blue);
    setModified(123456789);
    // Same size and time as before, so the new bytes are not read: red is still shown.
    EXPECT_EQ(showAndWait(frame, name).failure, "");
    EXPECT_TRUE(shows(Qt::red));
    // ...until the time moves, if only by a nanosecond.
    setModified(123456790);
    EXPECT_EQ(showAndWait(frame, name).failure, "");
    EXPECT_TRUE(shows(Qt::blue));
    EXPECT_EQ(decoded(), 2u);

    // An open failure shows at every tick, however unchanged the file.
    const int writer = holdWriteLock(name);
    // A negative value means the lock was not taken, and the checks below would be meaningless.
    ASSERT_GE(writer, 0);
    for (int tick = 0; tick < 2; ++tick)
        EXPECT_EQ(showAndWait(frame, name).failure, "EFOpenError: Cannot open file \"" + name +
                                                        "\". Resource temporarily unavailable")
            << tick;
    ::close(writer);
    // Once the descriptor is closed the file opens again, and the kept decoding shows blue with no
    // new decode.
    EXPECT_EQ(showAndWait(frame, name).failure, "");
    EXPECT_TRUE(shows(Qt::blue));

    // The same bytes written again just now: a time that recent does not
    // vouch for the content, so the file is read at every tick, and the
    // bytes, being the same, are not decoded again.
    writeFile(file, blue);
    // Each tick waits for the worker, since a recent time is not relied on.
    for (int tick = 0; tick < 2; ++tick) {
        const Shown shown = showAndWait(frame, name);
        EXPECT_EQ(shown.failure, "") << tick;
        EXPECT_TRUE(shown.waited) << tick << ": read on the worker";
        EXPECT_TRUE(shows(Qt::blue)) << tick;
    }
    // Still 2: the bytes matched the kept decoding, so reading them again did not decode them.
    EXPECT_EQ(decoded(), 2u);
}

TEST_F(PhotoFrameTest, BitmapDecodingIsReusedForIdenticalBytes) {
    const auto name = (folder / "quadro.bmp").string();
    writeFile(name, readSample("bmp_24bpp.bmp"));
    const auto before = graphics::decodeCounters().bitmap.load();
    for (int tick = 0; tick < 3; ++tick) {
        // Written again each time, with the same bytes.
        writeFile(name, readSample("bmp_24bpp.bmp"));
        EXPECT_EQ(showAndWait(frame, name).failure, "") << tick;
    }
    expectShows(grabFrame(frame), Shows::Bitmap, "reused bitmap");
    EXPECT_EQ(graphics::decodeCounters().bitmap.load() - before, 1u);
}

// The frame's own picture (the placeholder) is decoded when first painted.
TEST_F(PhotoFrameTest, JpegFailingToDecodeIsReportedOncePerLoadAndLeavesTheFrameWhite) {
    // Drops segments with marker 0xDB, which holds the quantization tables in JPEG, so decoding
    // fails with JERR_NO_QUANT_TABLE.
    const std::string bytes = withoutSegments(encodeJpeg(quarters(300, 200)), 0xDB);
    const std::string expected = "EJPEG: JPEG error #" + std::to_string(JERR_NO_QUANT_TABLE);
    // Loading does not decode, so nothing is raised here; the failure comes at the first paint.
    ASSERT_EQ(failureOf([&] { frame.setJpegBytes(bytes); }), "");
    expectShows(grabFrame(frame), Shows::White, "first paint");
    // Paint-time failures go to the recorder, exactly once for this load.
    EXPECT_EQ(recorder.delivered(), std::vector<std::string>{expected});
    expectShows(grabFrame(frame), Shows::White, "second paint");
    expectShows(grabFrame(frame), Shows::White, "third paint");
    // Repaints of the same load neither decode again nor report again.
    EXPECT_EQ(recorder.delivered().size(), 1u);
    frame.setJpegBytes(bytes);
    expectShows(grabFrame(frame), Shows::White, "after the next load");
    // Loading the same bytes anew resets this: its first paint reports once more.
    EXPECT_EQ(recorder.delivered(), (std::vector<std::string>{expected, expected}));
}

TEST_F(PhotoFrameTest, AfterTheReportedFailureRepaintsShowWhatWasDecoded) {
    std::string stream = encodeJpeg(quarters(400, 300));
    // Inserted before the final two bytes, the end marker, so the scan is already decoded when the
    // stray marker stops the decoder.
    stream.insert(stream.size() - 2, "\xFF\xD8");  // a stray start marker after the scan
    const std::string expected = "EJPEG: JPEG error #" + std::to_string(JERR_SOI_DUPLICATE);
    frame.setJpegBytes(stream);
    // The failing paint shows white even though the picture was decoded.
    expectShows(grabFrame(frame), Shows::White, "failing paint");
    EXPECT_EQ(recorder.delivered(), std::vector<std::string>{expected});
    // Later paints show the decoded pixels, without a second report.
    expectShows(grabFrame(frame), Shows::Quarters, "repaint");
    EXPECT_EQ(recorder.delivered().size(), 1u);
    frame.setJpegBytes(stream);
    expectShows(grabFrame(frame), Shows::White, "paint after the next load");
    EXPECT_EQ(recorder.delivered(), (std::vector<std::string>{expected, expected}));
}

TEST_F(PhotoFrameTest, MetafilesOfBothExtensionsArePlayedIntoTheFrame) {
    // Each fixture is written under both extensions and in both letter cases, so a name that does
    // not match the content must still play.
    for (const char* fixture : {"metafile_shapes.emf", "metafile_shapes.wmf"}) {
        // Committed with the tests: missing, it is a fault of the tree.
        ASSERT_TRUE(std::filesystem::exists(samplePath(fixture)))
            << "no metafile fixture " << fixture;
        // The content decides which player runs, not the extension.
        for (const char* name : {"desenho.EMF", "desenho.wmf"}) {
            writeFile(folder / name, readSample(fixture));
            // Reset each round, so a green count proves this round replaced the picture.
            frame.setJpegBytes(encodeJpeg(filled(345, 88, QColor(0, 128, 0))));
            EXPECT_EQ(showAndWait(frame, (folder / name).string()).failure, "")
                << fixture << " as " << name;
            const QImage shot = grabFrame(frame);
            // Counts across every pixel, since where a metafile draws is not fixed by the test.
            int white = 0, previous = 0;
            for (int y = 0; y < kHeight; ++y)
                for (int x = 0; x < kWidth; ++x) {
                    white += shot.pixelColor(x, y) == QColor(Qt::white);
                    previous += near(shot.pixelColor(x, y), QColor(0, 128, 0), 12);
                }
            EXPECT_GT(white, 0) << fixture << ": cleared to white first";
            EXPECT_LT(white, kWidth * kHeight) << fixture << ": something drawn";
            // Fewer than half the pixels near the placeholder's green shows the placeholder was
            // cleared, while allowing drawn shapes of similar colour.
            EXPECT_LT(previous, kWidth * kHeight / 2)
                << fixture << ": the previous picture is gone";
            EXPECT_TRUE(recorder.delivered().empty());
        }
    }
}

TEST_F(PhotoFrameTest, FrameIsARealChildWindowWithoutBorder) {
    QWidget panel;
    panel.resize(800, 600);
    // Owned by panel, which deletes it when panel goes out of scope.
    auto* child = new controls::PhotoFrame(&panel);
    // An offset inside the panel, to show the frame keeps the exact geometry set and its grab is
    // still 227 x 175.
    child->setGeometry(46, 177, kWidth, kHeight);
    child->setJpegBytes(encodeJpeg(filled(345, 88, QColor(0, 128, 0))));
    EXPECT_EQ(child->parentWidget(), &panel);
    EXPECT_EQ(child->geometry(), QRect(46, 177, kWidth, kHeight));
    // The picture reaches every edge: no border, no frame lines.
    expectShows(grabFrame(*child), Shows::Previous, "child");
    // A frame with no focus cannot take focus from the panel's other controls.
    EXPECT_EQ(child->focusPolicy(), Qt::NoFocus);
}

TEST_F(PhotoFrameTest, TheWorkersPhotosAreShownAndRefusedAsLoadedOnesAre) {
    writeFile(folder / "carne.jpg", encodeJpeg(quarters(400, 300)));
    writeFile(folder / "texto.jpg", "Promocao da semana\r\n");
    writeFile(folder / "foto.bmp", encodeJpeg(quarters(40, 30)));
    writeFile(folder / "quadro.bmp", readSample("bmp_24bpp.bmp"));
    writeFile(folder / "icone.ico", readSample("ico_16x16.ico"));
    writeFile(folder / "lixo.emf", "not a metafile at all, just some text");
    writeFile(folder / "quebrada.jpg", withoutSegments(encodeJpeg(quarters(300, 200)), 0xDB));
    // A progressive 6000 x 4001: a header only, refused before any decoding.
    std::string big = encodeJpeg(filled(16, 16, Qt::red), {.progressive = true});
    // The progressive start-of-frame marker; its segment holds the declared size.
    const std::size_t sof = big.find("\xFF\xC2");
    ASSERT_NE(sof, std::string::npos);
    // In a start-of-frame segment, bytes 5–6 after the marker hold the height and bytes 7–8 the
    // width, high byte first. 6000 x 4001 is 24,006,000 pixels, just over 24 million.
    big[sof + 5] = static_cast<char>(4001 >> 8);
    big[sof + 6] = static_cast<char>(4001 & 0xFF);
    big[sof + 7] = static_cast<char>(6000 >> 8);
    big[sof + 8] = static_cast<char>(6000 & 0xFF);
    writeFile(folder / "enorme.jpg", big);
    // Old stamps on every file, so each third tick below can rely on the kept decoding or refusal.
    for (const auto& file : std::filesystem::directory_iterator(folder.path()))
        makeOld(file.path());
    WorkingDirectory cwd(folder.path());

    const PathCase cases[] = {
        {"", "", Shows::Previous},
        {"carne.jpg", "", Shows::Quarters},
        {"carne.gif", "EInvalidGraphic: Unknown picture file extension (.gif)", Shows::Previous},
        {"sem_extensao", "", Shows::White},
        {"sumiu.jpg",
         "EFOpenError: Cannot open file \"" + folder.path() +
             "/sumiu.jpg\". No such file or directory",
         Shows::Previous},
        {"texto.jpg", "EJPEG: JPEG error #" + std::to_string(JERR_NO_SOI), Shows::Previous},
        {"quebrada.jpg", "EJPEG: JPEG error #" + std::to_string(JERR_NO_QUANT_TABLE),
         Shows::Previous},
        {"foto.bmp", "EInvalidGraphic: Bitmap image is not valid", Shows::Previous},
        {"quadro.bmp", "", Shows::Bitmap},
        {"icone.ico", "", Shows::Icon16},
        {"lixo.emf", "EInvalidGraphic: Metafile is not valid", Shows::Previous},
        {"enorme.jpg",
         "EPictureTooLarge: enorme.jpg: a progressive JPEG of 24.1 megapixels is too large to "
         "show; save it at most 24 megapixels, or as baseline",
         Shows::Previous},
    };
    for (const auto& c : cases) {
        frame.setJpegBytes(encodeJpeg(filled(345, 88, QColor(0, 128, 0))));
        expectReportedOverTwoTicks(frame, c.name, c.failure);
        expectShows(grabFrame(frame), c.shows, "\"" + c.name + "\"");
        // A third tick finds the decoding (or refusal) kept and needs no
        // worker, for a file long unchanged.
        const Shown third = showAndWait(frame, c.name);
        EXPECT_EQ(third.failure, c.failure) << "\"" << c.name << "\", third tick";
        // Failures included: a kept refusal also settles at once, without the worker.
        EXPECT_FALSE(third.waited) << "\"" << c.name << "\"";
        EXPECT_TRUE(recorder.delivered().empty()) << "\"" << c.name << "\": nothing reported";
    }
}

TEST_F(PhotoFrameTest, APreparedPhotoIsShownAtOnceAndAChangedOneIsDecodedAgain) {
    const auto name = (folder / "foto.jpg").string();
    writeFile(name, encodeJpeg(filled(300, 200, Qt::red)));
    // An old stamp, so the prepared decoding can be matched to the file later.
    makeOld(name);
    (void)grabFrame(frame);  // the placeholder, decoded at its first paint
    const auto before = graphics::decodeCounters().jpeg.load();
    // Decodes ahead of time without changing what is shown: one decode is counted before any
    // showPhoto.
    frame.preparePhoto(name);
    waitForPreparation(frame);
    EXPECT_EQ(graphics::decodeCounters().jpeg.load() - before, 1u);
    // The placeholder until the photo's turn comes.
    expectShows(grabFrame(frame), Shows::Previous, "prepared, not yet shown");
    for (int tick = 0; tick < 3; ++tick) {
        const Shown shown = showAndWait(frame, name);
        EXPECT_EQ(shown.failure, "") << tick;
        // Shown at once from the prepared decoding, with no new decode.
        EXPECT_FALSE(shown.waited) << tick << ": shown from the prepared decoding";
        EXPECT_TRUE(near(grabFrame(frame).pixelColor(100, 100), Qt::red, 8)) << tick;
    }
    EXPECT_EQ(graphics::decodeCounters().jpeg.load() - before, 1u);

    // Changed in place: the prepared decoding no longer matches the file.
    writeFile(name, encodeJpeg(filled(300, 200, Qt::blue)));
    // A new old time, so the stamp no longer matches the prepared one and the file goes to the
    // worker.
    makeOld(name, 1600000100);
    const Shown changed = showAndWait(frame, name);
    EXPECT_TRUE(changed.waited);
    EXPECT_EQ(changed.failure, "");
    EXPECT_TRUE(near(grabFrame(frame).pixelColor(100, 100), Qt::blue, 8));
    EXPECT_EQ(graphics::decodeCounters().jpeg.load() - before, 2u);
    EXPECT_TRUE(recorder.delivered().empty());
}

TEST_F(PhotoFrameTest, PhotosTakingTurnsAreDecodedOnceEach) {
    const QColor colours[] = {Qt::red, Qt::blue, Qt::yellow};
    std::vector<std::string> names;
    for (const QColor& colour : colours) {
        names.push_back((folder / ("foto" + std::to_string(names.size()) + ".jpg")).string());
        writeFile(names.back(), encodeJpeg(filled(300, 200, colour)));
        makeOld(names.back());
    }
    (void)grabFrame(frame);  // the placeholder, decoded at its first paint
    const auto before = graphics::decodeCounters().jpeg.load();
    // Names are cycled 0, 1, 2, 0, … The first three ticks each wait for a decode; the last six
    // reuse the kept ones, so decodes total 3, not 9.
    for (int tick = 0; tick < 9; ++tick) {
        const Shown shown = showAndWait(frame, names[tick % 3]);
        EXPECT_EQ(shown.failure, "") << tick;
        EXPECT_EQ(shown.waited, tick < 3) << tick;
        EXPECT_TRUE(near(grabFrame(frame).pixelColor(100, 100), colours[tick % 3], 8)) << tick;
    }
    EXPECT_EQ(graphics::decodeCounters().jpeg.load() - before, 3u);
}

TEST_F(PhotoFrameTest, WhileTheWorkerDecodesTheFrameShowsThePictureItHad) {
    const auto name = (folder / "foto.bmp").string();
    writeFile(name, readSample("bmp_24bpp.bmp"));
    // The bitmap is new to the frame, so this call cannot settle synchronously.
    frame.showPhoto(name);
    ASSERT_TRUE(frame.photoPending()) << "a new file goes to the worker";
    expectShows(grabFrame(frame), Shows::Previous, "before the worker is done");
    bool settled = false;
    frame.whenSettled([&](std::exception_ptr failure) {
        settled = true;
        // nullptr: the worker finished without a failure.
        EXPECT_EQ(failure, nullptr);
    });
    // A second request for the same file while it is decoded waits for it.
    frame.showPhoto(name);
    spinUntil([&] { return settled; });
    EXPECT_FALSE(frame.photoPending());
    // The bitmap replaces the placeholder only once the worker has finished.
    expectShows(grabFrame(frame), Shows::Bitmap, "once decoded");
}

}  // namespace
