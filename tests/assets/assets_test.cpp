// The embedded pictures: the background must put white behind every data
// control and metal around the panels once the panel stretches it onto the
// window; the placeholder must be a baseline JPEG the photo decoder reads.

#include "assets/assets.hpp"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <cstdio>  // jpeglib.h needs FILE
#include <jpeglib.h>

#include <algorithm>
#include <csetjmp>
#include <ostream>
#include <string>
#include <vector>

namespace {

// A rectangle in window pixels, both corners inclusive.
struct Box {
    // Both corners are inclusive, so a box from 43 to 758 covers 716 pixels across.
    int left, top, right, bottom;
};

// Converts a size to inclusive corners. For example, sized(52, 51, 450, 46) gives right 501 and
// bottom 96.
Box sized(int left, int top, int width, int height) {
    return {left, top, left + width - 1, top + height - 1};
}

// Produces a label such as "price edit at (57, 370)" for failure messages.
std::string describe(const char* name, int x, int y) {
    return std::string(name) + " at (" + std::to_string(x) + ", " + std::to_string(y) + ")";
}

// Only exact opaque white passes. RGB32 pixels read back with full alpha, so they match qRgb
// values.
bool isWhite(QRgb c) { return c == qRgb(255, 255, 255); }
// Metal is visibly darker than the panels.
bool isMetal(QRgb c) { return qRed(c) < 235 && qGreen(c) < 235 && qBlue(c) < 235; }

// The picture as the panel may draw it: the window's gray, then the picture
// stretched to 785 x 532 at (8, 7) by plain pixel selection, either while
// painting or by scaling it once beforehand.
enum class Stretch { WhilePainting, ScaledFirst };

QImage shownOnWindow(Stretch how = Stretch::WhilePainting) {
    // The image is larger than the picture's area, so window gray stays visible to the right of
    // and below the picture.
    QImage window(820, 560, QImage::Format_RGB32);
    window.fill(QColor(128, 128, 128));
    QPainter painter(&window);
    // With smoothing off, stretching picks whole source pixels and never blends panel white with
    // the metal next to it.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    if (how == Stretch::WhilePainting)
        painter.drawImage(QRect(8, 7, 785, 532), assets::background());
    else
        painter.drawImage(QPoint(8, 7), assets::background().scaled(785, 532, Qt::IgnoreAspectRatio,
                                                                    Qt::FastTransformation));
    // The return copy is made before the painter's destructor runs, so painting has to be ended
    // first.
    painter.end();
    return window;
}

// One panel and the data controls inside it. Every pixel of the controls must be white, and the
// panel's rounded corners are exempt.
struct PanelCase {
    const char* name;
    Box panel;
    std::vector<std::pair<const char*, Box>> controls;
};

// Every coordinate is in window pixels of the 820 x 560 image from shownOnWindow.
const std::vector<PanelCase> kPanels = {
    {"top band",
     {43, 46, 758, 112},
     {{"product edit", sized(52, 51, 450, 46)}, {"brand edit", sized(496, 51, 257, 46)}}},
    {"photo panel", {43, 177, 280, 362}, {{"QRImage1", sized(46, 177, 227, 175)}}},
    {"price panel", {42, 370, 278, 414}, {{"price edit", sized(57, 370, 190, 41)}}},
    {"list panel", {340, 186, 760, 460}, {{"DBGrid1", sized(342, 191, 411, 257)}}},
};

// Names the case in test output instead of dumping its bytes.
void PrintTo(const PanelCase& c, std::ostream* os) { *os << c.name; }

// Corners are rounded within this many window pixels of both edges.
constexpr int kCornerReach = 12;

// Parameterised by panel. Both renderings are built once for the whole suite and shared by every
// test in it.
class BackgroundShown : public ::testing::TestWithParam<PanelCase> {
protected:
    static void SetUpTestSuite() {
        windows_ = new std::vector<std::pair<const char*, QImage>>{
            {"stretched while painting", shownOnWindow(Stretch::WhilePainting)},
            {"scaled first", shownOnWindow(Stretch::ScaledFirst)},
        };
    }
    static void TearDownTestSuite() {
        delete windows_;
        windows_ = nullptr;
    }
    // Filled in SetUpTestSuite and freed in TearDownTestSuite, so it is non-null only while this
    // suite runs.
    static std::vector<std::pair<const char*, QImage>>* windows_;
};
std::vector<std::pair<const char*, QImage>>* BackgroundShown::windows_ = nullptr;

TEST_P(BackgroundShown, ControlsLieOnWhite) {
    // Both renderings are checked. ASSERT stops at the first non-white pixel instead of reporting
    // thousands.
    for (const auto& [how, window] : *windows_)
        for (const auto& [name, box] : GetParam().controls)
            for (int y = box.top; y <= box.bottom; ++y)
                for (int x = box.left; x <= box.right; ++x)
                    ASSERT_TRUE(isWhite(window.pixel(x, y))) << describe(name, x, y) << ", " << how;
}

TEST_P(BackgroundShown, PanelIsWhiteButForItsCorners) {
    const Box& b = GetParam().panel;
    for (const auto& [how, window] : *windows_) {
        for (int y = b.top; y <= b.bottom; ++y) {
            for (int x = b.left; x <= b.right; ++x) {
                // A pixel is a corner pixel when it lies within kCornerReach of both a horizontal
                // and a vertical edge, which gives a 12 x 12 square at each corner. For the top
                // band, (50, 50) is 7 and 4 pixels in and is skipped, while (60, 50) is 17 in
                // across and is checked.
                const bool corner = std::min(x - b.left, b.right - x) < kCornerReach &&
                                    std::min(y - b.top, b.bottom - y) < kCornerReach;
                if (!corner) {
                    ASSERT_TRUE(isWhite(window.pixel(x, y)))
                        << describe(GetParam().name, x, y) << ", " << how;
                }
            }
        }
        // Curved, not square: the very corner pixel is not white.
        EXPECT_FALSE(isWhite(window.pixel(b.right, b.bottom))) << GetParam().name << ", " << how;
    }
}

TEST_P(BackgroundShown, MetalRightOutsideThePanel) {
    const Box& b = GetParam().panel;
    const char* name = GetParam().name;
    for (const auto& [how, window] : *windows_) {
        // The ring runs from left-1 to right+1 and from top-1 to bottom+1, so the diagonal pixels
        // at the corners are checked too. EXPECT reports every pixel that fails.
        for (int x = b.left - 1; x <= b.right + 1; ++x) {
            EXPECT_TRUE(isMetal(window.pixel(x, b.top - 1)))
                << describe(name, x, b.top - 1) << ", " << how;
            EXPECT_TRUE(isMetal(window.pixel(x, b.bottom + 1)))
                << describe(name, x, b.bottom + 1) << ", " << how;
        }
        for (int y = b.top - 1; y <= b.bottom + 1; ++y) {
            EXPECT_TRUE(isMetal(window.pixel(b.left - 1, y)))
                << describe(name, b.left - 1, y) << ", " << how;
            EXPECT_TRUE(isMetal(window.pixel(b.right + 1, y)))
                << describe(name, b.right + 1, y) << ", " << how;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Panels, BackgroundShown, ::testing::ValuesIn(kPanels),
                         [](const auto& paramInfo) {
                             // Test parameter names may hold only letters, digits and underscores,
                             // so "top band" becomes "top_band".
                             std::string name = paramInfo.param.name;
                             for (char& c : name)
                                 if (c == ' ') c = '_';
                             return name;
                         });

TEST(Background, IsFullSizeWith32BitsPerPixel) {
    const QImage image = assets::background();
    EXPECT_EQ(image.width(), 1280);
    EXPECT_EQ(image.height(), 1023);
    EXPECT_EQ(image.depth(), 32);
    EXPECT_EQ(image.format(), QImage::Format_ARGB32);
}

TEST(Background, LabelsAndSmallEditsLieOnMetal) {
    const QImage window = shownOnWindow();
    const std::vector<std::pair<const char*, Box>> onMetal = {
        {"ticket caption", sized(25, 503, 60, 24)},
        {"ticket number", sized(96, 502, 60, 24)},
        {"last list code edit", sized(288, 120, 121, 21)},
        {"list code edit", sized(440, 120, 121, 21)},
    };
    // Every pixel of these captions and small edits must be darker than the panels.
    for (const auto& [name, box] : onMetal)
        for (int y = box.top; y <= box.bottom; ++y)
            for (int x = box.left; x <= box.right; ++x)
                ASSERT_TRUE(isMetal(window.pixel(x, y))) << describe(name, x, y);
}

TEST(Background, WindowGrayShowsOutsideThePicture) {
    const QImage window = shownOnWindow();
    // The picture starts at (8, 7) and is 785 x 532, so x = 7, x = 793 and y = 539 lie just
    // outside it. Its first pixel (8, 7) and last pixel (792, 538) lie just inside.
    EXPECT_EQ(window.pixel(7, 100), qRgb(128, 128, 128));
    EXPECT_EQ(window.pixel(793, 100), qRgb(128, 128, 128));
    EXPECT_EQ(window.pixel(100, 539), qRgb(128, 128, 128));
    EXPECT_TRUE(isMetal(window.pixel(8, 7)));
    EXPECT_NE(window.pixel(792, 538), qRgb(128, 128, 128));
}

// Decodes with the same libjpeg interface the photo frame uses.
struct Decoded {
    bool ok = false;
    // Starts true, so a baseline result comes only from a header that was actually read.
    bool progressive = true;
    int width = 0, height = 0, components = 0;
    std::vector<unsigned char> pixels;
    std::string error;
};

struct ErrorTrap {
    // Must stay the first member: libjpeg holds a pointer to `base`, and trapError casts that
    // pointer back to the whole ErrorTrap.
    jpeg_error_mgr base;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

// libjpeg's error_exit must not return. This one formats the message into the trap and jumps back
// to the setjmp in decodeJpeg.
void trapError(j_common_ptr info) {
    auto* trap = reinterpret_cast<ErrorTrap*>(info->err);
    (*info->err->format_message)(info, trap->message);
    std::longjmp(trap->jump, 1);
}

Decoded decodeJpeg(std::string_view bytes) {
    Decoded out;
    jpeg_decompress_struct info{};
    ErrorTrap trap{};
    info.err = jpeg_std_error(&trap.base);
    trap.base.error_exit = trapError;
    // setjmp returns non-zero only when trapError jumps back. Then the decoder is destroyed and
    // `out` is returned with ok false and the message.
    if (setjmp(trap.jump)) {
        out.error = trap.message;
        jpeg_destroy_decompress(&info);
        return out;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(bytes.data()),
                 static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&info, TRUE);
    // This is true for a progressive file and false for a single-scan baseline one.
    out.progressive = jpeg_has_multiple_scans(&info);
    jpeg_start_decompress(&info);
    out.width = int(info.output_width);
    out.height = int(info.output_height);
    out.components = info.output_components;
    // Rows are packed one after another, each `width * components` bytes long.
    out.pixels.resize(std::size_t(out.width) * out.height * out.components);
    while (info.output_scanline < info.output_height) {
        JSAMPROW row =
            out.pixels.data() + std::size_t(info.output_scanline) * out.width * out.components;
        // Decodes one scanline at a time into that row's offset in the buffer.
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    out.ok = true;
    return out;
}

TEST(Placeholder, IsABaselineJpegOf345By88) {
    const std::string_view bytes = assets::placeholderJpeg();
    ASSERT_GE(bytes.size(), 4u);
    // 0xFF 0xD8 is the JPEG start-of-image marker, checked before any decoding.
    EXPECT_EQ(static_cast<unsigned char>(bytes[0]), 0xFF);
    EXPECT_EQ(static_cast<unsigned char>(bytes[1]), 0xD8);

    const Decoded d = decodeJpeg(bytes);
    ASSERT_TRUE(d.ok) << d.error;
    EXPECT_FALSE(d.progressive);
    EXPECT_EQ(d.width, 345);
    EXPECT_EQ(d.height, 88);
    EXPECT_EQ(d.components, 3);
}

TEST(Placeholder, IsMostlyLight) {
    // A neutral picture: a light ground with a darker sketch and word on it.
    const Decoded d = decodeJpeg(assets::placeholderJpeg());
    ASSERT_TRUE(d.ok) << d.error;
    std::size_t light = 0;
    // Steps three bytes at a time, which relies on the three components checked above. A pixel
    // counts as light when all three channels are above 200.
    for (std::size_t i = 0; i + 2 < d.pixels.size(); i += 3)
        if (d.pixels[i] > 200 && d.pixels[i + 1] > 200 && d.pixels[i + 2] > 200) ++light;
    const std::size_t total = d.pixels.size() / 3;
    // For 345 x 88 = 30360 pixels, more than 22770 must be light, but not all of them, so some
    // darker drawing remains.
    EXPECT_GT(light, total * 3 / 4);
    EXPECT_LT(light, total);
}

TEST(Placeholder, SameBytesOnEveryCall) {
    const std::string_view first = assets::placeholderJpeg();
    const std::string_view second = assets::placeholderJpeg();
    // Same pointer on both calls: each call returns a view of one embedded buffer, not a fresh
    // copy.
    EXPECT_EQ(first.data(), second.data());
    EXPECT_EQ(first.size(), second.size());
}

}  // namespace
