#pragma once
// A Windows icon file (.ico). Loading checks the header and keeps the whole
// file; the image is built from one of its entries when it is first drawn,
// and drawn at its own size at the target's top-left corner.

#include "graphics/decode_reuse.hpp"
#include "graphics/graphic.hpp"

#include <QImage>

#include <exception>
#include <memory>
#include <string>

namespace graphics {

// The entry an icon is drawn from: among the entries with the most colours,
// the one nearest 32 x 32. Throws EInvalidGraphic "Icon image is not valid"
// when the file has no entry that can be built, or when the entry is larger
// than the picture bound (checked before anything is allocated for it). The
// result is premultiplied
// ARGB; pixels that invert the background are resolved against white, the
// frame's colour under every icon.
QImage buildIconImage(std::string_view bytes);

// The picture drawn for an icon file of type 0.
QImage standardApplicationIcon();

class IconGraphic final : public Graphic {
public:
    // The file's bytes and, once drawn, the image built from them or the
    // failure to build it.
    struct Built {
        std::string bytes;
        bool done = false;
        QImage image;
        std::exception_ptr failure;
    };

    // Throws EInvalidGraphic "Icon image is not valid" for a header type
    // other than 0 (standard icon) and 1 (icon).
    void loadFromBytes(std::string_view bytes) override;
    // Builds the image at the first draw. If that fails, the failure is
    // thrown once and nothing is drawn from then on.
    void draw(QPainter& painter, const QRect& target) override;
    [[noreturn]] void refuseTooLarge(std::uint64_t fileBytes) const override;
    int width() const override;
    int height() const override;

private:
    void build();

    std::shared_ptr<Built> built_;
    bool standard_ = false;
    bool failureThrown_ = false;
};

}  // namespace graphics
