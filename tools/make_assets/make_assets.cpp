// Generates the panel's two pictures: the brushed-metal background with its
// white panels (background.png) and the photo frame's placeholder
// (placeholder.jpg), then checks them the way the panel will show them.
//
//   make-assets OUTDIR        writes both files into OUTDIR and checks them
//   make-assets --check DIR   only checks the files already in DIR
//
// The panel draws the background stretched to 785 x 532 at (8, 7) by plain
// pixel selection, so the white panels are placed in picture pixels such that
// the stretched picture puts white exactly on the window rectangles below, and
// metal right outside them. Output is deterministic: a fixed-seed generator
// and no dependence on the clock.

#include <QByteArray>
#include <QColor>
#include <QCoreApplication>
#include <QFile>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QString>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int kPictureWidth = 1280;
constexpr int kPictureHeight = 1023;
// Where the panel puts the picture, in window pixels.
constexpr int kShownLeft = 8;
constexpr int kShownTop = 7;
constexpr int kShownWidth = 785;
constexpr int kShownHeight = 532;

constexpr int kPlaceholderWidth = 345;
constexpr int kPlaceholderHeight = 88;

// Largest corner radius, in window pixels; corners near a control get less.
constexpr double kMaxCornerRadius = 12.0;

// A rectangle in window pixels, both corners inclusive.
struct WinRect {
    int left, top, right, bottom;
    bool contains(int x, int y) const { return x >= left && x <= right && y >= top && y <= bottom; }
};

WinRect fromSize(int left, int top, int width, int height) {
    return {left, top, left + width - 1, top + height - 1};
}

struct PanelPlan {
    const char* name;
    WinRect area;
    std::vector<WinRect> controls;
};

const std::vector<PanelPlan>& panelPlans() {
    static const std::vector<PanelPlan> plans = {
        {"top band", {43, 46, 758, 112}, {fromSize(52, 51, 450, 46), fromSize(496, 51, 257, 46)}},
        {"photo panel", {43, 177, 280, 362}, {fromSize(46, 177, 227, 175)}},
        {"price panel", {42, 370, 278, 414}, {fromSize(57, 370, 190, 41)}},
        {"list panel", {340, 186, 760, 460}, {fromSize(342, 191, 411, 257)}},
    };
    return plans;
}

// Controls that lie on the metal, never on a panel.
const std::vector<std::pair<const char*, WinRect>>& metalAreas() {
    static const std::vector<std::pair<const char*, WinRect>> areas = {
        {"ticket caption", fromSize(25, 503, 60, 24)},
        {"ticket number", fromSize(96, 502, 60, 24)},
        {"last list code edit", fromSize(288, 120, 121, 21)},
        {"list code edit", fromSize(440, 120, 121, 21)},
    };
    return areas;
}

// The picture pixel that window offset d (0-based inside the shown area)
// takes, for the two usual ways of nearest-neighbour stretching: sampling at
// the pixel's centre, and at its left/top edge.
int centreSample(int d, int src, int dst) {
    return int((std::int64_t(2 * d + 1) * src) / (2 * dst));
}
int edgeSample(int d, int src, int dst) { return int((std::int64_t(d) * src) / dst); }

// The inclusive picture span that shows as window pixels lo..hi (offsets).
// Starts at the edge-sampled pixel where that is not also the centre-sampled
// pixel of the window pixel before, so the panel is white for either way of
// sampling wherever possible while the pixel outside stays metal.
std::pair<int, int> pictureSpan(int lo, int hi, int src, int dst) {
    int start = centreSample(lo, src, dst);
    const int edgeStart = edgeSample(lo, src, dst);
    if (lo == 0 || edgeStart > centreSample(lo - 1, src, dst)) start = std::min(start, edgeStart);
    const int end = std::max(centreSample(hi, src, dst), edgeSample(hi, src, dst));
    return {start, end};
}

// A white panel in picture pixels, with a radius per corner (top-left,
// top-right, bottom-right, bottom-left) in window pixels.
struct Panel {
    const PanelPlan* plan;
    int x0, y0, x1, y1;  // inclusive picture pixels
    std::array<double, 4> radius{};
};

Panel placePanel(const PanelPlan& plan) {
    const auto [x0, x1] = pictureSpan(plan.area.left - kShownLeft, plan.area.right - kShownLeft,
                                      kPictureWidth, kShownWidth);
    const auto [y0, y1] = pictureSpan(plan.area.top - kShownTop, plan.area.bottom - kShownTop,
                                      kPictureHeight, kShownHeight);
    return {&plan, x0, y0, x1, y1, {}};
}

