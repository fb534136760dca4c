// The playback device context: GDI's drawing state and calls, carried out
// with QPainter. Geometry is drawn in logical coordinates under the full
// logical-to-target transform; figures inside a path bracket and clip areas
// are kept in target pixels, as GDI keeps them in device units.

#include "graphics/metafile_internal.hpp"

#include "graphics/picture_limits.hpp"

#include <QFontMetricsF>
#include <QPainter>
#include <QRegion>

#include <algorithm>
#include <cmath>

namespace graphics::metafile {

namespace {

// Pen style values and the bit fields of an extended pen's style word: dash style in the low
// nibble, end cap in bits 8 to 11, join in bits 12 to 15.
constexpr int kPS_SOLID = 0, kPS_DASH = 1, kPS_DOT = 2, kPS_DASHDOT = 3, kPS_DASHDOTDOT = 4,
              kPS_NULL = 5, kPS_USERSTYLE = 7, kPS_ALTERNATE = 8;
constexpr int kPS_STYLE_MASK = 0xF, kPS_ENDCAP_MASK = 0xF00, kPS_JOIN_MASK = 0xF000;
constexpr int kPS_ENDCAP_SQUARE = 0x100, kPS_ENDCAP_FLAT = 0x200, kPS_JOIN_BEVEL = 0x1000,
              kPS_JOIN_MITER = 0x2000;
// Brush styles as stored in a LogBrush. makeBrush maps each of them to a QBrush.
constexpr int kBS_SOLID = 0, kBS_NULL = 1, kBS_HATCHED = 2, kBS_PATTERN = 3, kBS_DIBPATTERN = 5,
              kBS_DIBPATTERNPT = 6;
// kTA_CENTER includes kTA_RIGHT's bit, and kTA_BASELINE includes kTA_BOTTOM's, so alignment is
// compared on the masked fields (textAlign & 6 and & 24), not tested bit by bit.
constexpr std::uint32_t kTA_UPDATECP = 1, kTA_RIGHT = 2, kTA_CENTER = 6, kTA_BOTTOM = 8,
                        kTA_BASELINE = 24;

// Beyond this many target pixels a figure is not a picture any more; such
// coordinates only come from broken or hostile files and make the
// rasteriser crawl.
constexpr double kMaxCoord = 1e7;
// QPen rejects widths of 32768 and above. Pens wider than this are stroked in target pixels, and
// their target width is capped here.
constexpr double kMaxPenWidth = 30000;

// Checks all nine matrix entries, the projective ones included, because a single NaN would spoil
// every mapped point.
bool finite(const QTransform& t) {
    for (double v :
         {t.m11(), t.m12(), t.m13(), t.m21(), t.m22(), t.m23(), t.m31(), t.m32(), t.m33()})
        if (!std::isfinite(v)) return false;
    return true;
}

// Brings an angle into [0, 360): -90 gives 270, and 720 gives 0.
double normDeg(double a) {
    a = std::fmod(a, 360.0);
    return a < 0 ? a + 360.0 : a;
}

}  // namespace

// The high bit that marks a stock index is masked off, so n and 0x80000000 | n give the same
// object. Each call returns a fresh copy, and indexes not listed give nullopt.
std::optional<GdiObject> stockObject(std::uint32_t index) {
    auto brush = [](int style, QColor c) {
        LogBrush b;
        b.style = style;
        b.color = c;
        return GdiObject{b};
    };
    auto pen = [](int style, QColor c) {
        LogPen p;
        p.style = style;
        p.color = c;
        return GdiObject{p};
    };
    switch (index & 0x7FFFFFFF) {
    case 0: return brush(kBS_SOLID, Qt::white);
    case 1: return brush(kBS_SOLID, QColor(0xC0, 0xC0, 0xC0));
    case 2: return brush(kBS_SOLID, QColor(0x80, 0x80, 0x80));
    case 3: return brush(kBS_SOLID, QColor(0x40, 0x40, 0x40));
    case 4: return brush(kBS_SOLID, Qt::black);
    case 5: return brush(kBS_NULL, Qt::black);
    case 6: return pen(kPS_SOLID, Qt::white);
    case 7: return pen(kPS_SOLID, Qt::black);
    case 8: return pen(kPS_NULL, Qt::black);
    case 10:
    case 11:
    case 16: {
        LogFont f;
        f.face = QStringLiteral("monospace");
        return GdiObject{f};
    }
    case 12:
    case 13:
    case 14:
    case 17: return GdiObject{LogFont{}};
    case 18: return brush(kBS_SOLID, Qt::white);  // DC_BRUSH
    case 19: return pen(kPS_SOLID, Qt::black);    // DC_PEN
    default: return std::nullopt;
    }
}

// The caller's world transform is captured before anything changes, and every placement is
// composed onto it. The outer save restores the caller's state at destruction. The inner save is
// the one applyClip pops and pushes again to reset the clip. bitmapBudget_ is shared by all
// bitmaps decoded during this playback.
DeviceContext::DeviceContext(QPainter& painter, const QTransform& frameMap, QRectF clipBox,
                             QPointF pxPerMm)
    : p_(painter),
      base_(painter.worldTransform()),
      frameMap_(frameMap),
      clipBox_(clipBox),
      pxPerMm_(pxPerMm),
      bitmapBudget_(kMaxPicturePixels) {
    p_.save();
    p_.save();
    applyClip();
}

// The two restores pair with the constructor's two saves. applyClip always leaves exactly one
// inner save open, so the painter ends up as the caller gave it.
DeviceContext::~DeviceContext() {
    p_.restore();
    p_.restore();
}

// t maps logical coordinates to target pixels and is applied first; base_ then carries them
// through the caller's own transform.
void DeviceContext::place(const QTransform& t) { p_.setWorldTransform(t * base_); }

// ---- objects -------------------------------------------------------------

void DeviceContext::setObject(std::size_t index, GdiObject object) {
    // An index outside the table is ignored, so a record naming an absent slot cannot grow the
    // table.
    if (index < objects_.size()) objects_[index] = std::move(object);
}

// Returns the first empty slot, or nullopt when every slot is taken.
std::optional<std::size_t> DeviceContext::lowestFreeSlot() const {
    for (std::size_t i = 0; i < objects_.size(); ++i)
        if (std::holds_alternative<std::monostate>(objects_[i])) return i;
    return std::nullopt;
}

void DeviceContext::selectObject(std::size_t index) {
    if (index < objects_.size()) selectObject(objects_[index]);
}

// The object is copied into the state. Anything other than a pen, brush or font leaves the state
// unchanged.
void DeviceContext::selectObject(const GdiObject& object) {
    if (auto* pen = std::get_if<LogPen>(&object))
        s_.pen = *pen;
    else if (auto* brush = std::get_if<LogBrush>(&object))
        s_.brush = *brush;
    else if (auto* font = std::get_if<LogFont>(&object))
        s_.font = *font;
}

// Indexes with the high bit set name stock objects. Their brush is copied into stockBrush_, so the
// returned pointer stays valid only until the next stock lookup. A table index gives a pointer
// into objects_, or nullptr when that slot holds no brush.
const LogBrush* DeviceContext::brushObject(std::uint32_t index) {
    if (index & 0x80000000u) {
        auto stock = stockObject(index);
        if (!stock || !std::holds_alternative<LogBrush>(*stock)) return nullptr;
        stockBrush_ = std::get<LogBrush>(*stock);
        return &stockBrush_;
    }
    return index < objects_.size() ? std::get_if<LogBrush>(&objects_[index]) : nullptr;
}

void DeviceContext::deleteObject(std::size_t index) {
    // What is selected stays in use: the state holds its own copy.
    if (index < objects_.size()) objects_[index] = std::monostate{};
}

// ---- mapping -------------------------------------------------------------

void DeviceContext::setMapMode(int mode) {
    // Mode numbers outside the known range are ignored, and the previous mode stays.
    if (mode < kMM_TEXT || mode > kMM_ANISOTROPIC) return;
    s_.mapMode = mode;
}

void DeviceContext::setWindowExt(QPointF e) {
    if (e.x() == 0 || e.y() == 0) return;  // refused by GDI as well
    s_.winExt = e;
}

void DeviceContext::setViewportExt(QPointF e) {
    if (e.x() == 0 || e.y() == 0) return;
    s_.vpExt = e;
}

void DeviceContext::scaleWindowExt(double xn, double xd, double yn, double yd) {
    // A zero numerator would set a zero extent, which setWindowExt and setViewportExt refuse
    // anyway. A zero denominator would divide by zero.
    if (xd == 0 || yd == 0 || xn == 0 || yn == 0) return;
    setWindowExt(QPointF(s_.winExt.x() * xn / xd, s_.winExt.y() * yn / yd));
}

void DeviceContext::scaleViewportExt(double xn, double xd, double yn, double yd) {
    if (xd == 0 || yd == 0 || xn == 0 || yn == 0) return;
    setViewportExt(QPointF(s_.vpExt.x() * xn / xd, s_.vpExt.y() * yn / yd));
}

// mm gives the millimetres per logical unit for each fixed-unit mode, indexed by mode number.
// Multiplying by the device's pixels per millimetre gives the scale. For example, 0.1 mm per unit
// at 3.78 px/mm gives sx = 0.378 and sy = -0.378.
QTransform DeviceContext::pageToDevice() const {
    double sx = 1, sy = 1;
    const double mm[] = {0, 0, 0.1, 0.01, 0.254, 0.0254, 25.4 / 1440};
    switch (s_.mapMode) {
    case kMM_TEXT: break;
    case kMM_ISOTROPIC:
    case kMM_ANISOTROPIC:
        sx = s_.vpExt.x() / s_.winExt.x();
        sy = s_.vpExt.y() / s_.winExt.y();
        if (s_.mapMode == kMM_ISOTROPIC) {
            // The viewport shrinks so that one logical unit is as long in both
            // directions; the signs (axis directions) stay.
            double m = std::min(std::abs(sx), std::abs(sy));
            sx = std::copysign(m, sx);
            sy = std::copysign(m, sy);
        }
        break;
    default:
        sx = mm[s_.mapMode] * pxPerMm_.x();
        sy = -mm[s_.mapMode] * pxPerMm_.y();  // y grows upwards
        break;
    }
    // The translation sends the window origin to the viewport origin: device = vpOrg + (logical -
    // winOrg) * scale.
    return QTransform(sx, 0, 0, sy, s_.vpOrg.x() - s_.winOrg.x() * sx,
                      s_.vpOrg.y() - s_.winOrg.y() * sy);
}

void DeviceContext::setWorldTransform(const QTransform& t) {
    // A transform that is not finite or not invertible is dropped, and the previous one stays.
    if (finite(t) && t.isInvertible()) s_.world = t;
}

void DeviceContext::modifyWorldTransform(const QTransform& t, int mode) {
    switch (mode) {
    case 1: s_.world = QTransform(); break;          // MWT_IDENTITY
    // In Qt's row-vector convention, t * world applies t first. This is the left multiplication
    // GDI's mode names.
    case 2: setWorldTransform(t * s_.world); break;  // MWT_LEFTMULTIPLY
    case 3: setWorldTransform(s_.world * t); break;  // MWT_RIGHTMULTIPLY
    case 4: setWorldTransform(t); break;             // MWT_SET
    default: break;
    }
}

void DeviceContext::saveDC() {
    // Saves beyond 4096 are ignored, which bounds memory for files that save in a loop.
    if (saved_.size() < 4096) saved_.push_back(s_);
}

// With 3 saved states, which = -1 restores saved_[2] and leaves 2 on the stack; which = 1 restores
// saved_[0] and empties it. Zero and out-of-range values are ignored. The restored entry is popped
// too, and the clip is reapplied because it may differ.
void DeviceContext::restoreDC(int which) {
    // Negative: relative to the last save; positive: the n-th save.
    std::size_t target;
    if (which < 0) {
        if (static_cast<std::size_t>(-static_cast<long long>(which)) > saved_.size()) return;
        target = saved_.size() - static_cast<std::size_t>(-static_cast<long long>(which));
    } else {
        if (which == 0 || static_cast<std::size_t>(which) > saved_.size()) return;
        target = static_cast<std::size_t>(which) - 1;
    }
    s_ = saved_[target];
    saved_.resize(target);
    applyClip();
}

// Returns the square root of the absolute determinant, the geometric mean of the two axis scales.
// A scale of 2 by 8 gives 4, and any rotation gives its own unchanged scale.
double DeviceContext::linearScale(const QTransform& t) const {
    return std::sqrt(std::abs(t.m11() * t.m22() - t.m12() * t.m21()));
}

// A rectangle passes only when all four edges are finite and within kMaxCoord target pixels.
bool DeviceContext::sane(const QRectF& r) const {
    return std::isfinite(r.left()) && std::isfinite(r.top()) && std::isfinite(r.right()) &&
           std::isfinite(r.bottom()) && std::abs(r.left()) < kMaxCoord &&
           std::abs(r.right()) < kMaxCoord && std::abs(r.top()) < kMaxCoord &&
           std::abs(r.bottom()) < kMaxCoord;
}

// ---- clipping ------------------------------------------------------------

void DeviceContext::applyClip() {
    // Popping and pushing the inner save drops the previous clip and render hints, returning to
    // the caller's state. The clip box and the accumulated clip are then set in target pixels
    // under an identity placement.
    p_.restore();
    p_.save();
    p_.setRenderHint(QPainter::Antialiasing, false);
    p_.setRenderHint(QPainter::SmoothPixmapTransform, false);
    place(QTransform());
    // Any clip the caller had set is kept and narrowed to the clip box.
    p_.setClipRect(clipBox_, p_.hasClipping() ? Qt::IntersectClip : Qt::ReplaceClip);
    if (s_.clip) p_.setClipPath(*s_.clip, Qt::IntersectClip);
}

// Areas arrive in target pixels. With no clip set, the current area is the whole clip box, so
// RGN_DIFF on an unclipped context cuts from the full picture. XOR is built as the union minus the
// intersection. Unknown modes change nothing.
void DeviceContext::combineClip(const QPainterPath& area, int mode) {
    if (!sane(area.boundingRect())) return;
    // Boolean operations on paths grow costly with their size; a clip this
    // complex only comes from a damaged file, and is left as it was.
    if (area.elementCount() + (s_.clip ? s_.clip->elementCount() : 0) > 20000) return;
    QPainterPath whole;
    whole.addRect(clipBox_);
    QPainterPath current = s_.clip ? *s_.clip : whole;
    switch (mode) {
    case kRGN_AND: current = current.intersected(area); break;
    case kRGN_OR: current = current.united(area); break;
    case kRGN_XOR: current = current.united(area).subtracted(current.intersected(area)); break;
    case kRGN_DIFF: current = current.subtracted(area); break;
    case kRGN_COPY: current = area; break;
    default: return;
    }
    s_.clip = current;
    applyClip();
}

void DeviceContext::intersectClipRect(QRectF r) {
    QPainterPath a;
    // The rectangle is mapped as a polygon, not with mapRect, so that a rotated or sheared
    // transform clips to the true shape.
    a.addPolygon(toTarget().map(QPolygonF(r.normalized())));
    a.closeSubpath();
    combineClip(a, kRGN_AND);
}

void DeviceContext::excludeClipRect(QRectF r) {
    QPainterPath a;
    a.addPolygon(toTarget().map(QPolygonF(r.normalized())));
    a.closeSubpath();
    combineClip(a, kRGN_DIFF);
}

void DeviceContext::selectClipRegion(const std::vector<QRectF>& deviceRects, int mode,
                                     bool resetToDefault) {
    if (resetToDefault) {
        s_.clip.reset();
        applyClip();
        return;
    }
    QRegion region;
    for (const QRectF& r : deviceRects) {
        QRectF t = frameMap_.mapRect(r.normalized());
        if (!sane(t)) continue;
        region += t.toAlignedRect();
    }
    QPainterPath a;
    a.addRegion(region);
    combineClip(a, mode);
}

void DeviceContext::offsetClipRegion(QPointF d) {
    if (!s_.clip) return;
    QTransform t = toTarget();
    // Mapping the offset and the origin and taking their difference cancels the transform's
    // translation, leaving only the scaled and rotated shift.
    QPointF shift = t.map(d) - t.map(QPointF(0, 0));
    if (!std::isfinite(shift.x()) || !std::isfinite(shift.y())) return;
    s_.clip = s_.clip->translated(shift);
    applyClip();
}

// ---- pens, brushes, figures ---------------------------------------------

QPen DeviceContext::makePen(const QTransform& t, bool inTargetPixels) const {
    // Builds the pen for transform t. The pen width is scaled to device pixels to decide between a
    // cosmetic pen and a real width. For example, width 10 under a scale of 0.1 gives 1, which
    // becomes a cosmetic (width 0) one-pixel pen. When inTargetPixels is false, the logical width
    // is used and the painter's transform scales it.
    const LogPen& pen = s_.pen;
    const int style = pen.style & kPS_STYLE_MASK;
    if (style == kPS_NULL) return QPen(Qt::NoPen);
    QPen q(pen.color);
    const double deviceWidth = pen.width * linearScale(t);
    if (!std::isfinite(deviceWidth)) return QPen(Qt::NoPen);
    const bool cosmetic = deviceWidth < 1.5;  // one device pixel, whatever the mapping
    // A pen wider than any picture is as wide as needed to cover the frame.
    if (cosmetic)
        q.setWidthF(0.0);
    else
        q.setWidthF(inTargetPixels ? std::min(deviceWidth, kMaxPenWidth) : pen.width);
    // Only extended pens carry cap and join bits. Any value not named falls back to round, and
    // plain pens are always round.
    if (pen.extended) {
        switch (pen.style & kPS_ENDCAP_MASK) {
        case kPS_ENDCAP_SQUARE: q.setCapStyle(Qt::SquareCap); break;
        case kPS_ENDCAP_FLAT: q.setCapStyle(Qt::FlatCap); break;
        default: q.setCapStyle(Qt::RoundCap); break;
        }
        switch (pen.style & kPS_JOIN_MASK) {
        case kPS_JOIN_BEVEL: q.setJoinStyle(Qt::BevelJoin); break;
        case kPS_JOIN_MITER: q.setJoinStyle(Qt::MiterJoin); break;
        default: q.setJoinStyle(Qt::RoundJoin); break;
        }
    } else {
        q.setCapStyle(Qt::RoundCap);
        q.setJoinStyle(Qt::RoundJoin);
    }
    // Styled lines are drawn one pixel wide, as GDI draws them; wide pens
    // are solid unless the metafile gave its own dash pattern.
    if (cosmetic || pen.extended) {
        // Dashes apply only to one-pixel pens or to extended pens. A wide plain pen stays solid
        // even when its style asks for dashes.
        switch (style) {
        case kPS_DASH: q.setStyle(Qt::DashLine); break;
        case kPS_DOT:
        case kPS_ALTERNATE: q.setStyle(Qt::DotLine); break;
        case kPS_DASHDOT: q.setStyle(Qt::DashDotLine); break;
        case kPS_DASHDOTDOT: q.setStyle(Qt::DashDotDotLine); break;
        case kPS_USERSTYLE:
            // Qt measures dash lengths in pen widths, so the metafile's lengths are divided by the
            // width. Pen width 4 with dashes {8, 4} gives {2, 1}. A pattern needs pairs, and each
            // entry is kept at 0.01 or more.
            if (!pen.dashes.empty() && pen.dashes.size() % 2 == 0 && pen.width > 0) {
                QList<qreal> pattern;
                for (double d : pen.dashes) pattern.append(std::max(d / pen.width, 0.01));
                q.setDashPattern(pattern);
            }
            break;
        default: break;
        }
        // Flat caps stop Qt from lengthening each dash of a one-pixel styled line.
        if (cosmetic) q.setCapStyle(Qt::FlatCap);
    }
    return q;
}

// Hatch indexes 0 to 5 choose a Qt pattern, and any other index gives a solid brush. Pattern
// brushes without a decoded image fall back to their colour. The null style and unknown styles
// give no brush.
QBrush DeviceContext::makeBrush(const LogBrush& b) const {
    switch (b.style) {
    case kBS_SOLID: return QBrush(b.color);
    case kBS_HATCHED: {
        static const Qt::BrushStyle hatches[] = {Qt::HorPattern,   Qt::VerPattern,
                                                 Qt::FDiagPattern, Qt::BDiagPattern,
                                                 Qt::CrossPattern, Qt::DiagCrossPattern};
        return QBrush(b.color, b.hatch >= 0 && b.hatch < 6 ? hatches[b.hatch] : Qt::SolidPattern);
    }
    case kBS_PATTERN:
    case kBS_DIBPATTERN:
    case kBS_DIBPATTERNPT:
        if (!b.pattern.isNull()) return QBrush(b.pattern);
        return QBrush(b.color);
    default: return QBrush(Qt::NoBrush);
    }
}

// A path bracket opened with a figure that continues from the current position needs that position
// as its start, mapped to target pixels like everything else in path_.
void DeviceContext::pathEnsureStart() {
    if (!havePath_) {
        path_.moveTo(toTarget().map(s_.current));
        havePath_ = true;
    }
}

// The path is already in target pixels, so the painter is placed at identity. The pen is built
// against the full transform so that its width is scaled to target pixels.
void DeviceContext::drawTargetPath(const QPainterPath& target, bool fill, bool stroke) {
    if (!sane(target.boundingRect())) return;
    place(QTransform());
    QPainterPath path = target;
    path.setFillRule(s_.polyFillMode == kWINDING ? Qt::WindingFill : Qt::OddEvenFill);
    p_.setBackground(s_.bkColor);
    p_.setBackgroundMode(s_.bkMode == kOPAQUE ? Qt::OpaqueMode : Qt::TransparentMode);
    if (fill) p_.fillPath(path, makeBrush(s_.brush));
    if (stroke) {
        p_.strokePath(path, makePen(toTarget(), true));
    }
}

// Inside a path bracket the figure is only added to path_, mapped to target pixels, and nothing is
// drawn. Outside one, the figure is drawn under the logical-to-target transform after its mapped
// bounds pass sane.
void DeviceContext::drawFigure(const QPainterPath& logical, bool fill, bool stroke) {
    const QTransform t = toTarget();
    if (!finite(t)) return;
    if (inPath_) {
        path_.addPath(t.map(logical));
        havePath_ = true;
        return;
    }
    if (!sane(t.mapRect(logical.boundingRect()))) return;
    place(t);
    QPainterPath path = logical;
    path.setFillRule(s_.polyFillMode == kWINDING ? Qt::WindingFill : Qt::OddEvenFill);
    p_.setBackground(s_.bkColor);
    p_.setBackgroundMode(s_.bkMode == kOPAQUE ? Qt::OpaqueMode : Qt::TransparentMode);
    // A null brush skips the fill call entirely, rather than filling with an empty brush.
    if (fill && s_.brush.style != kBS_NULL) p_.fillPath(path, makeBrush(s_.brush));
    if (stroke) {
        // QPen takes widths below 32768 only; wider logical pens (tiny
        // logical units) are stroked in target pixels instead.
        const bool inTarget = s_.pen.width > kMaxPenWidth;
        const QPen pen = makePen(t, inTarget);
        // Returning here skips only the stroke; the fill above has already been drawn.
        if (pen.style() == Qt::NoPen) return;
        if (inTarget) {
            place(QTransform());
            p_.strokePath(t.map(path), pen);
        } else {
            p_.strokePath(path, pen);
        }
    }
}

void DeviceContext::strokeOpen(const QPainterPath& logical) { drawFigure(logical, false, true); }

// ---- lines and curves ------------------------------------------------------

void DeviceContext::moveTo(QPointF p) {
    s_.current = p;
    if (inPath_) {
        path_.moveTo(toTarget().map(p));
        havePath_ = true;
    }
}

// Goes through polylineTo, so it obeys the same path-bracket and current-position rules.
void DeviceContext::lineTo(QPointF p) { polylineTo({p}); }

// Draws from the current position through every point and leaves the current position at the last
// point. An empty list changes nothing.
void DeviceContext::polylineTo(const std::vector<QPointF>& pts) {
    if (pts.empty()) return;
    if (inPath_) {
        pathEnsureStart();
        const QTransform t = toTarget();
        for (QPointF q : pts) path_.lineTo(t.map(q));
    } else {
        QPainterPath path(s_.current);
        for (QPointF q : pts) path.lineTo(q);
        strokeOpen(path);
    }
    s_.current = pts.back();
}

// Unlike polylineTo, this neither reads nor moves the current position. Fewer than 2 points draw
// nothing.
void DeviceContext::polyline(const std::vector<QPointF>& pts) {
    if (pts.size() < 2) return;
    if (inPath_) {
        const QTransform t = toTarget();
        path_.moveTo(t.map(pts[0]));
        for (std::size_t i = 1; i < pts.size(); ++i) path_.lineTo(t.map(pts[i]));
        havePath_ = true;
        return;
    }
    QPainterPath path(pts[0]);
    for (std::size_t i = 1; i < pts.size(); ++i) path.lineTo(pts[i]);
    strokeOpen(path);
}

void DeviceContext::polyPolyline(const std::vector<std::vector<QPointF>>& lines) {
    for (const auto& l : lines) polyline(l);
}

// The first point is followed by full groups of three points, and any points left over are
// ignored. Six points make one curve from points 0 to 3, and points 4 and 5 are dropped.
void DeviceContext::polyBezier(const std::vector<QPointF>& pts) {
    if (pts.size() < 4) return;
    QPainterPath path(pts[0]);
    for (std::size_t i = 1; i + 2 < pts.size(); i += 3)
        path.cubicTo(pts[i], pts[i + 1], pts[i + 2]);
    if (inPath_) {
        path_.addPath(toTarget().map(path));
        havePath_ = true;
        return;
    }
    strokeOpen(path);
}

// Curves continue from the current position, which ends at the last point of the last full group.
// Seven points give two curves and leave it at pts[5], so pts[6] is ignored.
void DeviceContext::polyBezierTo(const std::vector<QPointF>& pts) {
    if (pts.size() < 3) return;
    if (inPath_) {
        pathEnsureStart();
        const QTransform t = toTarget();
        for (std::size_t i = 0; i + 2 < pts.size(); i += 3)
            path_.cubicTo(t.map(pts[i]), t.map(pts[i + 1]), t.map(pts[i + 2]));
    } else {
        QPainterPath path(s_.current);
        for (std::size_t i = 0; i + 2 < pts.size(); i += 3)
            path.cubicTo(pts[i], pts[i + 1], pts[i + 2]);
        strokeOpen(path);
    }
    s_.current = pts[(pts.size() / 3) * 3 - 1];
}

void DeviceContext::polyDraw(const std::vector<QPointF>& pts,
                             const std::vector<std::uint8_t>& types) {
    // PT_MOVETO 6, PT_LINETO 2, PT_BEZIERTO 4, PT_CLOSEFIGURE flag 1.
    QPainterPath path(s_.current);
    QPointF figureStart = s_.current;
    const std::size_t n = std::min(pts.size(), types.size());
    for (std::size_t i = 0; i < n; ++i) {
        // The low bit is the close flag; the remaining bits give the point's kind.
        const int type = types[i] & ~1;
        if (type == 6) {
            path.moveTo(pts[i]);
            figureStart = pts[i];
        } else if (type == 2) {
            path.lineTo(pts[i]);
        } else if (type == 4 && i + 2 < n) {
            path.cubicTo(pts[i], pts[i + 1], pts[i + 2]);
            i += 2;
        } else {
            // The current position keeps any updates made by the points before the malformed one.
            return;  // a malformed type array draws nothing, as GDI refuses it
        }
        // After closing, the path moves back to the figure's start, so a following line begins
        // there, as in GDI.
        if (types[i] & 1) {
            path.closeSubpath();
            path.moveTo(figureStart);
        }
        s_.current = path.currentPosition();
    }
    if (inPath_) {
        path_.addPath(toTarget().map(path));
        havePath_ = true;
    } else {
        strokeOpen(path);
    }
}

// ---- closed figures ------------------------------------------------------

void DeviceContext::polygons(const std::vector<std::vector<QPointF>>& polys) {
    // All polygons go into one path so that the fill rule applies across them; in alternate mode,
    // overlapping parts cancel. Polygons with fewer than 2 points are skipped.
    QPainterPath path;
    for (const auto& poly : polys) {
        if (poly.size() < 2) continue;
        path.addPolygon(QPolygonF(QList<QPointF>(poly.begin(), poly.end())));
        path.closeSubpath();
    }
    if (!path.isEmpty()) drawFigure(path, true, true);
}

void DeviceContext::rectangle(QRectF box) {
    QPainterPath path;
    path.addRect(box.normalized());
    drawFigure(path, true, true);
}

// The corner size is the ellipse's full width and height, and Qt takes radii, hence the halving.
void DeviceContext::roundRect(QRectF box, QSizeF corner) {
    QPainterPath path;
    path.addRoundedRect(box.normalized(), std::abs(corner.width()) / 2,
                        std::abs(corner.height()) / 2);
    drawFigure(path, true, true);
}

void DeviceContext::ellipse(QRectF box) {
    QPainterPath path;
    path.addEllipse(box.normalized());
    drawFigure(path, true, true);
}

// For example, take a box at (0, 0) of size 100 with start (100, 50) and end (50, 0). This gives
// from = 0 and to = 90. Counter-clockwise, the sweep is 90. Clockwise, it is -normDeg(-90) = -270.
// Equal angles give a full turn. An empty box sets ok to false and returns an empty path.
QPainterPath DeviceContext::arcPath(QRectF box, QPointF start, QPointF end, bool& ok,
                                    QPointF* arcStart, QPointF* arcEnd) const {
    box = box.normalized();
    ok = box.width() > 0 && box.height() > 0;
    QPainterPath path;
    if (!ok) return path;
    const QPointF c = box.center();
    const double a = box.width() / 2, b = box.height() / 2;
    // The arc runs between the rays from the centre through start and end;
    // Qt's angles are those of the ellipse's parametrisation, y upwards.
    auto param = [&](QPointF p) {
        // Scaling the ray's components by the other semi-axis turns the ray's angle into the
        // ellipse's parametric angle, so the point Qt picks lies on that ray.
        return std::atan2(-(p.y() - c.y()) * a, (p.x() - c.x()) * b) * 180.0 / M_PI;
    };
    const double from = param(start), to = param(end);
    double sweep;
    if (s_.arcDirection == kAD_COUNTERCLOCKWISE) {
        sweep = normDeg(to - from);
        if (sweep == 0) sweep = 360;
    } else {
        sweep = -normDeg(from - to);
        if (sweep == 0) sweep = -360;
    }
    path.arcMoveTo(box, from);
    if (arcStart) *arcStart = path.currentPosition();
    path.arcTo(box, from, sweep);
    if (arcEnd) *arcEnd = path.currentPosition();
    return path;
}

void DeviceContext::arc(QRectF box, QPointF start, QPointF end, ArcKind kind) {
    bool ok;
    QPointF arcStart, arcEnd;
    QPainterPath path = arcPath(box, start, end, ok, &arcStart, &arcEnd);
    if (!ok) return;
    switch (kind) {
    case ArcKind::Arc: strokeOpen(path); break;
    // ArcTo joins the current position to the arc's start with a line, and moves the current
    // position to the arc's end. In a bracket, connectPath adds that line from path_'s last point.
    case ArcKind::ArcTo: {
        QPainterPath full(s_.current);
        full.lineTo(arcStart);
        full.connectPath(path);
        if (inPath_) {
            pathEnsureStart();
            path_.connectPath(toTarget().map(path));
        } else {
            strokeOpen(full);
        }
        s_.current = arcEnd;
        break;
    }
    case ArcKind::Chord:
        path.closeSubpath();
        drawFigure(path, true, true);
        break;
    // The pie runs from the centre to the arc's start, along the arc, and closes back to the
    // centre.
    case ArcKind::Pie: {
        QPainterPath pie(box.normalized().center());
        pie.lineTo(arcStart);
        pie.connectPath(path);
        pie.closeSubpath();
        drawFigure(pie, true, true);
        break;
    }
    }
}

// The sweep is clamped to ten turns either way, which bounds the number of segments. A line joins
// the current position to the arc's start, and the current position ends at the arc's end.
void DeviceContext::angleArc(QPointF center, double radius, double startDeg, double sweepDeg) {
    if (!std::isfinite(startDeg) || !std::isfinite(sweepDeg) || radius <= 0) return;
    sweepDeg = std::clamp(sweepDeg, -3600.0, 3600.0);
    const QRectF box(center.x() - radius, center.y() - radius, 2 * radius, 2 * radius);
    QPainterPath arcOnly;
    arcOnly.arcMoveTo(box, startDeg);
    const QPointF arcStart = arcOnly.currentPosition();
    arcOnly.arcTo(box, startDeg, sweepDeg);
    if (inPath_) {
        pathEnsureStart();
        const QTransform t = toTarget();
        path_.lineTo(t.map(arcStart));
        path_.connectPath(t.map(arcOnly));
    } else {
        QPainterPath path(s_.current);
        path.lineTo(arcStart);
        path.connectPath(arcOnly);
        strokeOpen(path);
    }
    s_.current = arcOnly.currentPosition();
}

// Fills exactly the target pixel that holds the mapped point. Points that are not finite or lie
// beyond kMaxCoord are dropped.
void DeviceContext::setPixel(QPointF p, QColor c) {
    const QPointF t = toTarget().map(p);
    if (!std::isfinite(t.x()) || !std::isfinite(t.y()) || std::abs(t.x()) > kMaxCoord ||
        std::abs(t.y()) > kMaxCoord)
        return;
    place(QTransform());
    p_.fillRect(QRectF(std::floor(t.x()), std::floor(t.y()), 1, 1), c);
}

// Region rectangles are filled with the winding rule, so overlapping rectangles are painted once.
// A null brush means the currently selected brush. Inside a path bracket nothing happens.
void DeviceContext::fillRegion(const std::vector<QRectF>& rects, const LogBrush* brush) {
    if (inPath_) return;
    const QTransform t = toTarget();
    if (!finite(t)) return;
    QPainterPath path;
    for (const QRectF& r : rects) path.addPolygon(t.map(QPolygonF(r.normalized())));
    if (!sane(path.boundingRect())) return;
    place(QTransform());
    path.setFillRule(Qt::WindingFill);
    p_.fillPath(path, makeBrush(brush ? *brush : s_.brush));
}

// ---- paths ---------------------------------------------------------------

void DeviceContext::beginPath() {
    // Opening a bracket discards any path not yet used.
    inPath_ = true;
    havePath_ = false;
    path_ = QPainterPath();
}

void DeviceContext::closeFigure() {
    if (inPath_ && havePath_) path_.closeSubpath();
}

// Acts only once the bracket is closed and something was added. The path is then consumed, so a
// second fill does nothing.
void DeviceContext::fillPath() {
    if (inPath_ || !havePath_) return;
    drawTargetPath(path_, true, false);
    abortPath();
}

void DeviceContext::strokePath() {
    if (inPath_ || !havePath_) return;
    drawTargetPath(path_, false, true);
    abortPath();
}

void DeviceContext::strokeAndFillPath() {
    if (inPath_ || !havePath_) return;
    drawTargetPath(path_, true, true);
    abortPath();
}

// path_ is already in target pixels, the same space as clip areas, so it combines with no further
// mapping.
void DeviceContext::selectClipPath(int mode) {
    if (inPath_ || !havePath_) return;
    QPainterPath area = path_;
    area.setFillRule(s_.polyFillMode == kWINDING ? Qt::WindingFill : Qt::OddEvenFill);
    abortPath();
    combineClip(area, mode);
}

// ---- text ----------------------------------------------------------------

void DeviceContext::textOut(QPointF ref, const QString& text, const std::vector<double>& dx,
                            std::uint32_t options, std::optional<QRectF> rect) {
    if (inPath_) return;
    const QTransform t = toTarget();
    if (!finite(t)) return;
    const bool updateCp = s_.textAlign & kTA_UPDATECP;
    // With TA_UPDATECP the record's reference point is ignored, and text starts at the current
    // position.
    if (updateCp) ref = s_.current;

    // The opaque box and the clip box are logical rectangles.
    if (rect && (options & kETO_OPAQUE)) {
        QRectF box = t.mapRect(rect->normalized());
        if (sane(box)) {
            place(t);
            p_.fillRect(rect->normalized(), s_.bkColor);
        }
    }
    // Text given as glyph indexes is not drawn, but its opaque box above still is.
    if (text.isEmpty() || (options & kETO_GLYPH_INDEX)) return;

    // Sizes in target pixels: the logical y axis gives the font's height,
    // the x axis the stretch along the baseline.
    const QPointF origin = t.map(ref);
    // These are the images of the logical unit vectors. Their lengths are the target pixels per
    // logical unit along x and y; a uniform scale of 2 gives sx = sy = 2.
    const QPointF ux = t.map(ref + QPointF(1, 0)) - origin;
    const QPointF uy = t.map(ref + QPointF(0, 1)) - origin;
    const double sx = std::hypot(ux.x(), ux.y()), sy = std::hypot(uy.x(), uy.y());
    if (!(sx > 0) || !(sy > 0) || !std::isfinite(origin.x()) || !std::isfinite(origin.y())) return;
    if (std::abs(origin.x()) > kMaxCoord || std::abs(origin.y()) > kMaxCoord) return;

    const double logicalHeight = s_.font.height;
    QFont font(s_.font.face.isEmpty() ? QStringLiteral("sans-serif") : s_.font.face);
    font.setWeight(
        static_cast<QFont::Weight>(std::clamp((s_.font.weight ? s_.font.weight : 400), 1, 1000)));
    font.setItalic(s_.font.italic);
    font.setUnderline(s_.font.underline);
    font.setStrikeOut(s_.font.strikeOut);
    font.setStyleStrategy(QFont::PreferAntialias);
    // A height of 0 asks for the default size, 12 points on the reference device.
    double px = logicalHeight != 0 ? std::abs(logicalHeight) * sy
                                   : 12.0 / 72.0 * 25.4 * pxPerMm_.y() * linearScale(frameMap_);
    if (!(px >= 0.5) || px > 5000) return;  // too small to see, or absurd
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(px))));
    // A positive height is the cell height, ascent plus descent. The size is scaled so that the
    // cell fits: px 20 with a cell of 25 gives 20 × 20 / 25 = 16.
    if (logicalHeight > 0) {  // cell height: ascent plus descent
        QFontMetricsF m(font);
        if (m.height() > 0)
            font.setPixelSize(
                std::max(1, static_cast<int>(std::lround(std::min(px * px / m.height(), 5000.0)))));
    }
    // An anisotropic mapping widens or narrows the glyphs by the ratio of its axis scales.
    double stretch = sx / sy;
    QFontMetricsF metrics(font);
    // For example, font width 10 with sx 1 and an average character width of 8 gives a stretch of
    // 1.25, clamped to between 0.05 and 20.
    if (s_.font.width != 0 && metrics.averageCharWidth() > 0) {
        // A requested average character width narrows or widens the glyphs.
        stretch = std::clamp(std::abs(s_.font.width) * sx / metrics.averageCharWidth(), 0.05, 20.0);
    }

    // Advances along the baseline, in the text's own pixels.
    std::vector<double> advances;
    double total = 0;
    if (!dx.empty()) {
        // Each logical advance becomes target pixels and is then divided by stretch, because the
        // painter scales x by stretch afterwards. Characters without an entry advance by 0.
        for (qsizetype i = 0; i < text.size(); ++i) {
            double a = i < static_cast<qsizetype>(dx.size())
                           ? dx[static_cast<std::size_t>(i)] * sx / stretch
                           : 0;
            if (!std::isfinite(a)) a = 0;
            advances.push_back(a);
            total += a;
        }
    } else {
        total = metrics.horizontalAdvance(text);
    }

    double x = 0, y = 0;
    // h takes bits 1 and 2 (left, right, centre), and v takes bits 3 and 4 (top, bottom,
    // baseline).
    const std::uint32_t h = s_.textAlign & 6, v = s_.textAlign & kTA_BASELINE;
    if (h == kTA_CENTER)
        x = -total / 2;
    else if (h == kTA_RIGHT)
        x = -total;
    // Top alignment moves the baseline down by the ascent, so the tops of the glyphs sit at the
    // reference point.
    if (v == kTA_BASELINE)
        y = 0;
    else if (v == kTA_BOTTOM)
        y = -metrics.descent();
    else
        y = metrics.ascent();

    QTransform tt;
    tt.translate(origin.x(), origin.y());
    // Escapement is in tenths of a degree, counter-clockwise with y pointing up, hence the
    // negation in target space. The logical x axis's own rotation is added, using |ux.x()| so that
    // a mirrored axis does not turn the text upside down.
    double angle = -static_cast<double>(s_.font.escapement) / 10.0;
    if (std::abs(ux.y()) > 1e-9 * sx) angle += std::atan2(ux.y(), std::abs(ux.x())) * 180.0 / M_PI;
    tt.rotate(angle);
    tt.scale(stretch, 1);
    place(tt);
    if (rect && (options & kETO_CLIPPED)) {
        p_.save();
        QPainterPath clip;
        // The clip rectangle is logical. t takes it to target pixels, and tt's inverse takes it
        // into the text's own space, where the painter now is.
        clip.addPolygon(tt.inverted().map(t.map(QPolygonF(rect->normalized()))));
        p_.setClipPath(clip, Qt::IntersectClip);
    }
    // An opaque background box is drawn behind the text only when ETO_OPAQUE has not already
    // filled one.
    if (s_.bkMode == kOPAQUE && !(rect && (options & kETO_OPAQUE)))
        p_.fillRect(QRectF(x, y - metrics.ascent(), total, metrics.ascent() + metrics.descent()),
                    s_.bkColor);
    p_.setFont(font);
    p_.setPen(s_.textColor);
    if (advances.empty()) {
        p_.drawText(QPointF(x, y), text);
    } else {
        double pos = x;
        for (qsizetype i = 0; i < text.size(); ++i) {
            QString glyph(text[i]);
            double adv = advances[static_cast<std::size_t>(i)];
            // A surrogate pair is drawn as one character, and its two advances are added together.
            if (text[i].isHighSurrogate() && i + 1 < text.size()) {
                glyph.append(text[i + 1]);
                ++i;
                adv += advances[static_cast<std::size_t>(i)];
            }
            p_.drawText(QPointF(pos, y), glyph);
            pos += adv;
        }
    }
    if (rect && (options & kETO_CLIPPED)) p_.restore();
    if (updateCp) {
        // Only the horizontal advance moves the current position.
        const double logicalAdvance = (h == kTA_RIGHT ? -total : total) * stretch / sx;
        s_.current = ref + QPointF(logicalAdvance, 0);
    }
}

