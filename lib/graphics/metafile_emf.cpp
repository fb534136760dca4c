// Enhanced Metafile playback: walks the 32-bit records and hands each one
// it understands to the device context. A record is played only when it is
// long enough for every field the handler reads; anything else is skipped.

#include "graphics/metafile_internal.hpp"

#include "base/text.hpp"

#include <QPainter>

#include <cmath>

namespace graphics::metafile {

namespace {

// Plays an Enhanced Metafile onto a QPainter. playEnhanced maps the header's device frame onto the
// target rectangle, creates a DeviceContext whose object table is sized from the header, and cuts
// the byte stream into records by the type and size held in each record's first eight bytes. Each
// record gets its own ByteReader and goes to EmfPlayer::play. play checks the record's length and
// decodes fields at fixed offsets, using helpers for points, polygon lists, regions, transforms
// and fonts, then calls the matching DeviceContext method. State carries from record to record
// only through the DeviceContext: mapping, current position, paths, clipping and the object table
// that create, select and delete records fill and consult. The enum gives the record type numbers.
enum : std::uint32_t {
    EMR_HEADER = 1,
    EMR_POLYBEZIER = 2,
    EMR_POLYGON = 3,
    EMR_POLYLINE = 4,
    EMR_POLYBEZIERTO = 5,
    EMR_POLYLINETO = 6,
    EMR_POLYPOLYLINE = 7,
    EMR_POLYPOLYGON = 8,
    EMR_SETWINDOWEXTEX = 9,
    EMR_SETWINDOWORGEX = 10,
    EMR_SETVIEWPORTEXTEX = 11,
    EMR_SETVIEWPORTORGEX = 12,
    EMR_SETBRUSHORGEX = 13,
    EMR_EOF = 14,
    EMR_SETPIXELV = 15,
    EMR_SETMAPPERFLAGS = 16,
    EMR_SETMAPMODE = 17,
    EMR_SETBKMODE = 18,
    EMR_SETPOLYFILLMODE = 19,
    EMR_SETROP2 = 20,
    EMR_SETSTRETCHBLTMODE = 21,
    EMR_SETTEXTALIGN = 22,
    EMR_SETCOLORADJUSTMENT = 23,
    EMR_SETTEXTCOLOR = 24,
    EMR_SETBKCOLOR = 25,
    EMR_OFFSETCLIPRGN = 26,
    EMR_MOVETOEX = 27,
    EMR_SETMETARGN = 28,
    EMR_EXCLUDECLIPRECT = 29,
    EMR_INTERSECTCLIPRECT = 30,
    EMR_SCALEVIEWPORTEXTEX = 31,
    EMR_SCALEWINDOWEXTEX = 32,
    EMR_SAVEDC = 33,
    EMR_RESTOREDC = 34,
    EMR_SETWORLDTRANSFORM = 35,
    EMR_MODIFYWORLDTRANSFORM = 36,
    EMR_SELECTOBJECT = 37,
    EMR_CREATEPEN = 38,
    EMR_CREATEBRUSHINDIRECT = 39,
    EMR_DELETEOBJECT = 40,
    EMR_ANGLEARC = 41,
    EMR_ELLIPSE = 42,
    EMR_RECTANGLE = 43,
    EMR_ROUNDRECT = 44,
    EMR_ARC = 45,
    EMR_CHORD = 46,
    EMR_PIE = 47,
    EMR_SELECTPALETTE = 48,
    EMR_CREATEPALETTE = 49,
    EMR_LINETO = 54,
    EMR_ARCTO = 55,
    EMR_POLYDRAW = 56,
    EMR_SETARCDIRECTION = 57,
    EMR_BEGINPATH = 59,
    EMR_ENDPATH = 60,
    EMR_CLOSEFIGURE = 61,
    EMR_FILLPATH = 62,
    EMR_STROKEANDFILLPATH = 63,
    EMR_STROKEPATH = 64,
    EMR_FLATTENPATH = 65,
    EMR_WIDENPATH = 66,
    EMR_SELECTCLIPPATH = 67,
    EMR_ABORTPATH = 68,
    EMR_GDICOMMENT = 70,
    EMR_FILLRGN = 71,
    EMR_FRAMERGN = 72,
    EMR_INVERTRGN = 73,
    EMR_PAINTRGN = 74,
    EMR_EXTSELECTCLIPRGN = 75,
    EMR_BITBLT = 76,
    EMR_STRETCHBLT = 77,
    EMR_MASKBLT = 78,
    EMR_PLGBLT = 79,
    EMR_SETDIBITSTODEVICE = 80,
    EMR_STRETCHDIBITS = 81,
    EMR_EXTCREATEFONTINDIRECTW = 82,
    EMR_EXTTEXTOUTA = 83,
    EMR_EXTTEXTOUTW = 84,
    EMR_POLYBEZIER16 = 85,
    EMR_POLYGON16 = 86,
    EMR_POLYLINE16 = 87,
    EMR_POLYBEZIERTO16 = 88,
    EMR_POLYLINETO16 = 89,
    EMR_POLYPOLYLINE16 = 90,
    EMR_POLYPOLYGON16 = 91,
    EMR_POLYDRAW16 = 92,
    EMR_CREATEMONOBRUSH = 93,
    EMR_CREATEDIBPATTERNBRUSHPT = 94,
    EMR_EXTCREATEPEN = 95,
    EMR_SMALLTEXTOUT = 108,
    EMR_ALPHABLEND = 114,
};

// A bitmap record with this colour-usage value is skipped, because its colours index a palette.
constexpr std::uint32_t kDIB_PAL_COLORS = 1;

QPointF pointL(const ByteReader& r, std::size_t off) { return QPointF(r.i32(off), r.i32(off + 4)); }

// Reads left, top, right and bottom as two corner points, not as an origin plus a size.
QRectF rectL(const ByteReader& r, std::size_t off) {
    // RECTL is inclusive-exclusive for the drawing calls that take one.
    return QRectF(QPointF(r.i32(off), r.i32(off + 4)), QPointF(r.i32(off + 8), r.i32(off + 12)));
}

// count points at off, 32-bit or 16-bit coordinates; false if they do not fit.
bool readPoints(const ByteReader& r, std::size_t off, std::uint64_t count, bool small,
                std::vector<QPointF>& out) {
    // A 16-bit point takes 4 bytes and a 32-bit point 8. The whole span is checked before anything
    // is reserved, so a huge count is refused rather than allocated.
    const std::uint64_t each = small ? 4 : 8;
    if (!r.has(off, count * each)) return false;
    out.reserve(static_cast<std::size_t>(count));
    for (std::uint64_t i = 0; i < count; ++i) {
        const std::size_t o = off + static_cast<std::size_t>(i * each);
        out.emplace_back(small ? r.i16(o) : r.i32(o), small ? r.i16(o + 2) : r.i32(o + 4));
    }
    return true;
}

// nPolys, total count, the counts, then the points.
bool readPolyPoly(const ByteReader& r, bool small, std::vector<std::vector<QPointF>>& out) {
    // The fixed part is 32 bytes: polygon count at 24, total point count at 28, then one count per
    // polygon. For 2 polygons with counts 2 and 3 and a total of 5, the points start at 40; the
    // first polygon takes points 0-1 and the second takes 2-4.
    if (!r.has(0, 32)) return false;
    const std::uint64_t polys = r.u32(24), total = r.u32(28);
    if (!r.has(32, polys * 4)) return false;
    std::vector<QPointF> pts;
    if (!readPoints(r, static_cast<std::size_t>(32 + polys * 4), total, small, pts)) return false;
    std::uint64_t at = 0;
    for (std::uint64_t i = 0; i < polys; ++i) {
        const std::uint64_t n = r.u32(static_cast<std::size_t>(32 + i * 4));
        // A count larger than the points left fails the whole record. Counts summing to less than
        // the total leave trailing points unused.
        if (n > total - at) return false;
        out.emplace_back(pts.begin() + static_cast<std::ptrdiff_t>(at),
                         pts.begin() + static_cast<std::ptrdiff_t>(at + n));
        at += n;
    }
    return true;
}

// Reads the region's 32-byte header and the 16-byte rectangles after it. A header size other than
// 32, more rectangles than cb bytes can hold, or more than 20000 rectangles yields an empty list.
// For example, cb = 64 allows at most two rectangles.
std::vector<QRectF> regionRects(const ByteReader& r, std::size_t off, std::uint64_t cb) {
    std::vector<QRectF> rects;
    if (cb < 32 || !r.has(off, cb)) return rects;
    const std::uint64_t headerSize = r.u32(off), count = r.u32(off + 8);
    if (headerSize != 32 || count > (cb - 32) / 16 || count > 20000) return rects;
    for (std::uint64_t i = 0; i < count; ++i)
        rects.push_back(rectL(r, static_cast<std::size_t>(off + 32 + i * 16)));
    return rects;
}

QTransform xform(const ByteReader& r, std::size_t off) {
    // The six floats map in order onto QTransform's m11, m12, m21, m22, dx and dy.
    return QTransform(r.f32(off), r.f32(off + 4), r.f32(off + 8), r.f32(off + 12), r.f32(off + 16),
                      r.f32(off + 20));
}

// Reads the fields DeviceContext uses and skips the rest. The face name is read as up to 32 UTF-16
// units and ends at the first zero.
LogFont logFontW(const ByteReader& r, std::size_t off) {
    LogFont f;
    f.height = r.i32(off);
    f.width = r.i32(off + 4);
    f.escapement = r.i32(off + 8);
    f.weight = r.i32(off + 16);
    f.italic = r.u8(off + 20);
    f.underline = r.u8(off + 21);
    f.strikeOut = r.u8(off + 22);
    for (std::size_t i = 0; i < 32; ++i) {
        const char16_t c = r.u16(off + 28 + 2 * i);
        if (!c) break;
        f.face.append(QChar(c));
    }
    return f;
}

// Holds nothing but the DeviceContext reference, so each call works from its record alone.
class EmfPlayer {
public:
    explicit EmfPlayer(DeviceContext& dc) : dc_(dc) {}
    void play(std::uint32_t type, const ByteReader& r);

private:
    void polyPoints(std::uint32_t type, const ByteReader& r);
    void bitmap(std::uint32_t type, const ByteReader& r);
    // The bitmap a record locates from at on: the offset and size of its
    // header and colour table, then of its bits.
    std::optional<detail::Dib> recordBitmap(const ByteReader& r, std::size_t at);
    void text(const ByteReader& r, bool wide);
    void smallText(const ByteReader& r);