// How much of picture pixel (px, py) the panel covers, 0..1. The corners are
// quarter ellipses that become quarter circles once the picture is stretched.
double coverage(const Panel& p, int px, int py) {
    if (px < p.x0 || px > p.x1 || py < p.y0 || py > p.y1) return 0.0;
    const double scaleX = double(kPictureWidth) / kShownWidth;
    const double scaleY = double(kPictureHeight) / kShownHeight;
    // Distances of the pixel's edges from the panel's outer edges.
    const double fromLeft = px - p.x0, fromRight = p.x1 + 1 - (px + 1);
    const double fromTop = py - p.y0, fromBottom = p.y1 + 1 - (py + 1);
    const bool left = fromLeft < fromRight, top = fromTop < fromBottom;
    const double r = p.radius[top ? (left ? 0 : 1) : (left ? 3 : 2)];
    if (r <= 0.0) return 1.0;
    const double rx = r * scaleX, ry = r * scaleY;
    const double dx = left ? fromLeft : fromRight;
    const double dy = top ? fromTop : fromBottom;
    if (dx >= rx || dy >= ry) return 1.0;
    constexpr int kSub = 4;
    int inside = 0;
    for (int sy = 0; sy < kSub; ++sy) {
        for (int sx = 0; sx < kSub; ++sx) {
            // Sample position measured from the corner, growing inwards.
            const double u = dx + (sx + 0.5) / kSub;
            const double v = dy + (sy + 0.5) / kSub;
            const double ex = (u - rx) / rx, ey = (v - ry) / ry;
            if (u >= rx || v >= ry || ex * ex + ey * ey <= 1.0) ++inside;
        }
    }
    return double(inside) / (kSub * kSub);
}

// Would every control pixel on this panel be pure white, for the given way of
// sampling?
bool controlsWhite(const Panel& p, const std::function<int(int, int, int)>& sample) {
    for (const WinRect& c : p.plan->controls) {
        for (int y = c.top; y <= c.bottom; ++y) {
            const int py = sample(y - kShownTop, kPictureHeight, kShownHeight);
            for (int x = c.left; x <= c.right; ++x) {
                const int px = sample(x - kShownLeft, kPictureWidth, kShownWidth);
                if (coverage(p, px, py) < 1.0) return false;
            }
        }
    }
    return true;
}

// Gives each corner the largest radius (up to kMaxCornerRadius) that leaves
// the controls white for both ways of sampling.
void chooseCorners(Panel& p) {
    for (int corner = 0; corner < 4; ++corner) {
        double chosen = 0.0;
        for (double r = kMaxCornerRadius; r > 0.0; r -= 0.25) {
            p.radius[corner] = r;
            if (controlsWhite(p, centreSample) && controlsWhite(p, edgeSample)) {
                chosen = r;
                break;
            }
        }
        p.radius[corner] = chosen;
    }
}

// Deterministic noise in [-1, 1): the standard engine's raw output is fixed
// by the standard, unlike its distributions.
class Noise {
public:
    explicit Noise(std::uint32_t seed) : engine_(seed) {}
    double next() { return double(engine_()) / 2147483648.0 - 1.0; }

private:
    std::mt19937 engine_;
};

// Brushed metal: each row carries its own slowly varying streak, rows differ
// sharply from each other, and a broad diagonal sheen runs across.
std::vector<double> brushedMetal() {
    const int w = kPictureWidth, h = kPictureHeight;
    std::vector<double> lum(std::size_t(w) * h);
    Noise noise(0x5EED1234u);
    std::vector<double> raw(w), smooth(w);
    for (int y = 0; y < h; ++y) {
        const double rowOffset = 7.0 * noise.next();
        for (int x = 0; x < w; ++x) raw[x] = noise.next();
        // A long box filter along the row turns white noise into streaks.
        constexpr int kHalf = 40;
        double sum = 0.0;
        for (int x = -kHalf; x <= kHalf; ++x) sum += raw[std::clamp(x, 0, w - 1)];
        for (int x = 0; x < w; ++x) {
            smooth[x] = sum / (2 * kHalf + 1);
            sum += raw[std::min(x + kHalf + 1, w - 1)] - raw[std::max(x - kHalf, 0)];
        }
        for (int x = 0; x < w; ++x) {
            const double streak = 40.0 * smooth[x] + rowOffset;
            const double diag = (0.55 * x + y - 620.0) / 360.0;
            const double sheen = 26.0 * std::exp(-diag * diag) - 8.0;
            const double fall = -14.0 * double(y) / h;  // a little darker towards the bottom
            lum[std::size_t(y) * w + x] = 160.0 + streak + sheen + fall;
        }
    }
    return lum;
}