// ---- bitmaps -------------------------------------------------------------

std::optional<detail::Dib> DeviceContext::decodeBitmap(ByteReader info, ByteReader bits) {
    // Every bitmap in one playback draws on the same pixel budget, so many images together cannot
    // exceed the picture limit.
    return detail::decodeDib(info, bits, detail::DibRole::Picture, &bitmapBudget_);
}

std::optional<detail::Dib> DeviceContext::decodePackedBitmap(ByteReader packed) {
    return detail::decodePackedDib(packed, detail::DibRole::Picture, &bitmapBudget_);
}

void DeviceContext::stretchBlt(QRectF dest, const QImage* image, QRectF src, std::uint32_t rop,
                               double opacity) {
    if (inPath_) return;
    const QTransform t = toTarget();
    // Mirrored images have negative extents, so only zero extents are refused.
    if (!finite(t) || dest.width() == 0 || dest.height() == 0) return;
    if (!sane(t.mapRect(dest.normalized()))) return;
    place(t);
    switch (rop) {
    // These operations ignore the source, so they are handled before the null-image check.
    case 0x00000042: p_.fillRect(dest, Qt::black); return;            // BLACKNESS
    case 0x00FF0062: p_.fillRect(dest, Qt::white); return;            // WHITENESS
    case 0x00F00021: p_.fillRect(dest, makeBrush(s_.brush)); return;  // PATCOPY
    case 0x00AA0029: return;                                          // destination kept
    default: break;
    }
    if (!image || image->isNull()) return;
    // Mirroring comes from negative extents on either side.
    bool flipX = (dest.width() < 0) != (src.width() < 0);
    bool flipY = (dest.height() < 0) != (src.height() < 0);
    dest = dest.normalized();
    // The source is cut to the image's bounds. A source lying wholly outside the image draws
    // nothing.
    src = src.normalized().intersected(QRectF(image->rect()));
    if (src.isEmpty()) return;
    // Only a mirrored part is copied; the copy is mirrored in place.
    const QRect part = src.toAlignedRect();
    QImage mirrored;
    if (flipX || flipY) mirrored = image->copy(part).mirrored(flipX, flipY);
    QPainter::CompositionMode mode = QPainter::CompositionMode_SourceOver;
    switch (rop) {
    case 0x00CC0020: break;                                                     // SRCCOPY
    case 0x008800C6: mode = QPainter::RasterOp_SourceAndDestination; break;     // SRCAND
    case 0x00EE0086: mode = QPainter::RasterOp_SourceOrDestination; break;      // SRCPAINT
    case 0x00660046: mode = QPainter::RasterOp_SourceXorDestination; break;     // SRCINVERT
    case 0x00330008: mode = QPainter::RasterOp_NotSource; break;                // NOTSRCCOPY
    case 0x00440328: mode = QPainter::RasterOp_SourceAndNotDestination; break;  // SRCERASE
    case 0x00BB0226: mode = QPainter::RasterOp_NotSourceOrDestination; break;   // MERGEPAINT
    default: break;  // other ternary operations: a plain copy is the closest picture
    }
    p_.setCompositionMode(mode);
    const qreal opacityBefore = p_.opacity();
    // The record's opacity multiplies any opacity already set and is undone afterwards, together
    // with the composition mode, so later drawing is not affected.
    p_.setOpacity(opacityBefore * opacity);
    if (mirrored.isNull())
        p_.drawImage(dest, *image, QRectF(part));
    else
        p_.drawImage(dest, mirrored);
    p_.setOpacity(opacityBefore);
    p_.setCompositionMode(QPainter::CompositionMode_SourceOver);
}

}  // namespace graphics::metafile
