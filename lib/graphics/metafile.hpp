#pragma once
// The metafile picture kind: an Enhanced Metafile or a placeable Windows
// Metafile, told apart by content (never by the file's extension) and
// played onto a QPainter record by record.

#include "graphics/graphic.hpp"

#include <QRectF>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace graphics {

class MetafileGraphic final : public Graphic {
public:
    enum class Format { None, Enhanced, Placeable };

    MetafileGraphic() = default;

    // Accepts an Enhanced Metafile or a placeable Windows Metafile whose key
    // and checksum are right; anything else throws EInvalidGraphic
    // "Metafile is not valid". Records are checked when played: playback
    // stops at the first record that does not fit in the file, and records
    // it does not know are skipped.
    void loadFromBytes(std::string_view bytes) override;

    // Plays the picture into target, its right and bottom edge one pixel
    // inside the target's, stretched to fill that area; nothing is drawn
    // outside it.
    void draw(QPainter& painter, const QRect& target) override;
    // Shares the bytes; nothing else is kept between playbacks.
    [[noreturn]] void refuseTooLarge(std::uint64_t fileBytes) const override;

    // The picture's size in pixels at 96 dots per inch.
    int width() const override { return width_; }
    int height() const override { return height_; }

    Format format() const { return format_; }

private:
    Format format_ = Format::None;
    std::shared_ptr<const std::string> bytes_;
    int width_ = 0, height_ = 0;
    // Enhanced: picture frame in reference device units, device resolution.
    QRectF frame_;
    double pxPerMmX_ = 0, pxPerMmY_ = 0;
    std::uint16_t handles_ = 0;
    std::size_t limit_ = 0;
    // Placeable: bounding box in logical units.
    double unitsPerInch_ = 0;
};

}  // namespace graphics
