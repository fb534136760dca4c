#include "graphics/bitmap_graphic.hpp"

#include "graphics/dib_decoder.hpp"
#include "graphics/picture_limits.hpp"

#include <QPainter>

#include <algorithm>
#include <string>

namespace graphics {

QImage decodeBitmapFile(std::string_view bytes) {
    if (bytes.empty()) return {};
    ++decodeCounters().bitmap;
    const detail::ByteReader file(bytes);
    // File header: "BM", file size, two reserved words, offset of the bits.
    // Only the signature and the offset matter; the size is not trusted.
    if (!file.has(0, 14) || file.u8(0) != 'B' || file.u8(1) != 'M')
        throw EInvalidGraphic("Bitmap image is not valid");
    const std::uint32_t bitsAt = file.u32(10);
    if (bitsAt < 14 || bitsAt > file.size()) throw EInvalidGraphic("Bitmap image is not valid");
    // The information header and colour table fill the space before the bits.
    auto dib =
        detail::decodeDib(file.sub(14, bitsAt - 14), file.sub(bitsAt), detail::DibRole::Picture);
    if (!dib) throw EInvalidGraphic("Bitmap image is not valid");
    return std::move(dib->image);
}

QImage decodeBitmapToFrame(const ByteSource& file, QSize frame) {
    if (file.size() == 0) return {};
    ++decodeCounters().bitmap;
    // As decodeBitmapFile, with the header and colour table read from file:
    // the space before the bits, as far as a header and table can need.
    char head[14];
    if (!file.read(0, sizeof head, head) || head[0] != 'B' || head[1] != 'M')
        throw EInvalidGraphic("Bitmap image is not valid");
    const std::uint32_t bitsAt = detail::ByteReader(std::string_view(head, sizeof head)).u32(10);
    if (bitsAt < 14 || bitsAt > file.size()) throw EInvalidGraphic("Bitmap image is not valid");
    std::string info(std::min<std::uint64_t>(bitsAt - 14, kMaxPictureFileBytes), '\0');
    if (!file.read(14, info.size(), info.data()))
        throw EInvalidGraphic("Bitmap image is not valid");
    std::uint64_t declared = 0;
    auto image = detail::decodeDibToFrame(detail::ByteReader(info), file, bitsAt, frame,
                                          kMaxBitmapFilePixels, &declared);
    if (image) return std::move(*image);
    if (declared > kMaxBitmapFilePixels)
        throw EPictureTooLarge(tooLargeText("bitmap", declared, kMaxBitmapFilePixels));
    throw EInvalidGraphic("Bitmap image is not valid");
}

void drawStretched(QPainter& painter, const QRect& target, const QImage& image) {
    if (image.isNull() || target.isEmpty()) return;
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.drawImage(target, image, image.rect());
    painter.restore();
}

BitmapGraphic::BitmapGraphic() : image_(std::make_shared<const QImage>()) {}

void BitmapGraphic::loadFromBytes(std::string_view bytes) {
    image_ = std::make_shared<const QImage>(decodeBitmapFile(bytes));
}

void BitmapGraphic::loadForFrame(const ByteSource& file, const QSize& frame) {
    image_ = std::make_shared<const QImage>(decodeBitmapToFrame(file, frame));
}

void BitmapGraphic::refuseTooLarge(std::uint64_t) const {
    throw EInvalidGraphic("Bitmap image is not valid");
}

void BitmapGraphic::draw(QPainter& painter, const QRect& target) {
    drawStretched(painter, target, *image_);
}

int BitmapGraphic::width() const { return image_->width(); }
int BitmapGraphic::height() const { return image_->height(); }

bool BitmapGraphic::coversOpaquely(const QRect& target) const {
    return !image_->isNull() && image_->width() >= target.width() &&
           image_->height() >= target.height();
}

}  // namespace graphics
