#pragma once
// Pieces shared by the two metafile players: the GDI objects and the
// playback device context that turns GDI-style calls into QPainter calls.
// Nothing here trusts a count or an offset read from the file: every read
// is checked against the record it belongs to.

#include "graphics/byte_reader.hpp"
#include "graphics/dib_decoder.hpp"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QTransform>

#include <cstdint>
#include <optional>
#include <string_view>
#include <variant>
#include <vector>

class QPainter;

namespace graphics::metafile {

using detail::ByteReader;

// COLORREF: 0x00BBGGRR.
inline QColor colorRef(std::uint32_t c) {
    return QColor(static_cast<int>(c & 0xFF), static_cast<int>((c >> 8) & 0xFF),
                  static_cast<int>((c >> 16) & 0xFF));
}

// GDI constants the players and the device context share.
enum : int {
    kMM_TEXT = 1,
    kMM_LOMETRIC,
    kMM_HIMETRIC,
    kMM_LOENGLISH,
    kMM_HIENGLISH,
    kMM_TWIPS,
    kMM_ISOTROPIC,
    kMM_ANISOTROPIC
};
enum : int { kTRANSPARENT = 1, kOPAQUE = 2 };
enum : int { kALTERNATE = 1, kWINDING = 2 };
enum : int { kAD_COUNTERCLOCKWISE = 1, kAD_CLOCKWISE = 2 };
enum : std::uint32_t { kETO_OPAQUE = 0x2, kETO_CLIPPED = 0x4, kETO_GLYPH_INDEX = 0x10 };
enum : int { kRGN_AND = 1, kRGN_OR, kRGN_XOR, kRGN_DIFF, kRGN_COPY };

// The drawing objects a metafile creates, named after its records (LOGPEN,
// LOGBRUSH, LOGFONT) and holding what those say, in the player's units.
struct LogPen {
    int style = 0;     // PS_* incl. end cap, join and type bits
    double width = 0;  // logical units; 0 means one device pixel
    QColor color = Qt::black;
    bool extended = false;  // from ExtCreatePen: caps/joins come from style
    std::vector<double> dashes;
};
struct LogBrush {
    int style = 0;  // BS_*
    QColor color = Qt::white;
    int hatch = 0;
    QImage pattern;
};
struct LogFont {
    double height = 0;  // logical units; < 0 character height, > 0 cell height
    double width = 0;
    int escapement = 0;  // tenths of a degree
    int weight = 400;
    bool italic = false, underline = false, strikeOut = false;
    QString face;
};
struct OtherObject {};  // palettes and regions: they hold a slot, nothing more
using GdiObject = std::variant<std::monostate, LogPen, LogBrush, LogFont, OtherObject>;

// Stock objects of an Enhanced Metafile (index with the high bit set).
std::optional<GdiObject> stockObject(std::uint32_t index);

// The playback device context. Logical coordinates go through the world
// transform (EMF only), the window/viewport mapping into reference device
// units, and the frame mapping from reference device units onto the target.
class DeviceContext {
public:
    // frameMap: reference device units -> target pixels. pxPerMm: reference
    // device resolution, for the fixed mapping modes and default font size.
    DeviceContext(QPainter& painter, const QTransform& frameMap, QRectF clipBox, QPointF pxPerMm);
    ~DeviceContext();
    DeviceContext(const DeviceContext&) = delete;
    DeviceContext& operator=(const DeviceContext&) = delete;

    // Object table.
    void resizeObjectTable(std::size_t n) { objects_.assign(n, {}); }
    void setObject(std::size_t index, GdiObject object);  // out of range: ignored
    // Lowest free slot for the 16-bit metafile rule; nullopt when full.
    std::optional<std::size_t> lowestFreeSlot() const;
    void selectObject(std::size_t index);
    void selectObject(const GdiObject& object);
    void deleteObject(std::size_t index);
    // The brush held at index, or null (stock brushes with the high bit).
    const LogBrush* brushObject(std::uint32_t index);

    // Attributes.
    void setTextColor(QColor c) { s_.textColor = c; }
    void setBkColor(QColor c) { s_.bkColor = c; }
    void setBkMode(int m) {
        if (m == kTRANSPARENT || m == kOPAQUE) s_.bkMode = m;
    }
    void setPolyFillMode(int m) {
        if (m == kALTERNATE || m == kWINDING) s_.polyFillMode = m;
    }
    void setTextAlign(std::uint32_t a) { s_.textAlign = a; }
    void setArcDirection(int d) {
        if (d == kAD_COUNTERCLOCKWISE || d == kAD_CLOCKWISE) s_.arcDirection = d;
    }
    void setMapMode(int mode);
    void setWindowOrg(QPointF p) { s_.winOrg = p; }
    void setWindowExt(QPointF e);
    void setViewportOrg(QPointF p) { s_.vpOrg = p; }
    void setViewportExt(QPointF e);
    void offsetWindowOrg(QPointF d) { s_.winOrg += d; }
    void offsetViewportOrg(QPointF d) { s_.vpOrg += d; }
    void scaleWindowExt(double xn, double xd, double yn, double yd);
    void scaleViewportExt(double xn, double xd, double yn, double yd);
    void setWorldTransform(const QTransform& t);
    void modifyWorldTransform(const QTransform& t, int mode);
    void saveDC();
    void restoreDC(int which);

    // Clipping. Logical rectangles, or device-unit regions (EMF regions are
    // stored in reference device units).
    void intersectClipRect(QRectF logical);
    void excludeClipRect(QRectF logical);
    void selectClipRegion(const std::vector<QRectF>& deviceRects, int mode, bool resetToDefault);
    void offsetClipRegion(QPointF logical);

