// Record families, each pinned by pixels. The hand-built pictures are
// 113 x 87 device pixels drawn into the 227 x 175 frame, so one device
// pixel becomes exactly two target pixels.

#include "graphics/metafile/metafile_test_support.hpp"

#include <gtest/gtest.h>

using namespace metafile_test;

namespace {

constexpr QColor kRed(255, 0, 0), kGreen(0, 255, 0), kBlue(0, 0, 255), kBlack(0, 0, 0);

// EMF record types used below.
enum : std::uint32_t {
    POLYGON = 3,
    POLYLINE = 4,
    POLYLINETO = 6,
    POLYPOLYGON = 8,
    SETWINDOWEXTEX = 9,
    SETWINDOWORGEX = 10,
    SETVIEWPORTEXTEX = 11,
    SETVIEWPORTORGEX = 12,
    SETMAPMODE = 17,
    SETBKMODE = 18,
    SETPOLYFILLMODE = 19,
    SETTEXTALIGN = 22,
    SETTEXTCOLOR = 24,
    SETBKCOLOR = 25,
    MOVETOEX = 27,
    EXCLUDECLIPRECT = 29,
    INTERSECTCLIPRECT = 30,
    SCALEWINDOWEXTEX = 32,
    SAVEDC = 33,
    RESTOREDC = 34,
    SETWORLDTRANSFORM = 35,
    MODIFYWORLDTRANSFORM = 36,
    SELECTOBJECT = 37,
    CREATEPEN = 38,
    CREATEBRUSHINDIRECT = 39,
    DELETEOBJECT = 40,
    ELLIPSE = 42,
    RECTANGLE = 43,
    ROUNDRECT = 44,
    ARC = 45,
    CHORD = 46,
    PIE = 47,
    LINETO = 54,
    BEGINPATH = 59,
    ENDPATH = 60,
    CLOSEFIGURE = 61,
    FILLPATH = 62,
    STROKEPATH = 64,
    GDICOMMENT = 70,
    EXTSELECTCLIPRGN = 75,
    BITBLT = 76,
    STRETCHDIBITS = 81,
    EXTCREATEFONTINDIRECTW = 82,
    EXTTEXTOUTA = 83,
    EXTTEXTOUTW = 84,
    POLYGON16 = 86,
    POLYBEZIERTO16 = 88,
    POLYPOLYGON16 = 91,
    EXTCREATEPEN = 95,
    SETDIBITSTODEVICE = 80,
};
constexpr std::int64_t kStock = 0x80000000;
constexpr std::int64_t WHITE_BRUSH = kStock | 0, BLACK_BRUSH = kStock | 4, NULL_BRUSH = kStock | 5,
                       BLACK_PEN = kStock | 7, NULL_PEN = kStock | 8;

std::uint32_t rgb(QColor c) { return c.red() | (c.green() << 8) | (c.blue() << 16); }

EmfBuilder& solidBrush(EmfBuilder& e, int index, QColor c) {
    e.rec(CREATEBRUSHINDIRECT, {index, 0, rgb(c), 0});
    return e.rec(SELECTOBJECT, {index});
}

// Colour at device pixel (x, y) of a hand-built picture: the centre of the
// 2 x 2 block it becomes.
QRgb dev(const QImage& img, double x, double y) {
    return img.pixel(int(x * 2 + 1), int(y * 2 + 1));
}

// A device pixel block is entirely of a colour.
bool block(const QImage& img, QRect deviceRect, QColor c, int tolerance = 0) {
    const QRect t(deviceRect.x() * 2, deviceRect.y() * 2, deviceRect.width() * 2,
                  deviceRect.height() * 2);
    return countPixels(img, t, [&](QRgb p) { return near(p, c, tolerance); }) ==
           t.width() * t.height();
}

// The DIB of a 2 x 2 picture: red, green on top, blue, black below, at
// the given depth, bottom-up.
Bytes quadDib(int bpp, Bytes* bitsOut) {
    const QColor top[2] = {kRed, kGreen}, bottom[2] = {kBlue, kBlack};
    Bytes info, bits;
    const int colours = bpp <= 8 ? 4 : 0;
    info.u32(40)
        .i32(2)
        .i32(2)
        .u16(1)
        .u16(static_cast<std::uint16_t>(bpp))
        .u32(0)
        .u32(0)
        .i32(0)
        .i32(0)
        .u32(static_cast<std::uint32_t>(colours))
        .u32(0);
    if (colours)
        for (QColor c : {kRed, kGreen, kBlue, kBlack})
            info.u8(c.blue()).u8(c.green()).u8(c.red()).u8(0);
    auto row = [&](const QColor* cs, int i0, int i1) {
        Bytes r;
        switch (bpp) {
        case 1: r.u8(0x40); break;  // not used for 4 colours
        case 4: r.u8(static_cast<std::uint8_t>((i0 << 4) | i1)); break;
        case 8: r.u8(static_cast<std::uint8_t>(i0)).u8(static_cast<std::uint8_t>(i1)); break;
        case 16:
            for (int k = 0; k < 2; ++k)
                r.u16(static_cast<std::uint16_t>(((cs[k].red() >> 3) << 10) |
                                                 ((cs[k].green() >> 3) << 5) |
                                                 (cs[k].blue() >> 3)));
            break;
        case 24:
            for (int k = 0; k < 2; ++k) r.u8(cs[k].blue()).u8(cs[k].green()).u8(cs[k].red());
            break;
        case 32:
            for (int k = 0; k < 2; ++k) r.u8(cs[k].blue()).u8(cs[k].green()).u8(cs[k].red()).u8(0);
            break;
        }
        std::string s = r.str();
        while (s.size() % 4) s.push_back('\0');
        bits.raw(s);
    };
    row(bottom, 2, 3);  // bottom-up: last row first
    row(top, 0, 1);
    *bitsOut = bits;
    return info;
}

// A 1-bit DIB 2 x 2: a two-colour table (black, white), checkerboard.
Bytes monoDib(Bytes* bitsOut) {
    Bytes info, bits;
    info.u32(40).i32(2).i32(2).u16(1).u16(1).u32(0).u32(0).i32(0).i32(0).u32(2).u32(0);
    info.u32(0x000000).u32(0xFFFFFF);
    bits.u32(0x40);  // bottom row: black, white
    bits.u32(0x80);  // top row: white, black
    *bitsOut = bits;
    return info;
}

Bytes extTextOut(int x, int y, const std::u16string& text, bool wide, std::uint32_t options = 0,
                 QRect rect = {}) {
    Bytes p;
    p.i32(0).i32(0).i32(-1).i32(-1);  // rclBounds
    p.u32(1).f32(0).f32(0);           // GM_COMPATIBLE
    const std::uint32_t offString = 76;
    p.i32(x).i32(y).u32(static_cast<std::uint32_t>(text.size())).u32(offString).u32(options);
    p.i32(rect.left()).i32(rect.top()).i32(rect.right() + 1).i32(rect.bottom() + 1);
    const std::size_t strBytes = ((text.size() * (wide ? 2 : 1)) + 3) & ~std::size_t{3};
    p.u32(static_cast<std::uint32_t>(offString + strBytes));  // offDx
    Bytes s;
    for (char16_t c : text) wide ? s.u16(c) : s.u8(static_cast<std::uint8_t>(c));
    p.raw(s.str()).pad4();
    for (std::size_t i = 0; i < text.size(); ++i) p.i32(12);
    return p;
}

Bytes logFont(int index, int height, int weight, bool italic, const std::u16string& face,
              int width = 0, int escapement = 0) {
    Bytes p;
    p.u32(static_cast<std::uint32_t>(index));
    p.i32(height).i32(width).i32(escapement).i32(escapement).i32(weight);
    p.u8(italic).u8(0).u8(0).u8(0).u8(0).u8(0).u8(0).u8(0);
    for (std::size_t i = 0; i < 32; ++i) p.u16(i < face.size() ? face[i] : 0);
    return p;
}

}  // namespace

