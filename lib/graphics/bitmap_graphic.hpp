#pragma once
// A Windows bitmap file (.bmp): decoded completely when loaded, so content
// that is not a bitmap is refused at once.

#include "graphics/decode_reuse.hpp"
#include "graphics/graphic.hpp"

#include <QImage>

#include <memory>

namespace graphics {

// Decodes a whole bitmap file into an opaque image; an empty file gives the
// null image. Throws EInvalidGraphic "Bitmap image is not valid".
QImage decodeBitmapFile(std::string_view bytes);

// The bitmap file's picture at the frame's size, exactly as drawStretched
// would show the whole bitmap in a frame of that size, read from file only
// where the frame samples it: memory and reads follow the frame, not the
// file. An empty file gives the null image. Throws EInvalidGraphic "Bitmap
// image is not valid", and EPictureTooLarge for a bitmap of more than
// kMaxBitmapFilePixels, refused before anything is allocated for it.
QImage decodeBitmapToFrame(const ByteSource& file, QSize frame);

class BitmapGraphic final : public Graphic {
public:
    BitmapGraphic();

    void loadFromBytes(std::string_view bytes) override;
    // Holds the picture at the frame's size (decodeBitmapToFrame), drawn
    // there without any scaling.
    bool loadsForFrame() const override { return true; }
    void loadForFrame(const ByteSource& file, const QSize& frame) override;
    // Stretches the bitmap over target, picking the nearest pixel.
    void draw(QPainter& painter, const QRect& target) override;
    [[noreturn]] void refuseTooLarge(std::uint64_t fileBytes) const override;
    int width() const override;
    int height() const override;
    bool coversOpaquely(const QRect& target) const override;

    const QImage& image() const { return *image_; }

private:
    std::shared_ptr<const QImage> image_;
};

// Draws image over target without smoothing, whatever the painter's hints.
void drawStretched(QPainter& painter, const QRect& target, const QImage& image);

}  // namespace graphics