    // Drawing. Coordinates are logical.
    void moveTo(QPointF p);
    void lineTo(QPointF p);
    void polyline(const std::vector<QPointF>& pts);
    void polylineTo(const std::vector<QPointF>& pts);
    void polyBezier(const std::vector<QPointF>& pts);
    void polyBezierTo(const std::vector<QPointF>& pts);
    void polyDraw(const std::vector<QPointF>& pts, const std::vector<std::uint8_t>& types);
    void polygons(const std::vector<std::vector<QPointF>>& polys);
    void polyPolyline(const std::vector<std::vector<QPointF>>& lines);
    void rectangle(QRectF box);
    void roundRect(QRectF box, QSizeF corner);
    void ellipse(QRectF box);
    enum class ArcKind { Arc, ArcTo, Chord, Pie };
    void arc(QRectF box, QPointF start, QPointF end, ArcKind kind);
    void angleArc(QPointF center, double radius, double startDeg, double sweepDeg);
    void setPixel(QPointF p, QColor c);
    void fillRegion(const std::vector<QRectF>& logicalRects, const LogBrush* brush);

    // Text at a logical reference point. dx: per-code-unit advances in
    // logical units, possibly empty. rect: the ETO_OPAQUE/ETO_CLIPPED box.
    void textOut(QPointF ref, const QString& text, const std::vector<double>& dx,
                 std::uint32_t options, std::optional<QRectF> rect);

    // Bitmap transfer. dest in logical units, src in bitmap pixels; opacity
    // scales the image's alpha.
    void stretchBlt(QRectF dest, const QImage* image, QRectF src, std::uint32_t rop,
                    double opacity = 1);

    // An embedded bitmap, given as header and colour table apart from its
    // bits or packed. All the bitmaps of one playback together, patterns
    // kept in the object table included, stay within the bound of one
    // picture however many records carry them. Nothing for one that cannot
    // be decoded or does not fit: the record that carries it draws nothing.
    std::optional<detail::Dib> decodeBitmap(ByteReader info, ByteReader bits);
    std::optional<detail::Dib> decodePackedBitmap(ByteReader packed);

    // Paths.
    void beginPath();
    void endPath() { inPath_ = false; }
    void abortPath() {
        inPath_ = false;
        path_ = {};
        havePath_ = false;
    }
    void closeFigure();
    void fillPath();
    void strokePath();
    void strokeAndFillPath();
    void selectClipPath(int mode);

private:
    struct State {
        LogPen pen;
        LogBrush brush;
        LogFont font;
        QColor textColor = Qt::black, bkColor = Qt::white;
        int bkMode = kOPAQUE, polyFillMode = kALTERNATE, arcDirection = kAD_COUNTERCLOCKWISE;
        std::uint32_t textAlign = 0;
        int mapMode = kMM_TEXT;
        QPointF winOrg{0, 0}, winExt{1, 1}, vpOrg{0, 0}, vpExt{1, 1};
        QTransform world;
        QPointF current{0, 0};
        std::optional<QPainterPath> clip;  // target pixels; none = whole picture
    };

    QTransform pageToDevice() const;
    QTransform toTarget() const { return s_.world * pageToDevice() * frameMap_; }
    double linearScale(const QTransform& t) const;
    bool sane(const QRectF& targetBox) const;

    void applyClip();
    void combineClip(const QPainterPath& targetArea, int mode);
    // The selected pen for drawing under t: its width in logical units, or
    // in target pixels when inTargetPixels.
    QPen makePen(const QTransform& t, bool inTargetPixels) const;
    QBrush makeBrush(const LogBrush& b) const;
    // Draws (or, inside a path bracket, records) a figure given in logical
    // coordinates.
    void drawFigure(const QPainterPath& logical, bool fill, bool stroke);
    void strokeOpen(const QPainterPath& logical);
    void drawTargetPath(const QPainterPath& target, bool fill, bool stroke);
    void pathEnsureStart();
    QPainterPath arcPath(QRectF box, QPointF start, QPointF end, bool& ok, QPointF* arcStart,
                         QPointF* arcEnd) const;

    // Sets the painter's transform to t (to target pixels) on top of the
    // transform the caller's painter came with.
    void place(const QTransform& t);

    QPainter& p_;
    QTransform base_;
    QTransform frameMap_;
    QRectF clipBox_;  // target pixels
    QPointF pxPerMm_;
    State s_;
    std::vector<State> saved_;
    std::vector<GdiObject> objects_;
    LogBrush stockBrush_;
    bool inPath_ = false, havePath_ = false;
    QPainterPath path_;           // target pixels
    std::uint64_t bitmapBudget_;  // pixels the playback may still decode
};

// Players. bytes: the whole file; they stop at the first record that does
// not fit.
struct EmfInfo {
    QRectF frameDevice;  // picture frame in reference device units
    QPointF pxPerMm;     // reference device resolution
    std::uint16_t handles = 0;
    std::size_t limit = 0;  // bytes of the file that belong to the metafile
};
void playEnhanced(QPainter& painter, std::string_view bytes, const EmfInfo& info,
                  const QRectF& target);

struct WmfInfo {
    QRectF box;  // bounding box in logical units
    double unitsPerInch = 1440;
    std::uint16_t objects = 0;
};
void playPlaceable(QPainter& painter, std::string_view bytes, const WmfInfo& info,
                   const QRectF& target);

}  // namespace graphics::metafile
