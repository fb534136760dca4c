// Windows Metafile playback (the 16-bit format behind a placeable header).
// Parameters of most records are stored last-first; each handler names them
// by their position from the start of the parameter block. Objects take the
// lowest free slot of the object table, so records that create objects we
// do not draw with (palettes, regions) still take theirs.

#include "graphics/metafile_internal.hpp"

#include "base/text.hpp"

#include <QPainter>

#include <cmath>

namespace graphics::metafile {

namespace {

// Each record's function number. For the bitmap records, the code treats the high byte as the
// number of fixed parameter words, so 0x0940 has 9.
enum : std::uint16_t {
    META_EOF = 0x0000,
    META_SAVEDC = 0x001E,
    META_REALIZEPALETTE = 0x0035,
    META_SETPALENTRIES = 0x0037,
    META_CREATEPALETTE = 0x00F7,
    META_SETBKMODE = 0x0102,
    META_SETMAPMODE = 0x0103,
    META_SETROP2 = 0x0104,
    META_SETRELABS = 0x0105,
    META_SETPOLYFILLMODE = 0x0106,
    META_SETSTRETCHBLTMODE = 0x0107,
    META_SETTEXTCHAREXTRA = 0x0108,
    META_RESTOREDC = 0x0127,
    META_INVERTREGION = 0x012A,
    META_PAINTREGION = 0x012B,
    META_SELECTCLIPREGION = 0x012C,
    META_SELECTOBJECT = 0x012D,
    META_SETTEXTALIGN = 0x012E,
    META_RESIZEPALETTE = 0x0139,
    META_DIBCREATEPATTERNBRUSH = 0x0142,
    META_SETLAYOUT = 0x0149,
    META_DELETEOBJECT = 0x01F0,
    META_CREATEPATTERNBRUSH = 0x01F9,
    META_SETBKCOLOR = 0x0201,
    META_SETTEXTCOLOR = 0x0209,
    META_SETTEXTJUSTIFICATION = 0x020A,
    META_SETWINDOWORG = 0x020B,
    META_SETWINDOWEXT = 0x020C,
    META_SETVIEWPORTORG = 0x020D,
    META_SETVIEWPORTEXT = 0x020E,
    META_OFFSETWINDOWORG = 0x020F,
    META_OFFSETVIEWPORTORG = 0x0211,
    META_LINETO = 0x0213,
    META_MOVETO = 0x0214,
    META_OFFSETCLIPRGN = 0x0220,
    META_FILLREGION = 0x0228,
    META_SETMAPPERFLAGS = 0x0231,
    META_SELECTPALETTE = 0x0234,
    META_CREATEPENINDIRECT = 0x02FA,
    META_CREATEFONTINDIRECT = 0x02FB,
    META_CREATEBRUSHINDIRECT = 0x02FC,
    META_POLYGON = 0x0324,
    META_POLYLINE = 0x0325,
    META_SCALEWINDOWEXT = 0x0410,
    META_SCALEVIEWPORTEXT = 0x0412,
    META_EXCLUDECLIPRECT = 0x0415,
    META_INTERSECTCLIPRECT = 0x0416,
    META_ELLIPSE = 0x0418,
    META_FLOODFILL = 0x0419,
    META_RECTANGLE = 0x041B,
    META_SETPIXEL = 0x041F,
    META_FRAMEREGION = 0x0429,
    META_ANIMATEPALETTE = 0x0436,
    META_TEXTOUT = 0x0521,
    META_POLYPOLYGON = 0x0538,
    META_EXTFLOODFILL = 0x0548,
    META_ROUNDRECT = 0x061C,
    META_PATBLT = 0x061D,
    META_ESCAPE = 0x0626,
    META_CREATEREGION = 0x06FF,
    META_ARC = 0x0817,
    META_PIE = 0x081A,
    META_CHORD = 0x0830,
    META_BITBLT = 0x0922,
    META_DIBBITBLT = 0x0940,
    META_EXTTEXTOUT = 0x0A32,
    META_STRETCHBLT = 0x0B23,
    META_DIBSTRETCHBLT = 0x0B41,
    META_SETDIBTODEV = 0x0D33,
    META_STRETCHDIB = 0x0F43,
};

// A record begins with a 32-bit size in 16-bit words and a 16-bit function number, so parameters
// start at byte 6.
constexpr std::size_t kParams = 6;

// Turns one record's parameters into DeviceContext calls. It keeps no state of its own: object
// slots, attributes and the current position all live in the DeviceContext.
class WmfPlayer {
public:
    explicit WmfPlayer(DeviceContext& dc) : dc_(dc) {}
    void play(std::uint16_t function, const ByteReader& r);

private:
    // The k-th 16-bit parameter; records are checked for length before use.
    static int w(const ByteReader& r, std::size_t k) { return r.i16(kParams + 2 * k); }
    // True when n whole parameter words are present. Handlers call it before w(), pointAt() and
    // the other accessors, which index past the parameter start without checking.
    static bool hasWords(const ByteReader& r, std::size_t n) { return r.has(kParams, 2 * n); }
    void create(GdiObject object);
    // Records keep their coordinates last first. A point given as Y, X
    // starting at parameter k:
    static QPointF pointAt(const ByteReader& r, std::size_t k) {
        // Word k is Y and word k+1 is X. Parameters 10, 20 give the point (20, 10).
        return QPointF(w(r, k + 1), w(r, k));
    }
    // A rectangle given as Bottom, Right, Top, Left:
    static QRectF boxAt(const ByteReader& r, std::size_t k) {
        // pointAt(k+2) reads Left and Top, and pointAt(k) reads Right and Bottom, so the four
        // words become the two corners.
        return QRectF(pointAt(r, k + 2), pointAt(r, k));
    }
    // A rectangle given as Height, Width, Y, X:
    static QRectF extentAt(const ByteReader& r, std::size_t k) {
        // Word k is the height, k+1 the width, and k+2 and k+3 are Y and X of the top-left corner.
        return QRectF(pointAt(r, k + 2), QSizeF(w(r, k + 1), w(r, k)));
    }
    void bitmap(std::uint16_t function, const ByteReader& r);
    void text(const ByteReader& r);
    void extText(const ByteReader& r);