// ---- mapping ---------------------------------------------------------------

// The same rectangle, device pixels (20,10)-(60,40), reached through
// different mapping records.
TEST(MetafileMapping, ModesPlaceTheSameRectangle) {
    struct Case {
        const char* name;
        std::function<void(EmfBuilder&)> setup;
        QRect logical;
    } cases[] = {
        {"MM_TEXT", [](EmfBuilder&) {}, QRect(QPoint(20, 10), QPoint(59, 39))},
        {"MM_TEXT with origins",
         [](EmfBuilder& e) {
             e.rec(SETWINDOWORGEX, {100, 100});
             e.rec(SETVIEWPORTORGEX, {10, 5});
         },
         QRect(QPoint(110, 105), QPoint(149, 134))},
        {"MM_ANISOTROPIC",
         [](EmfBuilder& e) {
             e.rec(SETMAPMODE, {8});
             e.rec(SETWINDOWEXTEX, {1000, 500});
             e.rec(SETVIEWPORTEXTEX, {100, 100});
         },
         QRect(QPoint(200, 50), QPoint(599, 199))},
        {"MM_ISOTROPIC keeps units square",
         [](EmfBuilder& e) {
             e.rec(SETMAPMODE, {7});
             e.rec(SETWINDOWEXTEX, {100, 100});
             e.rec(SETVIEWPORTEXTEX, {1000, 500});  // shrinks to 500 x 500
         },
         QRect(QPoint(4, 2), QPoint(11, 7))},
        {"MM_LOMETRIC, y upwards",
         [](EmfBuilder& e) {
             // 10 device pixels per mm: one unit of 0.1 mm is one pixel.
             e.rec(SETMAPMODE, {2});
         },
         QRect(QPoint(20, -40), QPoint(59, -11))},
        {"MM_HIMETRIC with viewport origin",
         [](EmfBuilder& e) {
             e.rec(SETMAPMODE, {3});
             e.rec(SETVIEWPORTORGEX, {0, 87});
         },
         QRect(QPoint(200, 470), QPoint(599, 769))},
        {"ScaleWindowExtEx",
         [](EmfBuilder& e) {
             e.rec(SETMAPMODE, {8});
             e.rec(SETWINDOWEXTEX, {100, 100});
             e.rec(SETVIEWPORTEXTEX, {100, 100});
             e.rec(SCALEWINDOWEXTEX, {2, 1, 3, 1});  // window 200 x 300
         },
         QRect(QPoint(40, 30), QPoint(119, 119))},
        {"SetWorldTransform",
         [](EmfBuilder& e) {
             Bytes x;
             x.f32(0.5f).f32(0).f32(0).f32(0.5f).f32(20).f32(10);
             e.rec(SETWORLDTRANSFORM, x);
         },
         QRect(QPoint(0, 0), QPoint(79, 59))},
        {"ModifyWorldTransform left multiply",
         [](EmfBuilder& e) {
             Bytes t;
             t.f32(1).f32(0).f32(0).f32(1).f32(20).f32(10).u32(4);  // MWT_SET: translate
             e.rec(MODIFYWORLDTRANSFORM, t);
             Bytes s;
             s.f32(2).f32(0).f32(0).f32(2).f32(0).f32(0).u32(2);  // scale first, then translate
             e.rec(MODIFYWORLDTRANSFORM, s);
         },
         QRect(QPoint(0, 0), QPoint(19, 14))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EmfBuilder e;
        c.setup(e);
        e.rec(SELECTOBJECT, {BLACK_BRUSH});
        e.rec(SELECTOBJECT, {NULL_PEN});
        const QRect r = c.logical;
        e.rec(RECTANGLE, {r.left(), r.top(), r.right() + 1, r.bottom() + 1});
        const QImage img = render(e.finish());
        EXPECT_TRUE(block(img, QRect(21, 11, 38, 28), kBlack));
        EXPECT_TRUE(block(img, QRect(0, 0, 113, 9), Qt::white));
        EXPECT_TRUE(block(img, QRect(61, 0, 52, 87), Qt::white));
        EXPECT_TRUE(block(img, QRect(0, 41, 113, 46), Qt::white));
        EXPECT_TRUE(block(img, QRect(0, 0, 19, 87), Qt::white));
    }
}

TEST(MetafileMapping, SaveAndRestoreBringBackAttributesAndMapping) {
    EmfBuilder e;
    solidBrush(e, 1, kRed);
    e.rec(SELECTOBJECT, {NULL_PEN});
    e.rec(SAVEDC, {});
    solidBrush(e, 2, kBlue);
    e.rec(SETWINDOWORGEX, {-50, 0});
    e.rec(SAVEDC, {});
    e.rec(SELECTOBJECT, {BLACK_BRUSH});
    e.rec(RESTOREDC, {-2});  // back past both saves: red brush, origin 0
    e.rec(RECTANGLE, {0, 0, 10, 10});
    e.rec(RESTOREDC, {-1});  // nothing saved any more: ignored
    e.rec(RESTOREDC, {5});
    e.rec(RECTANGLE, {20, 0, 30, 10});
    const QImage img = render(e.finish());
    EXPECT_TRUE(block(img, QRect(1, 1, 8, 8), kRed));
    EXPECT_TRUE(block(img, QRect(21, 1, 8, 8), kRed));
    EXPECT_TRUE(block(img, QRect(51, 0, 30, 12), Qt::white));
}

// ---- objects -----------------------------------------------------------------

TEST(MetafileObjects, StockObjectsAndSelection) {
    EmfBuilder e;
    e.rec(SELECTOBJECT, {NULL_BRUSH});
    e.rec(SELECTOBJECT, {BLACK_PEN});
    e.rec(RECTANGLE, {10, 10, 40, 40});  // outline only
    e.rec(SELECTOBJECT, {WHITE_BRUSH});
    e.rec(SELECTOBJECT, {NULL_PEN});
    e.rec(RECTANGLE, {60, 10, 90, 40});  // white on white
    e.rec(SELECTOBJECT, {kStock | 3});   // DKGRAY_BRUSH
    e.rec(RECTANGLE, {10, 50, 40, 80});
    const QImage img = render(e.finish());
    EXPECT_TRUE(block(img, QRect(13, 13, 24, 24), Qt::white));
    EXPECT_GT(countPixels(img, QRect(18, 18, 4, 64), isDark), 10);  // the left edge
    EXPECT_TRUE(block(img, QRect(58, 8, 34, 34), Qt::white));
    EXPECT_TRUE(block(img, QRect(11, 51, 28, 28), QColor(0x40, 0x40, 0x40)));
}

TEST(MetafileObjects, BadIndexesAndDeletedObjectsAreIgnored) {
    EmfBuilder e;
    e.handles = 4;
    solidBrush(e, 1, kRed);
    e.rec(SELECTOBJECT, {NULL_PEN});
    e.rec(CREATEBRUSHINDIRECT, {9, 0, rgb(kBlue), 0});  // beyond the handle table
    e.rec(SELECTOBJECT, {9});
    e.rec(SELECTOBJECT, {3});            // empty slot
    e.rec(SELECTOBJECT, {kStock | 99});  // no such stock object
    e.rec(RECTANGLE, {0, 0, 20, 20});    // still red
    e.rec(DELETEOBJECT, {1});            // deleting the selected brush keeps it in use
    e.rec(RECTANGLE, {30, 0, 50, 20});
    e.rec(SELECTOBJECT, {1});  // deleted: nothing to select
    e.rec(RECTANGLE, {60, 0, 80, 20});
    const QImage img = render(e.finish());
    EXPECT_TRUE(block(img, QRect(1, 1, 18, 18), kRed));
    EXPECT_TRUE(block(img, QRect(31, 1, 18, 18), kRed));
    EXPECT_TRUE(block(img, QRect(61, 1, 18, 18), kRed));
}

TEST(MetafileObjects, WmfObjectsTakeTheLowestFreeSlot) {
    WmfBuilder w;
    w.objects = 3;
    w.rec(0x02FC, {0, 0x00FF, 0, 0});       // brush red -> slot 0
    w.rec(0x02FC, {0, 0xFF00, 0x0000, 0});  // brush green -> slot 1
    w.rec(0x00F7, {0x300, 0});              // palette -> slot 2 (holds it, draws nothing)
    w.rec(0x01F0, {0});                     // delete slot 0
    w.rec(0x02FC, {0, 0x0000, 0x00FF, 0});  // brush blue -> slot 0
    w.rec(0x02FC, {0, 0x0000, 0x0000, 0});  // table full: not created
    w.rec(0x02FA, {5, 0, 0, 0, 0});         // pen: table full too, so the default pen stays
    w.rec(0x012D, {0});
    w.rec(0x041B, {20, 20, 0, 0});
    w.rec(0x012D, {1});
    w.rec(0x041B, {20, 60, 0, 40});
    const QImage img = render(w.finish());
    EXPECT_TRUE(block(img, QRect(2, 2, 16, 16), kBlue));
    EXPECT_TRUE(block(img, QRect(42, 2, 16, 16), kGreen));
    EXPECT_TRUE(isDark(img.pixel(0, 21)));  // black default pen drew the edge
}

// ---- figures -------------------------------------------------------------

TEST(MetafileFigures, PolygonsPolylinesAndFillModes) {
    EmfBuilder e;
    solidBrush(e, 1, kBlue);
    e.rec(SELECTOBJECT, {NULL_PEN});
    // Two nested squares in one PolyPolygon16: alternate leaves a hole.
    {
        Bytes p;
        p.i32(0).i32(0).i32(0).i32(0).u32(2).u32(8).u32(4).u32(4);
        for (auto [x, y] :
             {std::pair{0, 0}, {40, 0}, {40, 40}, {0, 40}, {10, 10}, {30, 10}, {30, 30}, {10, 30}})
            p.i16(x).i16(y);
        e.rec(POLYPOLYGON16, p);
        e.rec(SETPOLYFILLMODE, {2});  // winding fills the hole
        Bytes q;
        q.i32(0).i32(0).i32(0).i32(0).u32(2).u32(8).u32(4).u32(4);
        for (auto [x, y] : {std::pair{50, 0},
                            {90, 0},
                            {90, 40},
                            {50, 40},
                            {60, 10},
                            {80, 10},
                            {80, 30},
                            {60, 30}})
            q.i32(x).i32(y);
        e.rec(POLYPOLYGON, q);
    }
    // A triangle with 16-bit points.
    {
        Bytes p;
        p.i32(0).i32(0).i32(0).i32(0).u32(3).i16(0).i16(50).i16(40).i16(50).i16(0).i16(86);
        e.rec(POLYGON16, p);
    }
    // A red polyline with a wide pen.
    e.rec(CREATEPEN, {2, 0, 4, 0, rgb(kRed)});
    e.rec(SELECTOBJECT, {2});
    {
        Bytes p;
        p.i32(0).i32(0).i32(0).i32(0).u32(2).i32(60).i32(60).i32(110).i32(60);
        e.rec(POLYLINE, p);
    }
    const QImage img = render(e.finish());
    EXPECT_TRUE(near(dev(img, 5, 5), kBlue));
    EXPECT_TRUE(isWhite(dev(img, 20, 20)));      // the hole
    EXPECT_TRUE(near(dev(img, 70, 20), kBlue));  // filled by winding
    EXPECT_TRUE(near(dev(img, 5, 60), kBlue));   // inside the triangle
    EXPECT_TRUE(isWhite(dev(img, 35, 60)));      // outside it
    EXPECT_TRUE(near(dev(img, 85, 60), kRed));
    EXPECT_TRUE(near(dev(img, 85, 61), kRed));
    EXPECT_TRUE(isWhite(dev(img, 85, 64)));
}

TEST(MetafileFigures, LinesMoveTheCurrentPosition) {
    EmfBuilder e;
    e.rec(CREATEPEN, {1, 0, 0, 0, rgb(kRed)});  // cosmetic: one pixel wide
    e.rec(SELECTOBJECT, {1});
    e.rec(MOVETOEX, {10, 10});
    e.rec(LINETO, {100, 10});
    Bytes p;
    p.i32(0).i32(0).i32(0).i32(0).u32(1).i32(100).i32(80);
    e.rec(POLYLINETO, p);  // continues from (100,10)
    const QImage img = render(e.finish());
    EXPECT_GT(countPixels(img, QRect(40, 18, 120, 5), [](QRgb c) { return near(c, kRed, 0); }),
              100);
    EXPECT_GT(countPixels(img, QRect(197, 40, 6, 100), [](QRgb c) { return near(c, kRed, 0); }),
              80);
    EXPECT_EQ(countPixels(img, QRect(0, 30, 190, 140), [](QRgb c) { return !isWhite(c); }), 0);
}

TEST(MetafileFigures, WidePenInTinyLogicalUnits) {
    // A logical unit of 1/10000 device pixel and a pen 40000 units wide: the
    // line is 4 device pixels thick, though no QPen takes such a width.
    EmfBuilder e;
    e.rec(SETMAPMODE, {8});
    e.rec(SETWINDOWEXTEX, {1130000, 870000});
    e.rec(SETVIEWPORTEXTEX, {113, 87});
    e.rec(CREATEPEN, {1, 0, 40000, 0, rgb(kRed)});
    e.rec(SELECTOBJECT, {1});
    e.rec(MOVETOEX, {100000, 300000});
    e.rec(LINETO, {1000000, 300000});
    const QImage img = render(e.finish());
    EXPECT_TRUE(near(dev(img, 50, 28), kRed));
    EXPECT_TRUE(near(dev(img, 50, 31), kRed));
    EXPECT_TRUE(isWhite(dev(img, 50, 33)));
    EXPECT_TRUE(isWhite(dev(img, 50, 26)));
}

TEST(MetafileFigures, EllipsesRoundRectsAndArcs) {
    EmfBuilder e;
    solidBrush(e, 1, kGreen);
    e.rec(SELECTOBJECT, {NULL_PEN});
    e.rec(ELLIPSE, {0, 0, 40, 40});
    e.rec(ROUNDRECT, {50, 0, 100, 40, 20, 20});
    e.rec(PIE, {0, 45, 40, 85, 40, 65, 20, 45});     // quarter from 0 to 90 degrees
    e.rec(CHORD, {50, 45, 90, 85, 90, 65, 50, 65});  // upper half
    const QImage img = render(e.finish());
    EXPECT_TRUE(near(dev(img, 20, 20), kGreen));
    EXPECT_TRUE(isWhite(dev(img, 2, 2)));  // outside the ellipse
    EXPECT_TRUE(near(dev(img, 75, 20), kGreen));
    EXPECT_TRUE(near(dev(img, 75, 2), kGreen));
    EXPECT_TRUE(isWhite(dev(img, 51, 1)));        // rounded corner
    EXPECT_TRUE(near(dev(img, 28, 57), kGreen));  // in the upper right quarter
    EXPECT_TRUE(isWhite(dev(img, 12, 57)));       // upper left: not in the pie
    EXPECT_TRUE(isWhite(dev(img, 28, 73)));
    EXPECT_TRUE(near(dev(img, 70, 55), kGreen));  // upper half of the chord
    EXPECT_TRUE(isWhite(dev(img, 70, 75)));

    EmfBuilder a;
    a.rec(CREATEPEN, {1, 0, 0, 0, rgb(kRed)});
    a.rec(SELECTOBJECT, {1});
    a.rec(ARC, {0, 0, 80, 80, 80, 40, 0, 40});  // upper half of a circle
    const QImage arc = render(a.finish());
    EXPECT_GT(countPixels(arc, QRect(70, 0, 20, 6), [](QRgb c) { return near(c, kRed, 60); }),
              3);  // top
    EXPECT_EQ(countPixels(arc, QRect(0, 100, 226, 74), [](QRgb c) { return !isWhite(c); }),
              0);  // no lower half
}

TEST(MetafileFigures, PathsAreFilledAndStroked) {
    EmfBuilder e;
    solidBrush(e, 1, kBlue);
    e.rec(BEGINPATH, {});
    e.rec(MOVETOEX, {10, 10});
    Bytes b;
    b.i32(0).i32(0).i32(0).i32(0).u32(3).i16(50).i16(10).i16(50).i16(50).i16(10).i16(50);
    e.rec(POLYBEZIERTO16, b);  // a curve bulging to the right, back to (10,50)
    e.rec(CLOSEFIGURE, {});
    e.rec(ENDPATH, {});
    e.rec(FILLPATH, {0, 0, 0, 0});
    e.rec(CREATEPEN, {2, 0, 4, 0, rgb(kRed)});
    e.rec(SELECTOBJECT, {2});
    e.rec(BEGINPATH, {});
    e.rec(MOVETOEX, {60, 70});
    e.rec(LINETO, {110, 70});
    e.rec(ENDPATH, {});
    e.rec(STROKEPATH, {0, 0, 0, 0});
    e.rec(FILLPATH, {0, 0, 0, 0});  // the path is gone after stroking
    const QImage img = render(e.finish());
    EXPECT_TRUE(near(dev(img, 20, 30), kBlue));
    EXPECT_TRUE(isWhite(dev(img, 45, 15)));
    EXPECT_TRUE(isWhite(dev(img, 5, 30)));
    EXPECT_TRUE(near(dev(img, 85, 70), kRed));
    EXPECT_TRUE(isWhite(dev(img, 85, 76)));
}

TEST(MetafileFigures, HatchedBrushUsesBackgroundMode) {
    EmfBuilder e;
    e.rec(CREATEBRUSHINDIRECT, {1, 2, rgb(kRed), 4});  // BS_HATCHED, HS_CROSS
    e.rec(SELECTOBJECT, {1});
    e.rec(SELECTOBJECT, {NULL_PEN});
    e.rec(SETBKCOLOR, {rgb(kGreen)});
    e.rec(RECTANGLE, {0, 0, 50, 50});  // opaque: background green between the lines
    e.rec(SETBKMODE, {1});
    e.rec(RECTANGLE, {60, 0, 110, 50});  // transparent
    const QImage img = render(e.finish());
    auto red = [](QRgb c) { return near(c, kRed, 0); };
    auto green = [](QRgb c) { return near(c, kGreen, 0); };
    EXPECT_GT(countPixels(img, QRect(4, 4, 90, 90), red), 200);
    EXPECT_GT(countPixels(img, QRect(4, 4, 90, 90), green), 2000);
    EXPECT_GT(countPixels(img, QRect(124, 4, 90, 90), red), 200);
    EXPECT_EQ(countPixels(img, QRect(124, 4, 90, 90), green), 0);
    EXPECT_GT(countPixels(img, QRect(124, 4, 90, 90), isWhite), 2000);
}

// ---- clipping ----------------------------------------------------------------

TEST(MetafileClip, ClipRectanglesAndRegions) {
    EmfBuilder e;
    e.rec(SELECTOBJECT, {BLACK_BRUSH});
    e.rec(SELECTOBJECT, {NULL_PEN});
    e.rec(SAVEDC, {});
    e.rec(INTERSECTCLIPRECT, {10, 10, 50, 50});
    e.rec(EXCLUDECLIPRECT, {20, 20, 30, 30});
    e.rec(RECTANGLE, {0, 0, 113, 87});
    e.rec(RESTOREDC, {-1});
    // A region of one rectangle in device units; later the default clip
    // again through RGN_COPY with no region.
    Bytes rgn;
    rgn.u32(48).u32(5);  // cbRgnData, RGN_COPY
    rgn.u32(32).u32(1).u32(1).u32(16).i32(60).i32(60).i32(100).i32(80);
    rgn.i32(60).i32(60).i32(100).i32(80);
    e.rec(EXTSELECTCLIPRGN, rgn);
    solidBrush(e, 1, kRed);
    e.rec(RECTANGLE, {0, 0, 113, 87});
    e.rec(EXTSELECTCLIPRGN, {0, 5});  // default clip again
    solidBrush(e, 2, kBlue);
    e.rec(RECTANGLE, {105, 80, 113, 87});
    const QImage img = render(e.finish());
    EXPECT_TRUE(block(img, QRect(10, 10, 10, 40), kBlack));
    EXPECT_TRUE(block(img, QRect(21, 21, 8, 8), Qt::white));  // excluded
    EXPECT_TRUE(block(img, QRect(0, 0, 113, 9), Qt::white));
    EXPECT_TRUE(block(img, QRect(61, 61, 38, 18), kRed));
    EXPECT_TRUE(block(img, QRect(61, 10, 38, 38), Qt::white));
    EXPECT_TRUE(block(img, QRect(106, 81, 6, 5), kBlue));
    EXPECT_EQ(countPixels(img, QRect(0, 110, 110, 64), isDark), 0);
}

// ---- text ----------------------------------------------------------------

TEST(MetafileText, ExtTextOutDrawsInItsBox) {
    for (bool wide : {true, false}) {
        SCOPED_TRACE(wide ? "EXTTEXTOUTW" : "EXTTEXTOUTA");
        EmfBuilder e;
        e.rec(EXTCREATEFONTINDIRECTW, logFont(1, -20, 700, false, u"Liberation Sans"));
        e.rec(SELECTOBJECT, {1});
        e.rec(SETTEXTCOLOR, {rgb(kBlue)});
        e.rec(SETBKMODE, {1});
        e.rec(wide ? EXTTEXTOUTW : EXTTEXTOUTA, extTextOut(10, 10, u"HH", wide));
        const QImage img = render(e.finish());
        auto blue = [](QRgb c) { return qBlue(c) > 150 && qRed(c) < 120 && qGreen(c) < 120; };
        // Cap height ~14 device pixels below the top at (10,10), two glyphs
        // placed 12 apart.
        EXPECT_GT(countPixels(img, QRect(20, 20, 26, 32), blue), 60);
        EXPECT_GT(countPixels(img, QRect(44, 20, 26, 32), blue), 60);
        EXPECT_EQ(countPixels(img, QRect(0, 60, 226, 114), [](QRgb c) { return !isWhite(c); }), 0);
        EXPECT_EQ(countPixels(img, QRect(0, 0, 226, 19), [](QRgb c) { return !isWhite(c); }), 0);
    }
}

TEST(MetafileText, AlignmentOpaqueBoxAndClipping) {
    EmfBuilder e;
    e.rec(EXTCREATEFONTINDIRECTW, logFont(1, -20, 400, true, u"Liberation Serif"));
    e.rec(SELECTOBJECT, {1});
    e.rec(SETTEXTALIGN, {2 | 24});  // TA_RIGHT | TA_BASELINE
    e.rec(SETBKMODE, {1});
    e.rec(EXTTEXTOUTW, extTextOut(100, 40, u"ii", true));
    // ETO_OPAQUE fills its rectangle with the background colour; ETO_CLIPPED
    // cuts the text to it.
    e.rec(SETBKCOLOR, {rgb(kGreen)});
    e.rec(SETTEXTALIGN, {0});
    e.rec(EXTTEXTOUTW, extTextOut(10, 60, u"MM", true, 0x2 | 0x4, QRect(10, 60, 10, 20)));
    const QImage img = render(e.finish());
    // Right-aligned on x=100 with its baseline at y=40: ink left of 100,
    // above 40.
    EXPECT_GT(countPixels(img, QRect(150, 50, 50, 30), isDark), 40);
    EXPECT_EQ(countPixels(img, QRect(202, 0, 24, 174), isDark), 0);
    EXPECT_EQ(countPixels(img, QRect(0, 84, 226, 36), isDark), 0);
    // Opaque box 10 x 20 device pixels; nothing of the text beyond it.
    EXPECT_GT(countPixels(img, QRect(20, 120, 20, 40), [](QRgb c) { return near(c, kGreen, 0); }),
              300);
    EXPECT_GT(countPixels(img, QRect(20, 120, 20, 40), isDark), 10);
    EXPECT_EQ(countPixels(img, QRect(40, 110, 100, 60), [](QRgb c) { return !isWhite(c); }), 0);
}

TEST(MetafileText, EscapementAndWidthShapeTheGlyphs) {
    auto ink = [](QRgb c) { return qGray(c) < 160; };
    // Escapement 90 degrees: the text runs upwards from (50,80), its glyphs'
    // tops towards the left, so with TA_TOP they lie right of x=50.
    EmfBuilder up;
    up.rec(EXTCREATEFONTINDIRECTW, logFont(1, -20, 400, false, u"Liberation Sans", 0, 900));
    up.rec(SELECTOBJECT, {1});
    up.rec(SETBKMODE, {1});
    up.rec(EXTTEXTOUTW, extTextOut(50, 80, u"HHH", true));
    const QImage upImg = render(up.finish());
    EXPECT_GT(countPixels(upImg, QRect(100, 90, 40, 72), ink), 150);
    EXPECT_EQ(countPixels(upImg, QRect(0, 0, 98, 174), ink), 0);
    EXPECT_EQ(countPixels(upImg, QRect(0, 164, 226, 10), ink), 0);
    EXPECT_EQ(countPixels(upImg, QRect(146, 0, 80, 174), ink), 0);

    // The same string with an average width of 3 and of 12 pixels: the wide
    // one covers much more, without a Dx array to spread it.
    auto widthOf = [&](int width) {
        EmfBuilder e;
        e.rec(EXTCREATEFONTINDIRECTW, logFont(1, -20, 400, false, u"Liberation Sans", width));
        e.rec(SELECTOBJECT, {1});
        e.rec(SETBKMODE, {1});
        Bytes t = extTextOut(5, 10, u"HHHH", true);
        std::string raw = t.str();
        raw.replace(64, 4, std::string(4, '\0'));  // offDx 0: natural advances
        Bytes noDx;
        noDx.raw(raw);
        e.rec(EXTTEXTOUTW, noDx);
        const QImage img = render(e.finish());
        int right = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                if (ink(img.pixel(x, y))) right = std::max(right, x);
        return right;
    };
    const int narrow = widthOf(3), wide = widthOf(12);
    EXPECT_GT(narrow, 20);
    EXPECT_GT(wide, narrow * 2);
}

TEST(MetafileText, WmfTextOutAndExtTextOut) {
    WmfBuilder w;
    Bytes font;
    font.i16(-20).i16(0).i16(0).i16(0).i16(400).u8(0).u8(0).u8(0).u8(0).u8(0).u8(0).u8(0).u8(0);
    font.raw(std::string("Liberation Sans")).u8(0);
    w.rec(0x02FB, font);
    w.rec(0x012D, {0});
    w.rec(0x0209, {0, 0xFF});  // text colour blue
    w.rec(0x0102, {1});
    Bytes t;
    t.i16(3).raw("Ab!").pad2().i16(10).i16(10);  // length, string, y, x
    w.rec(0x0521, t);
    Bytes x;
    x.i16(60).i16(10).i16(2).u16(0).raw("Hi").i16(14).i16(14);  // y, x, length, options, string, dx
    w.rec(0x0A32, x);
    const QImage img = render(w.finish());
    auto blue = [](QRgb c) { return qBlue(c) > 150 && qRed(c) < 120 && qGreen(c) < 120; };
    EXPECT_GT(countPixels(img, QRect(20, 20, 80, 30), blue), 60);
    EXPECT_GT(countPixels(img, QRect(20, 120, 60, 30), blue), 40);
    EXPECT_EQ(countPixels(img, QRect(120, 0, 106, 174), [](QRgb c) { return !isWhite(c); }), 0);
}

// ---- bitmaps -------------------------------------------------------------

TEST(MetafileBitmap, StretchDibitsAtEveryDepth) {
    for (int bpp : {4, 8, 16, 24, 32}) {
        SCOPED_TRACE(bpp);
        EmfBuilder e;
        Bytes bits;
        const Bytes info = quadDib(bpp, &bits);
        e.rec(STRETCHDIBITS, stretchDibits(10, 10, 40, 30, info, bits));
        const QImage img = render(e.finish());
        const int tol = bpp == 16 ? 8 : 0;
        EXPECT_TRUE(block(img, QRect(11, 11, 18, 13), kRed, tol));
        EXPECT_TRUE(block(img, QRect(31, 11, 18, 13), kGreen, tol));
        EXPECT_TRUE(block(img, QRect(11, 26, 18, 13), kBlue, tol));
        EXPECT_TRUE(block(img, QRect(31, 26, 18, 13), kBlack, tol));
        EXPECT_TRUE(block(img, QRect(51, 0, 62, 87), Qt::white));
        EXPECT_TRUE(block(img, QRect(0, 41, 113, 46), Qt::white));
    }
}

TEST(MetafileBitmap, BitBltAndMirroredAndMonochrome) {
    EmfBuilder e;
    Bytes bits;
    const Bytes info = monoDib(&bits);
    // BitBlt copies 1:1 in logical units; a mapping of 10 device pixels
    // per unit makes the 2 x 2 checkerboard 20 x 20 at (60,10).
    e.rec(SETMAPMODE, {8});
    e.rec(SETWINDOWEXTEX, {1, 1});
    e.rec(SETVIEWPORTEXTEX, {10, 10});
    Bytes p;
    const std::uint32_t offBmi = 100, offBits = offBmi + static_cast<std::uint32_t>(info.size());
    p.i32(0).i32(0).i32(-1).i32(-1).i32(6).i32(1).i32(2).i32(2).u32(0x00CC0020).i32(0).i32(0);
    p.f32(1).f32(0).f32(0).f32(1).f32(0).f32(0).u32(0).u32(0);
    p.u32(offBmi)
        .u32(static_cast<std::uint32_t>(info.size()))
        .u32(offBits)
        .u32(static_cast<std::uint32_t>(bits.size()));
    p.raw(info.str()).raw(bits.str());
    e.rec(BITBLT, p);
    // Negative destination width mirrors a 24-bit quad horizontally.
    e.rec(SETMAPMODE, {1});
    Bytes qbits;
    const Bytes qinfo = quadDib(24, &qbits);
    e.rec(STRETCHDIBITS, stretchDibits(50, 50, -40, 30, qinfo, qbits));
    const QImage img = render(e.finish());
    EXPECT_TRUE(block(img, QRect(61, 11, 8, 8), Qt::white));
    EXPECT_TRUE(block(img, QRect(71, 11, 8, 8), kBlack));
    EXPECT_TRUE(block(img, QRect(61, 21, 8, 8), kBlack));
    EXPECT_TRUE(block(img, QRect(71, 21, 8, 8), Qt::white));
    // Mirrored: green on the left, red on the right, spanning x 10..50.
    EXPECT_TRUE(block(img, QRect(11, 51, 18, 13), kGreen));
    EXPECT_TRUE(block(img, QRect(31, 51, 18, 13), kRed));
}

TEST(MetafileBitmap, WmfBitmapRecords) {
    Bytes bits;
    const Bytes info = quadDib(24, &bits);
    const std::string dib = info.str() + bits.str();
    WmfBuilder w;
    Bytes s;  // META_STRETCHDIB: rop, usage, srcH, srcW, ySrc, xSrc, destH, destW, yDst, xDst, DIB
    s.u32(0x00CC0020).u16(0).i16(2).i16(2).i16(0).i16(0).i16(30).i16(40).i16(10).i16(10).raw(dib);
    w.rec(0x0F43, s);
    Bytes d;  // META_DIBSTRETCHBLT: rop, srcH, srcW, ySrc, xSrc, destH, destW, yDest, xDest, DIB
    d.u32(0x00CC0020).i16(2).i16(2).i16(0).i16(0).i16(30).i16(40).i16(10).i16(60).raw(dib);
    w.rec(0x0B41, d);
    Bytes b;  // META_DIBBITBLT: rop, ySrc, xSrc, height, width, yDest, xDest, DIB (1:1)
    b.u32(0x00CC0020).i16(0).i16(0).i16(2).i16(2).i16(60).i16(10).raw(dib);
    w.rec(0x0940, b);
    const QImage img = render(w.finish());
    for (int x0 : {10, 60}) {
        SCOPED_TRACE(x0);
        EXPECT_TRUE(block(img, QRect(x0 + 1, 11, 18, 13), kRed));
        EXPECT_TRUE(block(img, QRect(x0 + 21, 11, 18, 13), kGreen));
        EXPECT_TRUE(block(img, QRect(x0 + 1, 26, 18, 13), kBlue));
        EXPECT_TRUE(block(img, QRect(x0 + 21, 26, 18, 13), kBlack));
    }
    EXPECT_TRUE(near(dev(img, 10, 60), kRed));
    EXPECT_TRUE(near(dev(img, 11, 60), kGreen));
    EXPECT_TRUE(near(dev(img, 10, 61), kBlue));
    EXPECT_TRUE(isWhite(dev(img, 12, 60)));
}

// The information header of a run-length bitmap of side x side pixels
// without a colour table, so every pixel is black.
std::string rle8Info(std::int32_t side) {
    Bytes info;
    info.u32(40).i32(side).i32(side).u16(1).u16(8).u32(1).u32(0).i32(0).i32(0).u32(0).u32(0);
    return info.str();
}

TEST(MetafileBitmap, AllBitmapsOfOnePlaybackTogetherStayWithinThePictureBound) {
    // Each 2048 x 2048, as large as one picture may be: the first is drawn,
    // the second would take the playback beyond the bound and is skipped.
    Bytes info, endOfBitmap;
    info.raw(rle8Info(2048));
    endOfBitmap.u8(0).u8(1);
    EmfBuilder e;
    e.rec(STRETCHDIBITS, stretchDibits(10, 10, 40, 30, info, endOfBitmap));
    e.rec(STRETCHDIBITS, stretchDibits(60, 10, 40, 30, info, endOfBitmap));
    graphics::MetafileGraphic g;
    g.loadFromBytes(e.finish());
    for (int paint = 0; paint < 2; ++paint) {  // every playback has the whole bound
        QImage img(227, 175, QImage::Format_RGB32);
        img.fill(Qt::white);
        QPainter p(&img);
        g.draw(p, img.rect());
        p.end();
        EXPECT_TRUE(block(img, QRect(11, 11, 38, 28), kBlack)) << paint;
        EXPECT_TRUE(block(img, QRect(61, 11, 38, 28), Qt::white)) << paint;
    }
}

TEST(MetafileBitmap, DibsThatDoNotFitAreSkipped) {
    Bytes bits;
    Bytes info = quadDib(24, &bits);
    struct Case {
        const char* name;
        std::function<void(std::string&, std::string&)> spoil;
    } cases[] = {
        {"bits cut short", [](std::string&, std::string& b) { b.resize(6); }},
        {"huge width",
         [](std::string& i, std::string&) {
             i[4] = '\xFF';
             i[5] = '\xFF';
             i[6] = '\xFF';
             i[7] = '\x7F';
         }},
        {"zero height", [](std::string& i, std::string&) { i[8] = 0; }},
        {"run-length data declaring 4096 x 4096",
         [](std::string& i, std::string&) { i = rle8Info(4096); }},
        {"odd depth", [](std::string& i, std::string&) { i[14] = 7; }},
        {"header size wrong", [](std::string& i, std::string&) { i[0] = 20; }},
        {"run-length rows top-down",
         [](std::string& i, std::string&) {
             i = rle8Info(2);
             i.replace(8, 4, "\xFE\xFF\xFF\xFF");  // height -2
         }},
        {"compression unknown", [](std::string& i, std::string&) { i[16] = 9; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string i = info.str(), b = bits.str();
        c.spoil(i, b);
        Bytes ii, bb;
        ii.raw(i);
        bb.raw(b);
        EmfBuilder e;
        e.rec(STRETCHDIBITS, stretchDibits(10, 10, 40, 30, ii, bb));
        e.rec(SELECTOBJECT, {BLACK_BRUSH});
        e.rec(RECTANGLE, {80, 70, 100, 80});  // later records still play
        const QImage img = render(e.finish());
        EXPECT_TRUE(block(img, QRect(0, 0, 113, 60), Qt::white));
        EXPECT_TRUE(block(img, QRect(81, 71, 18, 8), kBlack));
    }
}

// ---- damaged record streams -------------------------------------------------

TEST(MetafileRecords, UnknownAndShortRecordsAreSkipped) {
    EmfBuilder e;
    e.rec(SELECTOBJECT, {NULL_PEN});
    e.rec(9999, {1, 2, 3});              // unknown type
    e.rec(GDICOMMENT, {4, 0x2B464D45});  // an EMF+ comment
    e.rec(CREATEBRUSHINDIRECT, {1, 0});  // too short to hold a brush
    e.rec(SELECTOBJECT, {1});
    e.rec(RECTANGLE, {0, 0});  // too short to hold a rectangle
    e.rec(SELECTOBJECT, {BLACK_BRUSH});
    Bytes p;
    p.i32(0).i32(0).i32(0).i32(0).u32(1000000).i32(0).i32(0);  // count beyond the record
    e.rec(POLYGON, p);
    e.rec(RECTANGLE, {10, 10, 20, 20});
    const QImage img = render(e.finish());
    EXPECT_TRUE(block(img, QRect(10, 10, 10, 10), kBlack));
    EXPECT_EQ(countPixels(img, img.rect(), isDark), 20 * 20);
}

TEST(MetafileRecords, BrokenChainStopsPlayback) {
    struct Case {
        const char* name;
        std::uint32_t size;
    } cases[] = {{"size 0", 0},
                 {"size 4", 4},
                 {"size not a multiple of 4", 30},
                 {"size past the end", 0x7FFFFFF0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EmfBuilder e;
        e.rec(SELECTOBJECT, {BLACK_BRUSH});
        e.rec(RECTANGLE, {0, 0, 10, 10});
        Bytes bad;
        bad.u32(RECTANGLE).u32(c.size).i32(20).i32(0).i32(30).i32(10);
        e.rawRecord(bad.str());
        e.rec(RECTANGLE, {40, 0, 50, 10});
        const QImage img = render(e.finish());
        EXPECT_TRUE(block(img, QRect(0, 0, 10, 10), kBlack));
        EXPECT_TRUE(block(img, QRect(12, 0, 100, 87), Qt::white));
    }
    // A file cut in the middle of a record plays what comes before it.
    EmfBuilder e;
    e.rec(SELECTOBJECT, {BLACK_BRUSH});
    e.rec(RECTANGLE, {0, 0, 10, 10});
    e.rec(RECTANGLE, {40, 0, 50, 10});
    std::string cut = e.finish(false);
    cut.resize(cut.size() - 6);
    const QImage img = render(cut);
    EXPECT_TRUE(block(img, QRect(0, 0, 10, 10), kBlack));
    EXPECT_TRUE(block(img, QRect(12, 0, 100, 87), Qt::white));

    // WMF: a record claiming more words than the file holds.
    WmfBuilder w;
    w.rec(0x041B, {10, 10, 0, 0});
    w.body += std::string("\xFF\xFF\x00\x00\x1B\x04", 6);
    w.rec(0x041B, {10, 50, 0, 40});
    const QImage wimg = render(w.finish());
    EXPECT_TRUE(isDark(wimg.pixel(0, 5)));  // the first rectangle's edge
    EXPECT_EQ(countPixels(wimg, QRect(30, 0, 196, 174), isDark), 0);
}

// ---- the 16-bit format's own records ---------------------------------------

TEST(MetafileWmf, MappingRecordsPlaceTheSameRectangle) {
    struct Case {
        const char* name;
        std::uint16_t inch;
        std::function<void(WmfBuilder&)> setup;
        QRect logical;
    } cases[] = {
        {"the box is the window", 96, [](WmfBuilder&) {}, QRect(QPoint(20, 10), QPoint(59, 39))},
        {"window origin and extent", 96,
         [](WmfBuilder& w) {
             w.rec(0x020B, {1000, 1000});  // SETWINDOWORG y, x
             w.rec(0x020C, {870, 1130});   // SETWINDOWEXT y, x: ten units a pixel
         },
         QRect(QPoint(1200, 1100), QPoint(1599, 1399))},
        {"offset window origin", 96,
         [](WmfBuilder& w) {
             w.rec(0x020F, {-10, -20});
         },  // OFFSETWINDOWORG y, x
         QRect(QPoint(0, 0), QPoint(39, 29))},
        {"flipped window", 96,
         [](WmfBuilder& w) {
             w.rec(0x020B, {87, 0});
             w.rec(0x020C, {-87, 113});
         },
         QRect(QPoint(20, 47), QPoint(59, 76))},
        {"scale window extent", 96,
         [](WmfBuilder& w) {
             w.rec(0x0410, {1, 2, 1, 2});
         },  // y denom, y num, x denom, x num
         QRect(QPoint(40, 20), QPoint(119, 79))},
        {"MM_TEXT: box units", 96, [](WmfBuilder& w) { w.rec(0x0103, {1}); },
         QRect(QPoint(20, 10), QPoint(59, 39))},
        {"MM_LOMETRIC at 254 units an inch", 254, [](WmfBuilder& w) { w.rec(0x0103, {2}); },
         QRect(QPoint(20, -40), QPoint(59, -11))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WmfBuilder w;
        w.inch = c.inch;
        c.setup(w);
        w.rec(0x02FC, {0, 0, 0, 0});  // black brush
        w.rec(0x012D, {0});
        w.rec(0x02FA, {5, 0, 0, 0, 0});  // null pen
        w.rec(0x012D, {1});
        const QRect r = c.logical;
        w.rec(0x041B, {r.bottom() + 1, r.right() + 1, r.top(), r.left()});
        const QImage img = render(w.finish());
        EXPECT_TRUE(block(img, QRect(21, 11, 38, 28), kBlack));
        EXPECT_EQ(countPixels(img, img.rect(), isDark), 80 * 60);
    }
}

TEST(MetafileWmf, FiguresAndPixels) {
    WmfBuilder w;
    w.rec(0x02FC, {0, 0x00FF, 0x0000, 0});  // red brush
    w.rec(0x012D, {0});
    w.rec(0x02FA, {5, 0, 0, 0, 0});  // null pen
    w.rec(0x012D, {1});
    w.rec(0x0324, {3, 0, 0, 30, 0, 0, 30});                // POLYGON: triangle
    w.rec(0x0538, {2, 4, 4, 40, 0, 80, 0, 80, 40, 40, 40,  // POLYPOLYGON: square with a hole
                   50, 10, 70, 10, 70, 30, 50, 30});
    w.rec(0x0418, {85, 30, 50, 0});                   // ELLIPSE bottom, right, top, left
    w.rec(0x081A, {50, 60, 67, 80, 85, 80, 50, 40});  // PIE: upper right quarter
    w.rec(0x061C, {10, 10, 85, 110, 50, 90});         // ROUNDRECT
    w.rec(0x061D, {0x0042, 0x0000, 5, 5, 0, 100});    // PATBLT BLACKNESS 5 x 5 at (100,0)
    w.rec(0x041F, {0x00FF, 0x0000, 45, 5});           // SETPIXEL red at (5,45)
    const QImage img = render(w.finish());
    EXPECT_TRUE(near(dev(img, 5, 5), kRed));
    EXPECT_TRUE(isWhite(dev(img, 25, 25)));
    EXPECT_TRUE(near(dev(img, 45, 5), kRed));
    EXPECT_TRUE(isWhite(dev(img, 60, 20)));     // alternate fill leaves the hole
    EXPECT_TRUE(near(dev(img, 15, 67), kRed));  // ellipse centre
    EXPECT_TRUE(isWhite(dev(img, 1, 51)));
    EXPECT_TRUE(near(dev(img, 68, 60), kRed));   // pie, upper right
    EXPECT_TRUE(isWhite(dev(img, 50, 60)));      // pie, upper left
    EXPECT_TRUE(isWhite(dev(img, 68, 75)));      // pie, lower right
    EXPECT_TRUE(near(dev(img, 100, 67), kRed));  // round rectangle
    EXPECT_TRUE(isWhite(dev(img, 90, 50)));      // its corner
    EXPECT_TRUE(block(img, QRect(100, 0, 5, 5), kBlack));
    // A pixel is one target pixel, however the picture is scaled.
    EXPECT_TRUE(near(img.pixel(10, 90), kRed));
    EXPECT_TRUE(isWhite(img.pixel(11, 90)));
    EXPECT_TRUE(isWhite(img.pixel(10, 91)));
}

TEST(MetafileWmf, SaveRestoreAndClipRects) {
    WmfBuilder w;
    w.rec(0x02FC, {0, 0x0000, 0x0000, 0});  // black brush
    w.rec(0x012D, {0});
    w.rec(0x02FA, {5, 0, 0, 0, 0});
    w.rec(0x012D, {1});
    w.rec(0x001E, {});                // SAVEDC
    w.rec(0x0416, {50, 50, 10, 10});  // INTERSECTCLIPRECT b, r, t, l
    w.rec(0x0415, {30, 30, 20, 20});  // EXCLUDECLIPRECT
    w.rec(0x041B, {87, 113, 0, 0});
    w.rec(0x0127, {-1});                // RESTOREDC
    w.rec(0x041B, {87, 113, 80, 100});  // unclipped again
    const QImage img = render(w.finish());
    EXPECT_TRUE(block(img, QRect(10, 10, 10, 40), kBlack));
    EXPECT_TRUE(block(img, QRect(21, 21, 8, 8), Qt::white));
    EXPECT_TRUE(block(img, QRect(0, 0, 113, 9), Qt::white));
    EXPECT_TRUE(block(img, QRect(51, 0, 48, 79), Qt::white));
    EXPECT_TRUE(block(img, QRect(100, 80, 13, 7), kBlack));
}
