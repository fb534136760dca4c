#pragma once
// The operating system's generic picture object, registered for names
// without an extension. Loading it reads nothing, not even the file's
// existence, and it draws nothing.

#include "graphics/graphic.hpp"

namespace graphics {

class SystemPicture final : public Graphic {
public:
    void loadFromBytes(std::string_view) override {}
    void draw(QPainter&, const QRect&) override {}
    // Never reached: this kind reads no file.
    [[noreturn]] void refuseTooLarge(std::uint64_t) const override {
        throw EInvalidGraphic("Picture is not valid");
    }
    int width() const override { return 0; }
    int height() const override { return 0; }
};

}  // namespace graphics