    DeviceContext& dc_;
};

// When the table is full the object is dropped. A later select or delete of the index the file
// expects then finds a different or empty slot.
void WmfPlayer::create(GdiObject object) {
    if (auto slot = dc_.lowestFreeSlot()) dc_.setObject(*slot, std::move(object));
}

void WmfPlayer::bitmap(std::uint16_t function, const ByteReader& r) {
    // The forms without a bitmap are one word longer than their fixed part
    // and carry a reserved word; they paint with the brush.
    const std::size_t words = (r.size() - kParams) / 2;
    QRectF dest, src;
    // The raster operation is the first 32-bit parameter in every form. SETDIBTODEV carries none
    // and overrides it below.
    std::uint32_t rop = r.u32(kParams);
    std::size_t dibAt = 0;
    bool flipSourceY = false;
    switch (function) {
    case META_DIBBITBLT: {
        // The record's length in words equals the 3-word header plus the fixed words. For 0x0940
        // that is 12 words, or 24 bytes, and there is no bitmap to follow.
        const bool noBitmap = r.size() / 2 == static_cast<std::size_t>((function >> 8) + 3);
        if (noBitmap) {
            if (words < 9) return;
            // No image is passed, so stretchBlt paints the destination with the selected brush
            // under rop.
            dc_.stretchBlt(extentAt(r, 5), nullptr, {}, rop);
            return;
        }
        if (words < 8) return;
        // Words 2 and 3 are the source Y and X, and words 4 and 5 the height and width shared with
        // the destination. The plain blit form does not stretch.
        src = QRectF(w(r, 3), w(r, 2), w(r, 5), w(r, 4));
        // Height and width are words 4 and 5, and the destination Y and X are words 6 and 7.
        dest = extentAt(r, 4);
        // The packed bitmap follows the 8 parameter words and runs to the end of the record.
        dibAt = kParams + 16;
        break;
    }
    case META_DIBSTRETCHBLT: {
        const bool noBitmap = r.size() / 2 == static_cast<std::size_t>((function >> 8) + 3);
        if (noBitmap) {
            if (words < 11) return;
            dc_.stretchBlt(extentAt(r, 7), nullptr, {}, rop);
            return;
        }
        if (words < 10) return;
        // Unlike DIBBITBLT, source and destination have their own extents: words 2 to 5 and words
        // 6 to 9.
        src = extentAt(r, 2);
        dest = extentAt(r, 6);
        dibAt = kParams + 20;
        break;
    }
    case META_STRETCHDIB:
        if (words < 11) return;
        // Word 2 is the colour usage. Words 3 to 6 give the source, words 7 to 10 the destination,
        // and the bitmap starts after 11 words.
        if (r.u16(kParams + 4) == 1) return;  // DIB_PAL_COLORS: indexes a palette we do not keep
        src = extentAt(r, 3);
        dest = extentAt(r, 7);
        dibAt = kParams + 22;
        flipSourceY = true;
        break;
    case META_SETDIBTODEV:
        if (words < 9) return;
        // Word 0 is the colour usage. The value 1 indexes a palette, which is not kept, so the
        // record is skipped.
        if (r.u16(kParams) == 1) return;
        // This record has no raster operation of its own, so it draws as a plain source copy
        // (SRCCOPY).
        rop = 0x00CC0020;
        // The source size, words 6 and 5, is reused for the destination, so this form never
        // stretches.
        src = QRectF(w(r, 4), w(r, 3), w(r, 6), w(r, 5));
        dest = extentAt(r, 5);
        dibAt = kParams + 18;
        flipSourceY = true;
        break;
    default: return;
    }
    // decodePackedBitmap enforces the playback's pixel budget. When it returns nothing, the record
    // draws nothing.
    const auto dib = dc_.decodePackedBitmap(r.sub(dibAt));
    if (!dib) return;
    // These records count source Y from the bottom row of a bottom-up bitmap. This step converts
    // it to the image's top-down rows. With a height of 100, a source top of 10 and a height of
    // 20, the new top is 70.
    if (flipSourceY && dib->bottomUp) src.moveTop(dib->image.height() - src.top() - src.height());
    dc_.stretchBlt(dest, &dib->image, src, rop);
}

// META_TEXTOUT holds a length word, the bytes padded to an even count, then Y and X. Unlike other
// records, the coordinates come after the string.
void WmfPlayer::text(const ByteReader& r) {
    if (!hasWords(r, 1)) return;
    const int length = w(r, 0);
    if (length <= 0) return;
    // The next even number. A length of 5 gives 6, so Y is read at kParams+8 and X at kParams+10.
    const std::size_t padded = (static_cast<std::size_t>(length) + 1) & ~std::size_t{1};
    const std::string_view s = r.slice(kParams + 2, static_cast<std::size_t>(length));
    // slice returns fewer bytes when the record is too short. The record is then dropped, as it is
    // when the trailing Y and X are missing.
    if (s.size() != static_cast<std::size_t>(length) || !r.has(kParams + 2 + padded, 4)) return;
    const int y = r.i16(kParams + 2 + padded), x = r.i16(kParams + 4 + padded);
    dc_.textOut(QPointF(x, y), base::fromWindows1252(s), {}, 0, std::nullopt);
}

// Words 0 and 1 are Y and X, word 2 the byte count and word 3 the options. An optional rectangle,
// the string and the optional advances follow.
void WmfPlayer::extText(const ByteReader& r) {
    if (!hasWords(r, 4)) return;
    const QPointF ref = pointAt(r, 0);
    const int length = w(r, 2);
    const std::uint32_t options = r.u16(kParams + 6);
    std::size_t at = kParams + 8;
    std::optional<QRectF> rect;
    if (options & (kETO_OPAQUE | kETO_CLIPPED)) {
        if (!r.has(at, 8)) return;
        // This rectangle is stored in reading order, Left, Top, Right, Bottom, not reversed like
        // the other coordinates.
        rect = QRectF(QPointF(r.i16(at), r.i16(at + 2)), QPointF(r.i16(at + 4), r.i16(at + 6)));
        at += 8;
    }
    // A record with no text still lets textOut fill or clip its rectangle. Without a rectangle
    // there is nothing to do.
    if (length <= 0) {
        if (rect) dc_.textOut(ref, {}, {}, options, rect);
        return;
    }
    const std::string_view s = r.slice(at, static_cast<std::size_t>(length));
    if (s.size() != static_cast<std::size_t>(length)) return;
    // The advance array starts after the string padded to an even length.
    at += (static_cast<std::size_t>(length) + 1) & ~std::size_t{1};
    std::vector<double> dx;
    // Advances are used only when all length of them are present. Otherwise dx stays empty and
    // textOut spaces the text itself.
    if (r.has(at, static_cast<std::size_t>(length) * 2)) {
        for (int i = 0; i < length; ++i) dx.push_back(r.i16(at + 2 * static_cast<std::size_t>(i)));
    }
    dc_.textOut(ref, base::fromWindows1252(s), dx, options, rect);
}

// Dispatches on the function number. Records that are too short for their handler are skipped, and
// playback continues with the next record.
void WmfPlayer::play(std::uint16_t function, const ByteReader& r) {
    // Reads count X,Y pairs in reading order, not reversed. It returns false without adding
    // anything when the bytes run short.
    auto points = [&](std::size_t at, std::size_t count, std::vector<QPointF>& out) {
        if (!r.has(at, count * 4)) return false;
        for (std::size_t i = 0; i < count; ++i)
            out.emplace_back(r.i16(at + 4 * i), r.i16(at + 4 * i + 2));
        return true;
    };
    switch (function) {
    case META_SAVEDC: dc_.saveDC(); break;
    case META_RESTOREDC:
        if (hasWords(r, 1)) dc_.restoreDC(w(r, 0));
        break;
    case META_SETBKMODE:
        if (hasWords(r, 1)) dc_.setBkMode(w(r, 0));
        break;
    case META_SETMAPMODE:
        if (hasWords(r, 1)) dc_.setMapMode(w(r, 0));
        break;
    case META_SETPOLYFILLMODE:
        if (hasWords(r, 1)) dc_.setPolyFillMode(w(r, 0));
        break;
    case META_SETTEXTALIGN:
        if (hasWords(r, 1)) dc_.setTextAlign(r.u16(kParams));
        break;
    case META_SETBKCOLOR:
        if (hasWords(r, 2)) dc_.setBkColor(colorRef(r.u32(kParams)));
        break;
    case META_SETTEXTCOLOR:
        if (hasWords(r, 2)) dc_.setTextColor(colorRef(r.u32(kParams)));
        break;
    case META_SETWINDOWORG:
        if (hasWords(r, 2)) dc_.setWindowOrg(pointAt(r, 0));
        break;
    case META_SETWINDOWEXT:
        if (hasWords(r, 2)) dc_.setWindowExt(pointAt(r, 0));
        break;
    case META_SETVIEWPORTORG:
        if (hasWords(r, 2)) dc_.setViewportOrg(pointAt(r, 0));
        break;
    case META_SETVIEWPORTEXT:
        if (hasWords(r, 2)) dc_.setViewportExt(pointAt(r, 0));
        break;
    case META_OFFSETWINDOWORG:
        if (hasWords(r, 2)) dc_.offsetWindowOrg(pointAt(r, 0));
        break;
    case META_OFFSETVIEWPORTORG:
        if (hasWords(r, 2)) dc_.offsetViewportOrg(pointAt(r, 0));
        break;
    case META_SCALEWINDOWEXT:
        // The parameters are reversed: Y denominator, Y numerator, X denominator, X numerator.
        // They are passed as X numerator, X denominator, Y numerator, Y denominator.
        if (hasWords(r, 4)) dc_.scaleWindowExt(w(r, 3), w(r, 2), w(r, 1), w(r, 0));
        break;
    case META_SCALEVIEWPORTEXT:
        if (hasWords(r, 4)) dc_.scaleViewportExt(w(r, 3), w(r, 2), w(r, 1), w(r, 0));
        break;
    case META_OFFSETCLIPRGN:
        if (hasWords(r, 2)) dc_.offsetClipRegion(pointAt(r, 0));
        break;
    case META_EXCLUDECLIPRECT:
        if (hasWords(r, 4)) dc_.excludeClipRect(boxAt(r, 0));
        break;
    case META_INTERSECTCLIPRECT:
        if (hasWords(r, 4)) dc_.intersectClipRect(boxAt(r, 0));
        break;
    case META_MOVETO:
        if (hasWords(r, 2)) dc_.moveTo(pointAt(r, 0));
        break;
    case META_LINETO:
        if (hasWords(r, 2)) dc_.lineTo(pointAt(r, 0));
        break;
    case META_SETPIXEL:
        // The colour is in words 0 and 1, ahead of the point in words 2 and 3.
        if (hasWords(r, 4)) dc_.setPixel(pointAt(r, 2), colorRef(r.u32(kParams)));
        break;
    case META_RECTANGLE:
        if (hasWords(r, 4)) dc_.rectangle(boxAt(r, 0));
        break;
    case META_ELLIPSE:
        if (hasWords(r, 4)) dc_.ellipse(boxAt(r, 0));
        break;
    case META_ROUNDRECT:
        // The corner height and width, words 0 and 1, come before the box in words 2 to 5.
        if (hasWords(r, 6)) dc_.roundRect(boxAt(r, 2), QSizeF(w(r, 1), w(r, 0)));
        break;
    case META_ARC:
    case META_PIE:
    case META_CHORD: {
        if (!hasWords(r, 8)) break;
        const auto kind = function == META_ARC   ? DeviceContext::ArcKind::Arc
                          : function == META_PIE ? DeviceContext::ArcKind::Pie
                                                 : DeviceContext::ArcKind::Chord;
        // Words 0 and 1 hold the end point, 2 and 3 the start point, and 4 to 7 the bounding box.
        dc_.arc(boxAt(r, 4), pointAt(r, 2), pointAt(r, 0), kind);
        break;
    }
    case META_POLYGON:
    case META_POLYLINE: {
        if (!hasWords(r, 1)) break;
        std::vector<QPointF> pts;
        // The point count is read as a signed word, so counts above 32767 or a count of zero are
        // skipped.
        if (w(r, 0) <= 0 || !points(kParams + 2, static_cast<std::size_t>(w(r, 0)), pts)) break;
        if (function == META_POLYGON)
            dc_.polygons({pts});
        else
            dc_.polyline(pts);
        break;
    }
    case META_POLYPOLYGON: {
        if (!hasWords(r, 1)) break;
        // A table of per-polygon point counts follows the polygon count, then all the points back
        // to back.
        const std::size_t polys = r.u16(kParams);
        if (!r.has(kParams + 2, polys * 2)) break;
        std::vector<std::vector<QPointF>> all;
        std::size_t at = kParams + 2 + polys * 2;
        bool ok = true;
        // The offset moves on even after a short read. That is harmless, since ok then stops the
        // loop and nothing is drawn. A zero count adds an empty polygon.
        for (std::size_t i = 0; i < polys && ok; ++i) {
            const std::size_t n = r.u16(kParams + 2 + 2 * i);
            std::vector<QPointF> pts;
            ok = points(at, n, pts);
            at += n * 4;
            all.push_back(std::move(pts));
        }
        if (ok) dc_.polygons(all);
        break;
    }
    case META_SELECTOBJECT:
        if (hasWords(r, 1)) dc_.selectObject(r.u16(kParams));
        break;
    case META_DELETEOBJECT:
        if (hasWords(r, 1)) dc_.deleteObject(r.u16(kParams));
        break;
    case META_CREATEPENINDIRECT: {
        if (!hasWords(r, 5)) break;
        LogPen pen;
        pen.style = r.u16(kParams);
        // Only the X word of the pen's width point is used, as a magnitude. The colour starts at
        // byte 6, after the Y word.
        pen.width = std::abs(w(r, 1));
        pen.color = colorRef(r.u32(kParams + 6));
        create(pen);
        break;
    }
    case META_CREATEBRUSHINDIRECT: {
        if (!hasWords(r, 4)) break;
        LogBrush b;
        b.style = r.u16(kParams);
        b.color = colorRef(r.u32(kParams + 2));
        b.hatch = r.u16(kParams + 6);
        create(b);
        break;
    }
    case META_CREATEFONTINDIRECT: {
        if (!hasWords(r, 9)) break;
        LogFont f;
        // Word 3 is skipped, and the weight is word 4. The bytes after strike-out are also
        // skipped, and the face name is read from byte 18.
        f.height = w(r, 0);
        f.width = w(r, 1);
        f.escapement = w(r, 2);
        f.weight = w(r, 4);
        f.italic = r.u8(kParams + 10);
        f.underline = r.u8(kParams + 11);
        f.strikeOut = r.u8(kParams + 12);
        std::string face;
        // Reads up to 32 bytes, stopping at a NUL or at the record's end.
        for (std::size_t i = 0; i < 32 && r.has(kParams + 18 + i, 1); ++i) {
            const char c = static_cast<char>(r.u8(kParams + 18 + i));
            if (!c) break;
            face.push_back(c);
        }
        f.face = base::fromWindows1252(face);
        create(f);
        break;
    }
    case META_DIBCREATEPATTERNBRUSH: {
        LogBrush b;
        // The brush is created even when the bitmap fails to decode, with an empty pattern. This
        // keeps the slot numbering the file relies on. The bitmap follows two words that are
        // skipped.
        b.style = 3;
        if (hasWords(r, 2)) {
            if (auto dib = dc_.decodePackedBitmap(r.sub(kParams + 4)))
                b.pattern = std::move(dib->image);
        }
        create(b);
        break;
    }
    case META_CREATEPATTERNBRUSH: {
        LogBrush b;
        // A solid grey brush that holds the slot.
        b.style = 0;
        b.color = Qt::gray;  // old device-dependent bitmaps: shown as grey
        create(b);
        break;
    }
    case META_CREATEPALETTE:
    // These create no drawable object but still take the lowest free slot, so later indexes stay
    // aligned.
    case META_CREATEREGION: create(OtherObject{}); break;
    case META_PATBLT:
        // The raster operation is in words 0 and 1, the extent in words 2 to 5. It paints with the
        // selected brush, as there is no image.
        if (hasWords(r, 6)) dc_.stretchBlt(extentAt(r, 2), nullptr, {}, r.u32(kParams));
        break;
    case META_DIBBITBLT:
    case META_DIBSTRETCHBLT:
    case META_STRETCHDIB:
    case META_SETDIBTODEV: bitmap(function, r); break;
    case META_TEXTOUT: text(r); break;
    case META_EXTTEXTOUT: extText(r); break;
    default: break;  // escapes, palettes, regions as drawing, device-dependent bitmaps
    }
}

}  // namespace

void playPlaceable(QPainter& painter, std::string_view bytes, const WmfInfo& info,
                   const QRectF& target) {
    const QRectF box = info.box;
    // An empty box would make the scale below divide by zero.
    if (box.width() <= 0 || box.height() <= 0 || target.isEmpty()) return;
    // Reference device units are the bounding box's own units: the box is
    // what lands on the target, and the metafile's window maps onto it.
    QTransform frameMap;
    frameMap.translate(target.left(), target.top());
    frameMap.scale(target.width() / box.width(), target.height() / box.height());
    frameMap.translate(-box.left(), -box.top());

    // Reference units per millimetre. At 1440 units per inch that is about 56.7.
    const double perMm = info.unitsPerInch / 25.4;
    DeviceContext dc(painter, frameMap, target, QPointF(perMm, perMm));
    // The object table is sized from the header's count. Objects beyond it are dropped by create.
    dc.resizeObjectTable(info.objects);
    // With the window and viewport identical, the page mapping starts as the identity until the
    // file sets its own.
    dc.setMapMode(kMM_ANISOTROPIC);
    dc.setWindowOrg(box.topLeft());
    dc.setWindowExt(QPointF(box.width(), box.height()));
    dc.setViewportOrg(box.topLeft());
    dc.setViewportExt(QPointF(box.width(), box.height()));

    WmfPlayer player(dc);
    // Records begin after the 22-byte placeable header and the 18-byte standard header.
    std::size_t off = 22 + 18;
    // Checking off first keeps the subtraction from wrapping.
    while (off <= bytes.size() && bytes.size() - off >= 6) {
        const ByteReader head(bytes.substr(off, 6));
        // The size is in 16-bit words. Widening to 64 bits keeps the doubling from overflowing.
        const std::uint64_t size = std::uint64_t{head.u32(0)} * 2;
        const std::uint16_t function = head.u16(4);
        // A size of 0 would never advance off, and one under 6 cannot hold the header. A size past
        // the end stops playback.
        if (size < 6 || size > bytes.size() - off) break;
        const ByteReader record(bytes.substr(off, static_cast<std::size_t>(size)));
        off += static_cast<std::size_t>(size);
        // The EOF record ends playback even if bytes remain.
        if (function == META_EOF) break;
        player.play(function, record);
    }
}

}  // namespace graphics::metafile