// Distance from (px, py) to the panel's rectangle, in picture pixels (0 inside).
double distanceOutside(const Panel& p, double px, double py) {
    const double dx = std::max({p.x0 - px, 0.0, px - (p.x1 + 1)});
    const double dy = std::max({p.y0 - py, 0.0, py - (p.y1 + 1)});
    return std::sqrt(dx * dx + dy * dy);
}

QImage makeBackground(const std::vector<Panel>& panels) {
    const int w = kPictureWidth, h = kPictureHeight;
    std::vector<double> lum = brushedMetal();

    // The frame: a bevel along the picture's border, light at the top and
    // left, dark at the bottom and right.
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            double& v = lum[std::size_t(y) * w + x];
            const int edge = std::min({x, y, w - 1 - x, h - 1 - y});
            if (edge < 10) {
                const bool lightSide = (x < 10 && x <= y) || (y < 10 && y < x && x < w - 10);
                v += (lightSide ? 22.0 : -30.0) * (1.0 - edge / 10.0);
            }
        }
    }

    // The ticket strip along the bottom: a shallow groove, shown at window
    // rows 494..530 (picture rows follow from the stretch).
    const int stripTop = centreSample(494 - kShownTop, h, kShownHeight);
    const int stripBottom = centreSample(530 - kShownTop, h, kShownHeight);
    const int stripLeft = centreSample(16 - kShownLeft, w, kShownWidth);
    const int stripRight = centreSample(777 - kShownLeft, w, kShownWidth);
    for (int y = stripTop; y <= stripBottom; ++y) {
        for (int x = stripLeft; x <= stripRight; ++x) {
            double& v = lum[std::size_t(y) * w + x];
            if (y < stripTop + 3 || x < stripLeft + 3)
                v -= 28.0;  // shadowed upper and left rim
            else if (y > stripBottom - 3 || x > stripRight - 3)
                v += 20.0;  // lit lower and right rim
            else
                v -= 10.0;
        }
    }

    // Soft shadows below and right of the panels, as if they were raised.
    for (const Panel& p : panels) {
        constexpr double kReach = 9.0;
        for (int y = std::max(0, p.y0 - 12); y <= std::min(h - 1, p.y1 + 16); ++y) {
            for (int x = std::max(0, p.x0 - 12); x <= std::min(w - 1, p.x1 + 16); ++x) {
                const double d = distanceOutside(p, x + 0.5 - 3.0, y + 0.5 - 4.0);
                if (d < kReach)
                    lum[std::size_t(y) * w + x] -= 34.0 * (1.0 - d / kReach) * (1.0 - d / kReach);
            }
        }
    }

    QImage image(w, h, QImage::Format_ARGB32);
    for (int y = 0; y < h; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < w; ++x) {
            // Metal stays well below white so panel edges read clearly.
            const double v = std::clamp(lum[std::size_t(y) * w + x], 70.0, 215.0);
            double r = v - 3.0, g = v - 1.0, b = v + 4.0;  // a cool steel tint
            double white = 0.0;
            for (const Panel& p : panels) white = std::max(white, coverage(p, x, y));
            r += (255.0 - r) * white;
            g += (255.0 - g) * white;
            b += (255.0 - b) * white;
            auto q = [](double c) { return std::clamp(int(std::lround(c)), 0, 255); };
            line[x] = qRgba(q(r), q(g), q(b), 255);
        }
    }
    return image;
}

