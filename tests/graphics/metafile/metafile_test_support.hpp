#pragma once
// Small writers of Enhanced and placeable Windows Metafiles, so each test
// states exactly the records it plays, and a renderer that plays a picture
// into a white image the size of the photo frame.

#include "graphics/metafile.hpp"
#include "support/files.hpp"
#include "support/pixels.hpp"

#include <QImage>
#include <QPainter>
#include <QString>

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

namespace metafile_test {

class Bytes {
public:
    Bytes& u8(std::uint8_t v) {
        s_.push_back(static_cast<char>(v));
        return *this;
    }
    Bytes& u16(std::uint16_t v) { return u8(v & 0xFF).u8(v >> 8); }
    Bytes& u32(std::uint32_t v) { return u16(v & 0xFFFF).u16(v >> 16); }
    Bytes& i16(int v) { return u16(static_cast<std::uint16_t>(v)); }
    Bytes& i32(std::int64_t v) { return u32(static_cast<std::uint32_t>(v)); }
    Bytes& f32(float v) {
        std::uint32_t b;
        std::memcpy(&b, &v, 4);
        return u32(b);
    }
    Bytes& raw(const std::string& b) {
        s_ += b;
        return *this;
    }
    Bytes& pad4() {
        while (s_.size() % 4) u8(0);
        return *this;
    }
    Bytes& pad2() {
        while (s_.size() % 2) u8(0);
        return *this;
    }
    const std::string& str() const { return s_; }
    std::size_t size() const { return s_.size(); }

private:
    std::string s_;
};

// A device of 10 pixels per millimetre, so rclFrame (0.01 mm) is one tenth
// of a device pixel and a frame of 113 x 87 pixels lands on the 227 x 175
// frame's inner 226 x 174 pixels at exactly twice the size.
struct EmfBuilder {
    std::string body;
    std::uint32_t records = 1;
    int frameW = 113, frameH = 87;
    std::uint16_t handles = 8;

    EmfBuilder& rec(std::uint32_t type, std::initializer_list<std::int64_t> words) {
        Bytes b;
        b.u32(type).u32(static_cast<std::uint32_t>(8 + 4 * words.size()));
        for (auto w : words) b.i32(w);
        body += b.str();
        ++records;
        return *this;
    }
    // A record whose parameter block is given whole (padded to 4 bytes).
    EmfBuilder& rec(std::uint32_t type, const Bytes& params) {
        Bytes b;
        std::string p = params.str();
        while (p.size() % 4) p.push_back('\0');
        b.u32(type).u32(static_cast<std::uint32_t>(8 + p.size())).raw(p);
        body += b.str();
        ++records;
        return *this;
    }
    EmfBuilder& rawRecord(const std::string& bytes) {
        body += bytes;
        ++records;
        return *this;
    }

