// Recognises the two metafile formats and fixes the picture's geometry from
// their headers; the record players live in metafile_emf.cpp and
// metafile_wmf.cpp.

#include "graphics/metafile.hpp"

#include "graphics/metafile_internal.hpp"

#include <QPainter>
#include <QRect>

#include <cmath>

namespace graphics {

namespace {

// Offsets 0 and 40 of an EMF header hold the record type and this signature, and the fixed part of
// the header is kMinHeader bytes long; a placeable file opens with kPlaceableKey and a 22-byte
// block, followed by an 18-byte WMF header.
constexpr std::uint32_t kEmfSignature = 0x464D4520;  // " EMF"
constexpr std::uint32_t kPlaceableKey = 0x9AC6CDD7;
constexpr std::size_t kEmfMinHeader = 88;
constexpr std::size_t kPlaceableHeader = 22, kWmfHeader = 18;

[[noreturn]] void invalid(std::source_location where = std::source_location::current()) {
    throw EInvalidGraphic("Metafile is not valid", where);
}

// Turns a size already scaled to 96 dpi into whole pixels: not-a-number, infinite, zero or
// negative sizes give 0, and the result is rounded and capped at 2^24. For example, 793.7 becomes
// 794.
int toPixels(double value) {
    if (!std::isfinite(value) || value <= 0) return 0;
    return static_cast<int>(std::min(std::lround(value), 1L << 24));
}

}  // namespace

// Resets every field before parsing, so a header that throws leaves a graphic of Format::None with
// nothing to draw.
void MetafileGraphic::loadFromBytes(std::string_view bytes) {
    const detail::ByteReader r(bytes);
    *this = MetafileGraphic();

    if (r.has(0, kEmfMinHeader) && r.u32(0) == 1 && r.u32(40) == kEmfSignature) {
        const std::uint32_t headerSize = r.u32(4);
        // The declared header size must cover the fixed fields, stay 4-byte aligned and lie inside
        // the file, because later reads at offsets 48 to 104 trust it.
        if (headerSize < kEmfMinHeader || headerSize % 4 != 0 || headerSize > bytes.size())
            invalid();
        // Bounds and frame are read as signed 32-bit values and held as doubles, so differences
        // such as fr - fl cannot overflow.
        const double bl = r.i32(8), bt = r.i32(12), br = r.i32(16), bb = r.i32(20);
        const double fl = r.i32(24), ft = r.i32(28), fr = r.i32(32), fb = r.i32(36);
        // The reference device's pixels per millimetre, from its size in
        // pixels and in micrometres (or millimetres); a screen's 96 dpi when
        // the header gives nonsense.
        double perMmX = 96 / 25.4, perMmY = 96 / 25.4;
        const double devX = r.i32(72), devY = r.i32(76);
        double mmX = r.i32(80), mmY = r.i32(84);
        // A header of at least 108 bytes also carries the device size in micrometres, which is
        // finer than the millimetre fields and replaces them when both values are positive.
        if (headerSize >= 108 && r.i32(100) > 0 && r.i32(104) > 0) {
            mmX = r.i32(100) / 1000.0;
            mmY = r.i32(104) / 1000.0;
        }
        // For example, a device 1920 pixels and 508 mm wide gives perMmX = 1920 / 508 ≈ 3.78,
        // close to 96 dpi.
        if (devX > 0 && devY > 0 && mmX > 0 && mmY > 0) {
            perMmX = devX / mmX;
            perMmY = devY / mmY;
        }
        if (fr > fl && fb > ft) {
            // rclFrame: 0.01 mm.
            frame_ = QRectF(QPointF(fl / 100 * perMmX, ft / 100 * perMmY),
                            QPointF(fr / 100 * perMmX, fb / 100 * perMmY));
            // 2540 hundredths of a millimetre make one inch, that is 96 pixels. A frame 21000
            // units wide (210 mm) gives 21000 * 96 / 2540 ≈ 793.7, so 794 pixels.
            width_ = toPixels((fr - fl) * 96 / 2540);
            height_ = toPixels((fb - ft) * 96 / 2540);
        } else if (br >= bl && bb >= bt) {
            // rclBounds: inclusive device pixels.
            frame_ = QRectF(QPointF(bl, bt), QPointF(br + 1, bb + 1));
            // The bounds are in device pixels, so they are turned into millimetres with the device
            // resolution and then into 96-dpi pixels. When neither rectangle is usable, width_ and
            // height_ stay 0.
            width_ = toPixels(frame_.width() / perMmX * 96 / 25.4);
            height_ = toPixels(frame_.height() / perMmY * 96 / 25.4);
        }
        pxPerMmX_ = perMmX;
        pxPerMmY_ = perMmY;
        handles_ = r.u16(56);
        const std::uint32_t nBytes = r.u32(48);
        // The record area ends at the header's byte count only when that count covers the header
        // and fits in the file; otherwise the whole file is used.
        limit_ = nBytes >= headerSize && nBytes <= bytes.size() ? nBytes : bytes.size();
        format_ = Format::Enhanced;
    } else if (r.has(0, kPlaceableHeader + kWmfHeader) && r.u32(0) == kPlaceableKey) {
        std::uint16_t sum = 0;
        // The checksum is the XOR of the first ten 16-bit words of the placeable block, and it
        // must equal the word at offset 20.
        for (std::size_t i = 0; i < 10; ++i) sum ^= r.u16(2 * i);
        if (sum != r.u16(20)) invalid();
        const std::uint16_t type = r.u16(kPlaceableHeader),
                            headerWords = r.u16(kPlaceableHeader + 2);
        // The WMF header must be of type 1 or 2 and declare itself 9 words (18 bytes) long.
        if ((type != 1 && type != 2) || headerWords != 9) invalid();
        // The bounding box is four signed 16-bit logical coordinates. The frame below is
        // normalised, so a box given with left > right or top > bottom still has a positive size.
        const double left = r.i16(6), top = r.i16(8), right = r.i16(10), bottom = r.i16(12);
        // A zero resolution cannot be meant; twips are the common unit.
        unitsPerInch_ = r.u16(14) ? r.u16(14) : 1440;
        frame_ = QRectF(QPointF(std::min(left, right), std::min(top, bottom)),
                        QPointF(std::max(left, right), std::max(top, bottom)));
        // For example, at 1440 units per inch a box 2880 units wide gives 2880 * 96 / 1440 = 192
        // pixels.
        width_ = toPixels(std::abs(right - left) * 96 / unitsPerInch_);
        height_ = toPixels(std::abs(bottom - top) * 96 / unitsPerInch_);
        handles_ = r.u16(kPlaceableHeader + 10);
        limit_ = bytes.size();
        format_ = Format::Placeable;
    } else {
        invalid();
    }
    // Only the bytes up to limit_ are kept. The copy is shared, so copies of this graphic do not
    // duplicate the stream.
    bytes_ = std::make_shared<const std::string>(bytes.substr(0, limit_));
}

// A file over the size limit is reported the same way as a malformed one.
void MetafileGraphic::refuseTooLarge(std::uint64_t) const { invalid(); }

void MetafileGraphic::draw(QPainter& painter, const QRect& target) {
    // A target narrower or shorter than 2 pixels would leave no inner area once the one-pixel
    // margin is taken off.
    if (format_ == Format::None || isEmpty() || target.width() < 2 || target.height() < 2) return;
    // One pixel in from the right and bottom edges.
    const QRectF inner(target.left(), target.top(), target.width() - 1, target.height() - 1);
    // Each player receives the geometry fixed at load time and the kept bytes. It rebuilds all of
    // its drawing state on every call, which is why draw can be repeated.
    if (format_ == Format::Enhanced) {
        metafile::EmfInfo info;
        info.frameDevice = frame_;
        info.pxPerMm = QPointF(pxPerMmX_, pxPerMmY_);
        info.handles = handles_;
        info.limit = limit_;
        metafile::playEnhanced(painter, *bytes_, info, inner);
    } else {
        metafile::WmfInfo info;
        info.box = frame_;
        info.unitsPerInch = unitsPerInch_;
        info.objects = handles_;
        metafile::playPlaceable(painter, *bytes_, info, inner);
    }
}

}  // namespace graphics