QImage makePlaceholder() {
    QImage image(kPlaceholderWidth, kPlaceholderHeight, QImage::Format_RGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient fill(0, 0, 0, kPlaceholderHeight);
    fill.setColorAt(0.0, QColor(246, 247, 249));
    fill.setColorAt(1.0, QColor(222, 226, 231));
    p.fillRect(image.rect(), fill);
    p.translate(40, 0);  // centres the sketch and the word as one group

    // A camera sketch on the left.
    const QColor ink(128, 136, 146);
    p.setPen(QPen(ink, 3.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    const QRectF body(38, 26, 70, 44);
    QPainterPath camera;
    camera.addRoundedRect(body, 7, 7);
    p.drawPath(camera);
    p.drawRoundedRect(QRectF(58, 18, 28, 10), 3, 3);  // the viewfinder hump
    p.drawEllipse(QPointF(body.center().x(), body.center().y() + 1), 14, 14);
    p.drawEllipse(QPointF(body.center().x(), body.center().y() + 1), 6, 6);
    p.setBrush(ink);
    p.drawEllipse(QPointF(97, 35), 3, 3);  // the flash

    QFont font("Liberation Sans");
    font.setPixelSize(40);
    font.setBold(true);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 6);
    p.setFont(font);
    p.setPen(ink);
    p.drawText(QRectF(128, 0, kPlaceholderWidth - 140, kPlaceholderHeight),
               Qt::AlignVCenter | Qt::AlignLeft, QStringLiteral("FOTO"));
    p.end();
    return image;
}

bool writeBackground(const QImage& image, const QString& path) {
    QImageWriter writer(path, "png");
    writer.setQuality(0);  // for PNG: smallest file (strongest deflate)
    if (!writer.write(image)) {
        std::fprintf(stderr, "make-assets: cannot write %s: %s\n", qPrintable(path),
                     qPrintable(writer.errorString()));
        return false;
    }
    return true;
}

bool writePlaceholder(const QImage& image, const QString& path) {
    QImageWriter writer(path, "jpeg");
    writer.setQuality(90);
    writer.setProgressiveScanWrite(false);  // the photo frame's decoder expects baseline
    writer.setOptimizedWrite(false);
    if (!writer.write(image)) {
        std::fprintf(stderr, "make-assets: cannot write %s: %s\n", qPrintable(path),
                     qPrintable(writer.errorString()));
        return false;
    }
    return true;
}

// ---- checks ---------------------------------------------------------------

int failures = 0;

void fail(const std::string& what) {
    if (++failures <= 20) std::fprintf(stderr, "make-assets: check failed: %s\n", what.c_str());
}

bool isWhite(QRgb c) { return qRed(c) == 255 && qGreen(c) == 255 && qBlue(c) == 255; }
bool isMetal(QRgb c) { return qRed(c) < 235 && qGreen(c) < 235 && qBlue(c) < 235; }

// The picture as the panel shows it: a gray window with the picture stretched
// onto it without smoothing.
QImage shownByPainter(const QImage& picture) {
    QImage window(kShownLeft + kShownWidth + 20, kShownTop + kShownHeight + 20,
                  QImage::Format_RGB32);
    window.fill(QColor(128, 128, 128));
    QPainter p(&window);
    p.setRenderHint(QPainter::SmoothPixmapTransform, false);
    p.drawImage(QRect(kShownLeft, kShownTop, kShownWidth, kShownHeight), picture);
    p.end();
    return window;
}

QImage shownByScaling(const QImage& picture) {
    QImage window(kShownLeft + kShownWidth + 20, kShownTop + kShownHeight + 20,
                  QImage::Format_RGB32);
    window.fill(QColor(128, 128, 128));
    QPainter p(&window);
    p.drawImage(
        QPoint(kShownLeft, kShownTop),
        picture.scaled(kShownWidth, kShownHeight, Qt::IgnoreAspectRatio, Qt::FastTransformation));
    p.end();
    return window;
}

void checkShown(const QImage& window, const char* how, const std::vector<Panel>& panels) {
    for (const Panel& panel : panels) {
        const PanelPlan& plan = *panel.plan;
        for (const WinRect& c : plan.controls)
            for (int y = c.top; y <= c.bottom; ++y)
                for (int x = c.left; x <= c.right; ++x)
                    if (!isWhite(window.pixel(x, y)))
                        fail(std::string(how) + ": " + plan.name + ": control pixel (" +
                             std::to_string(x) + ", " + std::to_string(y) + ") is not white");
        // The panel rectangle is white but for its rounded corners.
        const WinRect& a = plan.area;
        for (int y = a.top; y <= a.bottom; ++y) {
            for (int x = a.left; x <= a.right; ++x) {
                const int inX = std::min(x - a.left, a.right - x),
                          inY = std::min(y - a.top, a.bottom - y);
                const bool inCorner = inX < kMaxCornerRadius && inY < kMaxCornerRadius;
                if (!inCorner && !isWhite(window.pixel(x, y)))
                    fail(std::string(how) + ": " + plan.name + ": panel pixel (" +
                         std::to_string(x) + ", " + std::to_string(y) + ") is not white");
            }
        }
        // The ring right outside the rectangle is metal.
        for (int x = a.left - 1; x <= a.right + 1; ++x)
            for (int y : {a.top - 1, a.bottom + 1})
                if (!isMetal(window.pixel(x, y)))
                    fail(std::string(how) + ": " + plan.name + ": pixel (" + std::to_string(x) +
                         ", " + std::to_string(y) + ") outside the panel is not metal");
        for (int y = a.top - 1; y <= a.bottom + 1; ++y)
            for (int x : {a.left - 1, a.right + 1})
                if (!isMetal(window.pixel(x, y)))
                    fail(std::string(how) + ": " + plan.name + ": pixel (" + std::to_string(x) +
                         ", " + std::to_string(y) + ") outside the panel is not metal");
    }
    for (const auto& [name, r] : metalAreas())
        for (int y = r.top; y <= r.bottom; ++y)
            for (int x = r.left; x <= r.right; ++x)
                if (!isMetal(window.pixel(x, y)))
                    fail(std::string(how) + ": " + name + " pixel (" + std::to_string(x) + ", " +
                         std::to_string(y) + ") is not on metal");
}

void checkFiles(const QString& dir, const std::vector<Panel>& panels) {
    QImageReader bgReader(dir + "/background.png");
    const QImage background = bgReader.read();
    if (background.isNull()) {
        fail("background.png does not load");
    } else {
        if (background.width() != kPictureWidth || background.height() != kPictureHeight)
            fail("background.png is not 1280 x 1023");
        if (background.depth() != 32 || !background.hasAlphaChannel())
            fail("background.png is not stored with 32 bits per pixel");
        checkShown(shownByPainter(background), "painter stretch", panels);
        checkShown(shownByScaling(background), "fast scaling", panels);
    }

    QFile jpeg(dir + "/placeholder.jpg");
    if (!jpeg.open(QIODevice::ReadOnly)) {
        fail("placeholder.jpg cannot be read");
        return;
    }
    const QByteArray bytes = jpeg.readAll();
    const QImage placeholder = QImage::fromData(bytes, "jpeg");
    if (placeholder.width() != kPlaceholderWidth || placeholder.height() != kPlaceholderHeight)
        fail("placeholder.jpg is not 345 x 88");
    // Walk the markers up to the frame header: baseline is SOF0.
    int frameMarker = -1;
    for (qsizetype i = 2; i + 4 <= bytes.size();) {
        if (std::uint8_t(bytes[i]) != 0xFF) break;
        const int marker = std::uint8_t(bytes[i + 1]);
        if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 &&
            marker != 0xCC) {
            frameMarker = marker;
            break;
        }
        const int length = (std::uint8_t(bytes[i + 2]) << 8) | std::uint8_t(bytes[i + 3]);
        i += 2 + length;
    }
    if (frameMarker != 0xC0) fail("placeholder.jpg is not a baseline JPEG");
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);

    const QStringList args = app.arguments();
    const bool checkOnly = args.size() == 3 && args[1] == "--check";
    if (!(args.size() == 2 && !args[1].startsWith('-')) && !checkOnly) {
        std::fprintf(stderr, "usage: make-assets OUTDIR | make-assets --check DIR\n");
        return 2;
    }
    const QString dir = checkOnly ? args[2] : args[1];

    std::vector<Panel> panels;
    for (const PanelPlan& plan : panelPlans()) {
        panels.push_back(placePanel(plan));
        chooseCorners(panels.back());
        const Panel& p = panels.back();
        std::printf("%-12s picture (%d, %d)-(%d, %d), corner radii %.2f %.2f %.2f %.2f\n",
                    plan.name, p.x0, p.y0, p.x1, p.y1, p.radius[0], p.radius[1], p.radius[2],
                    p.radius[3]);
    }

    if (!checkOnly) {
        if (!writeBackground(makeBackground(panels), dir + "/background.png") ||
            !writePlaceholder(makePlaceholder(), dir + "/placeholder.jpg"))
            return 1;
    }
    checkFiles(dir, panels);
    if (failures > 0) {
        std::fprintf(stderr, "make-assets: %d check(s) failed\n", failures);
        return 1;
    }
    std::printf("make-assets: %s/background.png and %s/placeholder.jpg pass every check\n",
                qPrintable(dir), qPrintable(dir));
    return 0;
}