    std::string header() const {
        Bytes h;
        h.u32(1).u32(108);
        h.i32(0).i32(0).i32(frameW - 1).i32(frameH - 1);    // rclBounds
        h.i32(0).i32(0).i32(frameW * 10).i32(frameH * 10);  // rclFrame, 0.01 mm
        h.u32(0x464D4520).u32(0x10000);
        h.u32(0);  // nBytes, patched
        h.u32(records + 1);
        h.u16(handles).u16(0);
        h.u32(0).u32(0).u32(0);     // description, palette
        h.i32(1000).i32(1000);      // szlDevice
        h.i32(100).i32(100);        // szlMillimeters
        h.u32(0).u32(0).u32(0);     // pixel format, OpenGL
        h.i32(100000).i32(100000);  // szlMicrometers
        return h.str();
    }
    std::string finish(bool withEof = true) const {
        std::string all = header() + body;
        if (withEof) {
            Bytes eof;
            eof.u32(14).u32(20).u32(0).u32(16).u32(20);
            all += eof.str();
        }
        Bytes n;
        n.u32(static_cast<std::uint32_t>(all.size()));
        all.replace(48, 4, n.str());
        return all;
    }
};

// The parameters of an EMR_STRETCHDIBITS record that copies the bitmap's
// srcW x srcH pixels from its top left corner onto w x h at (x, y).
inline Bytes stretchDibits(int x, int y, int w, int h, const Bytes& info, const Bytes& bits,
                           int srcW = 2, int srcH = 2) {
    Bytes p;
    const std::uint32_t offBmi = 80, offBits = offBmi + static_cast<std::uint32_t>(info.size());
    p.i32(0).i32(0).i32(-1).i32(-1);  // rclBounds
    p.i32(x).i32(y).i32(0).i32(0).i32(srcW).i32(srcH);
    p.u32(offBmi)
        .u32(static_cast<std::uint32_t>(info.size()))
        .u32(offBits)
        .u32(static_cast<std::uint32_t>(bits.size()));
    p.u32(0).u32(0x00CC0020).i32(w).i32(h);
    p.raw(info.str()).raw(bits.str());
    return p;
}

// A placeable Windows Metafile over a box of 113 x 87 units at 96 units per
// inch; with no window records the box itself is the window.
struct WmfBuilder {
    std::string body;
    int left = 0, top = 0, right = 113, bottom = 87;
    std::uint16_t inch = 96, objects = 8;

    WmfBuilder& rec(std::uint16_t function, std::initializer_list<int> params) {
        Bytes b;
        b.u32(static_cast<std::uint32_t>(3 + params.size())).u16(function);
        for (int p : params) b.i16(p);
        body += b.str();
        return *this;
    }
    WmfBuilder& rec(std::uint16_t function, const Bytes& params) {
        Bytes b;
        std::string p = params.str();
        if (p.size() % 2) p.push_back('\0');
        b.u32(static_cast<std::uint32_t>(3 + p.size() / 2)).u16(function).raw(p);
        body += b.str();
        return *this;
    }
    std::string placeable(std::uint32_t key = 0x9AC6CDD7, int checksumDelta = 0) const {
        Bytes h;
        h.u32(key).u16(0).i16(left).i16(top).i16(right).i16(bottom).u16(inch).u32(0);
        std::uint16_t sum = 0;
        for (std::size_t i = 0; i < 10; ++i)
            sum ^=
                static_cast<std::uint16_t>(static_cast<unsigned char>(h.str()[2 * i]) |
                                           (static_cast<unsigned char>(h.str()[2 * i + 1]) << 8));
        h.u16(static_cast<std::uint16_t>(sum + checksumDelta));
        return h.str();
    }
    std::string finish(std::uint32_t key = 0x9AC6CDD7, int checksumDelta = 0) const {
        Bytes eof;
        eof.u32(3).u16(0);
        const std::string records = body + eof.str();
        Bytes m;
        m.u16(1)
            .u16(9)
            .u16(0x0300)
            .u32(static_cast<std::uint32_t>((18 + records.size()) / 2))
            .u16(objects)
            .u32(0)
            .u16(0);
        return placeable(key, checksumDelta) + m.str() + records;
    }
};

// Wraps a placeable header (with a right checksum) around a WMF that has none.
inline std::string makePlaceable(const std::string& plainWmf, int l, int t, int r, int b,
                                 int inch) {
    WmfBuilder w;
    w.left = l, w.top = t, w.right = r, w.bottom = b, w.inch = static_cast<std::uint16_t>(inch);
    return w.placeable() + plainWmf;
}

// Plays bytes into a white image of w x h (the photo frame by default),
// at target within it.
inline QImage render(const std::string& bytes, int w = 227, int h = 175, QRect target = {}) {
    graphics::MetafileGraphic g;
    g.loadFromBytes(bytes);
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    g.draw(p, target.isNull() ? img.rect() : target);
    p.end();
    return img;
}

// Pixels are read with the shared predicates.
using painel_test::countPixels;
using painel_test::isDark;
using painel_test::isWhite;
using painel_test::near;
using painel_test::readSample;
using painel_test::samplePath;

}  // namespace metafile_test