    DeviceContext& dc_;
};

void EmfPlayer::polyPoints(std::uint32_t type, const ByteReader& r) {
    const bool small = type >= EMR_POLYBEZIER16;
    // Each 16-bit record type maps to its 32-bit counterpart by a fixed offset: EMR_POLYGON16 (86)
    // becomes 86 - 85 + 2 = 3, which is EMR_POLYGON.
    const std::uint32_t base = small ? type - EMR_POLYBEZIER16 + EMR_POLYBEZIER : type;
    if (base == EMR_POLYPOLYLINE || base == EMR_POLYPOLYGON) {
        std::vector<std::vector<QPointF>> polys;
        if (!readPolyPoly(r, small, polys)) return;
        if (base == EMR_POLYPOLYGON)
            dc_.polygons(polys);
        else
            dc_.polyPolyline(polys);
        return;
    }
    // Single-list records hold the count at 24 and the points from 28.
    if (!r.has(0, 28)) return;
    std::vector<QPointF> pts;
    if (!readPoints(r, 28, r.u32(24), small, pts)) return;
    switch (base) {
    case EMR_POLYBEZIER: dc_.polyBezier(pts); break;
    // A single polygon is passed as a one-element list.
    case EMR_POLYGON: dc_.polygons({pts}); break;
    case EMR_POLYLINE: dc_.polyline(pts); break;
    case EMR_POLYBEZIERTO: dc_.polyBezierTo(pts); break;
    case EMR_POLYLINETO: dc_.polylineTo(pts); break;
    default: break;
    }
}

std::optional<detail::Dib> EmfPlayer::recordBitmap(const ByteReader& r, std::size_t at) {
    return dc_.decodeBitmap(ByteReader(r.slice(r.u32(at), r.u32(at + 4))),
                            ByteReader(r.slice(r.u32(at + 8), r.u32(at + 12))));
}

void EmfPlayer::bitmap(std::uint32_t type, const ByteReader& r) {
    // Each case sets the destination, the source rectangle, the raster operation, and where the
    // colour usage and the four bitmap offset/size fields lie.
    QRectF dest, src;
    std::uint32_t rop;
    std::size_t usageAt, bitmapAt;
    bool flipSourceY = false;  // bottom-up DIB sources count y from the bottom
    switch (type) {
    case EMR_BITBLT:
    case EMR_STRETCHBLT:
    case EMR_ALPHABLEND: {
        if (!r.has(0, type == EMR_BITBLT ? 100 : 108)) return;
        dest = QRectF(r.i32(24), r.i32(28), r.i32(32), r.i32(36));
        rop = type == EMR_ALPHABLEND ? 0x00CC0020 : r.u32(40);
        // BitBlt has no source size, so it copies a source the size of the destination; the
        // stretching records read their source size at 100 and 104.
        const double w = type == EMR_BITBLT ? r.i32(32) : r.i32(100);
        const double h = type == EMR_BITBLT ? r.i32(36) : r.i32(104);
        src = QRectF(r.i32(44), r.i32(48), w, h);
        usageAt = 80;
        bitmapAt = 84;
        break;
    }
    case EMR_STRETCHDIBITS:
        if (!r.has(0, 80)) return;
        dest = QRectF(r.i32(24), r.i32(28), r.i32(72), r.i32(76));
        src = QRectF(r.i32(32), r.i32(36), r.i32(40), r.i32(44));
        bitmapAt = 48;
        usageAt = 64;
        rop = r.u32(68);
        flipSourceY = true;
        break;
    case EMR_SETDIBITSTODEVICE:
        if (!r.has(0, 76)) return;
        dest = QRectF(r.i32(24), r.i32(28), r.i32(40), r.i32(44));
        src = QRectF(r.i32(32), r.i32(36), r.i32(40), r.i32(44));
        bitmapAt = 48;
        usageAt = 64;
        // This record carries no raster operation, so it uses the same fixed code as alpha
        // blending.
        rop = 0x00CC0020;
        flipSourceY = true;
        break;
    default: return;
    }
    // A zero bits size means there is no bitmap, so the blit is drawn with no source image.
    if (r.u32(bitmapAt + 4) == 0) {  // no source: a pattern or fill operation
        dc_.stretchBlt(dest, nullptr, src, rop);
        return;
    }
    if (r.u32(usageAt) == kDIB_PAL_COLORS) return;  // colours index a palette we do not keep
    auto dib = recordBitmap(r, bitmapAt);
    if (!dib) return;
    // Converts a source top counted from the bottom row: with an image 100 high and a source top
    // of 10 and height of 20, the top becomes 70.
    if (flipSourceY && dib->bottomUp) src.moveTop(dib->image.height() - src.top() - src.height());
    if (type == EMR_ALPHABLEND) {
        // BLENDFUNCTION: constant alpha in the third byte; per-pixel alpha
        // when AC_SRC_ALPHA is set in the fourth.
        const std::uint32_t blend = r.u32(40);
        // Converted in place: the decoded pixels are the only copy.
        QImage img = std::move(dib->image);
        // Per-pixel alpha is used only when the flag is set and the decoder supplied an alpha
        // buffer. The buffer is indexed row by row, one entry per pixel.
        if ((blend >> 24) & 1 && !dib->alpha.empty()) {
            img.convertTo(QImage::Format_ARGB32_Premultiplied);
            for (int y = 0; y < img.height(); ++y) {
                auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
                for (int x = 0; x < img.width(); ++x) {
                    const int a = dib->alpha[static_cast<std::size_t>(y) * img.width() + x];
                    const QRgb c = line[x];
                    // already premultiplied in the file
                    line[x] = qRgba(std::min(qRed(c), a), std::min(qGreen(c), a),
                                    std::min(qBlue(c), a), a);
                }
            }
        }
        // The constant alpha byte becomes a 0..1 factor: 128 gives about 0.502.
        const double constant = ((blend >> 16) & 0xFF) / 255.0;
        dc_.stretchBlt(dest, &img, src, rop, constant);
        return;
    }
    dc_.stretchBlt(dest, &dib->image, src, rop);
}

void EmfPlayer::text(const ByteReader& r, bool wide) {
    // The fixed part is 76 bytes: reference point at 36, character count at 44, string offset at
    // 48, options at 52, rectangle at 56 and dx offset at 72.
    if (!r.has(0, 76)) return;
    const QPointF ref = pointL(r, 36);
    const std::uint64_t chars = r.u32(44);
    const std::uint32_t offString = r.u32(48), options = r.u32(52), offDx = r.u32(72);
    std::optional<QRectF> rect;
    if (options & (kETO_OPAQUE | kETO_CLIPPED)) rect = rectL(r, 56);
    const std::string_view raw = r.slice(offString, chars * (wide ? 2 : 1));
    if (raw.size() != chars * (wide ? 2 : 1)) {
        // When the string does not fit, the opaque or clip rectangle is still passed on with empty
        // text.
        if (rect) dc_.textOut(ref, {}, {}, options, rect);
        return;
    }
    QString s;
    if (wide) {
        for (std::size_t i = 0; i < chars; ++i)
            s.append(QChar(static_cast<char16_t>(r.u16(offString + 2 * i))));
    } else {
        s = base::fromWindows1252(raw);
    }
    std::vector<double> dx;
    // With this flag each dx entry is 8 bytes, and only the x advance is kept.
    const std::uint64_t step = (options & 0x2000) ? 8 : 4;  // ETO_PDY: x and y pairs
    // Spacing is used only when every entry is present; otherwise dx stays empty.
    if (offDx && r.has(offDx, chars * step)) {
        for (std::size_t i = 0; i < chars; ++i)
            dx.push_back(r.i32(offDx + static_cast<std::size_t>(i * step)));
    }
    dc_.textOut(ref, s, dx, options, rect);
}

void EmfPlayer::smallText(const ByteReader& r) {
    // The fixed part holds the reference at 8, the count at 16 and the options at 20. The optional
    // rectangle and then the characters follow from 36.
    if (!r.has(0, 36)) return;
    const QPointF ref = pointL(r, 8);
    const std::uint64_t chars = r.u32(16);
    const std::uint32_t options = r.u32(20);
    std::size_t off = 36;
    std::optional<QRectF> rect;
    if (!(options & 0x100)) {  // ETO_NO_RECT
        if (!r.has(36, 16)) return;
        rect = rectL(r, 36);
        off += 16;
    }
    const bool narrow = options & 0x200;  // ETO_SMALL_CHARS
    const std::string_view raw = r.slice(off, chars * (narrow ? 1 : 2));
    // Unlike the extended text record, a string that does not fit drops the whole record.
    if (raw.size() != chars * (narrow ? 1 : 2)) return;
    QString s;
    if (narrow) {
        s = base::fromWindows1252(raw);
    } else {
        for (std::size_t i = 0; i < chars; ++i)
            s.append(QChar(static_cast<char16_t>(r.u16(off + 2 * i))));
    }
    // The two record-specific flags are cleared before the options reach textOut.
    dc_.textOut(ref, s, {}, options & ~std::uint32_t{0x300}, rect);
}

void EmfPlayer::play(std::uint32_t type, const ByteReader& r) {
    const std::size_t size = r.size();
    // Every record starts with 8 bytes of type and size, so fields begin at offset 8, and need
    // compares against the record's own length.
    auto need = [&](std::size_t n) { return size >= n; };
    switch (type) {
    case EMR_POLYBEZIER:
    case EMR_POLYGON:
    case EMR_POLYLINE:
    case EMR_POLYBEZIERTO:
    case EMR_POLYLINETO:
    case EMR_POLYPOLYLINE:
    case EMR_POLYPOLYGON:
    case EMR_POLYBEZIER16:
    case EMR_POLYGON16:
    case EMR_POLYLINE16:
    case EMR_POLYBEZIERTO16:
    case EMR_POLYLINETO16:
    case EMR_POLYPOLYLINE16:
    case EMR_POLYPOLYGON16: polyPoints(type, r); break;
    case EMR_POLYDRAW:
    case EMR_POLYDRAW16: {
        if (!need(28)) break;
        const std::uint64_t n = r.u32(24);
        const bool small = type == EMR_POLYDRAW16;
        std::vector<QPointF> pts;
        if (!readPoints(r, 28, n, small, pts)) break;
        // The point-type bytes follow the points directly, one per point.
        const std::size_t typesAt = 28 + static_cast<std::size_t>(n * (small ? 4 : 8));
        const std::string_view t = r.slice(typesAt, n);
        if (t.size() != n) break;
        dc_.polyDraw(pts, std::vector<std::uint8_t>(t.begin(), t.end()));
        break;
    }
    case EMR_SETWINDOWEXTEX:
        if (need(16)) dc_.setWindowExt(pointL(r, 8));
        break;
    case EMR_SETWINDOWORGEX:
        if (need(16)) dc_.setWindowOrg(pointL(r, 8));
        break;
    case EMR_SETVIEWPORTEXTEX:
        if (need(16)) dc_.setViewportExt(pointL(r, 8));
        break;
    case EMR_SETVIEWPORTORGEX:
        if (need(16)) dc_.setViewportOrg(pointL(r, 8));
        break;
    case EMR_SETPIXELV:
        if (need(20)) dc_.setPixel(pointL(r, 8), colorRef(r.u32(16)));
        break;
    case EMR_SETMAPMODE:
        if (need(12)) dc_.setMapMode(r.i32(8));
        break;
    case EMR_SETBKMODE:
        if (need(12)) dc_.setBkMode(r.i32(8));
        break;
    case EMR_SETPOLYFILLMODE:
        if (need(12)) dc_.setPolyFillMode(r.i32(8));
        break;
    case EMR_SETTEXTALIGN:
        if (need(12)) dc_.setTextAlign(r.u32(8));
        break;
    case EMR_SETTEXTCOLOR:
        if (need(12)) dc_.setTextColor(colorRef(r.u32(8)));
        break;
    case EMR_SETBKCOLOR:
        if (need(12)) dc_.setBkColor(colorRef(r.u32(8)));
        break;
    case EMR_SETARCDIRECTION:
        if (need(12)) dc_.setArcDirection(r.i32(8));
        break;
    case EMR_OFFSETCLIPRGN:
        if (need(16)) dc_.offsetClipRegion(pointL(r, 8));
        break;
    case EMR_MOVETOEX:
        if (need(16)) dc_.moveTo(pointL(r, 8));
        break;
    case EMR_LINETO:
        if (need(16)) dc_.lineTo(pointL(r, 8));
        break;
    case EMR_EXCLUDECLIPRECT:
        if (need(24)) dc_.excludeClipRect(rectL(r, 8));
        break;
    case EMR_INTERSECTCLIPRECT:
        if (need(24)) dc_.intersectClipRect(rectL(r, 8));
        break;
    case EMR_SCALEVIEWPORTEXTEX:
        if (need(24)) dc_.scaleViewportExt(r.i32(8), r.i32(12), r.i32(16), r.i32(20));
        break;
    case EMR_SCALEWINDOWEXTEX:
        if (need(24)) dc_.scaleWindowExt(r.i32(8), r.i32(12), r.i32(16), r.i32(20));
        break;
    case EMR_SAVEDC: dc_.saveDC(); break;
    case EMR_RESTOREDC:
        if (need(12)) dc_.restoreDC(r.i32(8));
        break;
    case EMR_SETWORLDTRANSFORM:
        if (need(32)) dc_.setWorldTransform(xform(r, 8));
        break;
    case EMR_MODIFYWORLDTRANSFORM:
        if (need(36)) dc_.modifyWorldTransform(xform(r, 8), r.i32(32));
        break;
    case EMR_SELECTOBJECT:
        if (!need(12)) break;
        // A set high bit marks a stock object. When stockObject returns none for the index, the
        // selection is ignored.
        if (r.u32(8) & 0x80000000u) {
            if (auto stock = stockObject(r.u32(8))) dc_.selectObject(*stock);
        } else {
            dc_.selectObject(r.u32(8));
        }
        break;
    case EMR_DELETEOBJECT:
        if (need(12)) dc_.deleteObject(r.u32(8));
        break;
    case EMR_CREATEPEN: {
        if (!need(28)) break;
        LogPen pen;
        pen.style = r.i32(12);
        // Converting to double before std::abs keeps INT_MIN from overflowing: it becomes
        // 2147483648.
        pen.width = std::abs(static_cast<double>(r.i32(16)));  // INT_MIN included
        pen.color = colorRef(r.u32(24));
        dc_.setObject(r.u32(8), pen);
        break;
    }
    case EMR_EXTCREATEPEN: {
        if (!need(52)) break;
        LogPen pen;
        pen.extended = true;
        pen.style = r.i32(28);
        // The width is read only when any of the pen-type bits (0xF0000) are set. Otherwise the
        // width is 0.
        pen.width = (pen.style & 0xF0000) ? r.u32(32) : 0;  // cosmetic pens are one pixel
        pen.color = colorRef(r.u32(40));
        // Brush style 1 turns the pen's style into 5.
        if (r.u32(36) == 1) pen.style = (pen.style & ~0xF) | 5;  // BS_NULL brush: no line
        const std::uint64_t entries = r.u32(48);
        // Dash lengths are kept only when there are at most 64 and all of them are present;
        // otherwise the pen has no dash list.
        if (entries <= 64 && r.has(52, entries * 4)) {
            for (std::uint64_t i = 0; i < entries; ++i)
                pen.dashes.push_back(r.u32(static_cast<std::size_t>(52 + i * 4)));
        }
        dc_.setObject(r.u32(8), pen);
        break;
    }
    case EMR_CREATEBRUSHINDIRECT: {
        if (!need(24)) break;
        LogBrush b;
        b.style = r.i32(12);
        b.color = colorRef(r.u32(16));
        b.hatch = r.i32(20);
        dc_.setObject(r.u32(8), b);
        break;
    }
    case EMR_CREATEMONOBRUSH:
    case EMR_CREATEDIBPATTERNBRUSHPT: {
        if (!need(32)) break;
        LogBrush b;
        // Both pattern-brush records become style 3. The pattern stays empty when the bitmap does
        // not decode.
        b.style = 3;
        b.color = Qt::black;
        if (auto dib = recordBitmap(r, 16)) b.pattern = std::move(dib->image);
        dc_.setObject(r.u32(8), b);
        break;
    }
    case EMR_EXTCREATEFONTINDIRECTW:
        // 12 bytes of record header and object index, plus the 92 bytes logFontW may read.
        if (need(12 + 92)) dc_.setObject(r.u32(8), logFontW(r, 12));
        break;
    case EMR_CREATEPALETTE:
        // Palettes are not kept, but the slot is filled so later selects and deletes of this index
        // find an object.
        if (need(12)) dc_.setObject(r.u32(8), OtherObject{});
        break;
    case EMR_ANGLEARC:
        // The radius is read as unsigned, and the start and sweep angles as floats.
        if (need(28)) dc_.angleArc(pointL(r, 8), r.u32(16), r.f32(20), r.f32(24));
        break;
    case EMR_ELLIPSE:
        if (need(24)) dc_.ellipse(rectL(r, 8));
        break;
    case EMR_RECTANGLE:
        if (need(24)) dc_.rectangle(rectL(r, 8));
        break;
    case EMR_ROUNDRECT:
        if (need(32)) dc_.roundRect(rectL(r, 8), QSizeF(r.i32(24), r.i32(28)));
        break;
    case EMR_ARC:
    case EMR_CHORD:
    case EMR_PIE:
    case EMR_ARCTO: {
        if (!need(40)) break;
        const auto kind = type == EMR_ARC     ? DeviceContext::ArcKind::Arc
                          : type == EMR_CHORD ? DeviceContext::ArcKind::Chord
                          : type == EMR_PIE   ? DeviceContext::ArcKind::Pie
                                              : DeviceContext::ArcKind::ArcTo;
        dc_.arc(rectL(r, 8), pointL(r, 24), pointL(r, 32), kind);
        break;
    }
    case EMR_BEGINPATH: dc_.beginPath(); break;
    case EMR_ENDPATH: dc_.endPath(); break;
    case EMR_CLOSEFIGURE: dc_.closeFigure(); break;
    case EMR_FILLPATH: dc_.fillPath(); break;
    case EMR_STROKEANDFILLPATH: dc_.strokeAndFillPath(); break;
    case EMR_STROKEPATH: dc_.strokePath(); break;
    case EMR_ABORTPATH: dc_.abortPath(); break;
    case EMR_SELECTCLIPPATH:
        if (need(12)) dc_.selectClipPath(r.i32(8));
        break;
    case EMR_EXTSELECTCLIPRGN: {
        if (!need(16)) break;
        const std::uint32_t cb = r.u32(8);
        const int mode = r.i32(12);
        // An empty region is acted on only in copy mode, where the true flag asks selectClipRegion
        // to reset the clip. Other modes with no region data are ignored.
        if (cb == 0) {
            if (mode == kRGN_COPY) dc_.selectClipRegion({}, mode, true);
            break;
        }
        dc_.selectClipRegion(regionRects(r, 16, cb), mode, false);
        break;
    }
    case EMR_FILLRGN: {
        if (!need(32)) break;
        // The brush comes from the object table; an index that holds no
        // brush fills nothing.
        if (const LogBrush* brush = dc_.brushObject(r.u32(28)))
            dc_.fillRegion(regionRects(r, 32, r.u32(24)), brush);
        break;
    }
    case EMR_PAINTRGN:
        // The region is painted with no brush object passed.
        if (need(28)) dc_.fillRegion(regionRects(r, 28, r.u32(24)), nullptr);
        break;
    case EMR_BITBLT:
    case EMR_STRETCHBLT:
    case EMR_STRETCHDIBITS:
    case EMR_SETDIBITSTODEVICE:
    case EMR_ALPHABLEND: bitmap(type, r); break;
    case EMR_EXTTEXTOUTA: text(r, false); break;
    case EMR_EXTTEXTOUTW: text(r, true); break;
    case EMR_SMALLTEXTOUT: smallText(r); break;
    default: break;  // EMF+ comments, palettes, colour management and the rest: not drawn
    }
}

}  // namespace

void playEnhanced(QPainter& painter, std::string_view bytes, const EmfInfo& info,
                  const QRectF& target) {
    // An empty device frame or target would make the scale factors meaningless or infinite, so
    // nothing is played.
    if (info.frameDevice.width() <= 0 || info.frameDevice.height() <= 0 || target.isEmpty()) return;
    // Maps the frame onto the target: with frame (100,50) 200x100 and target (0,0) 400x200, point
    // (100,50) goes to (0,0) and point (300,150) goes to (400,200).
    QTransform frameMap;
    frameMap.translate(target.left(), target.top());
    frameMap.scale(target.width() / info.frameDevice.width(),
                   target.height() / info.frameDevice.height());
    frameMap.translate(-info.frameDevice.left(), -info.frameDevice.top());

    DeviceContext dc(painter, frameMap, target, info.pxPerMm);
    dc.resizeObjectTable(info.handles);
    EmfPlayer player(dc);
    // Records past the header's stated length or past the buffer are never read.
    const std::size_t limit = std::min(info.limit, bytes.size());
    std::size_t off = 0;
    // off never passes limit, because each accepted size is at most limit - off, so this
    // subtraction cannot wrap.
    while (limit - off >= 8) {
        const ByteReader head(bytes.substr(off, 8));
        const std::uint32_t type = head.u32(0), size = head.u32(4);
        // A record that does not fit breaks the chain: playback stops there.
        if (size < 8 || size % 4 != 0 || size > limit - off) break;
        const ByteReader record(bytes.substr(off, size));
        off += size;
        // End-of-file stops the walk even if bytes remain, and is never passed to play.
        if (type == EMR_EOF) break;
        player.play(type, record);
    }
}

}  // namespace graphics::metafile
