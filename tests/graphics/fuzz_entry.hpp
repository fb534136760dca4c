#pragma once
// What every picture fuzz target does with its input: load it as its kind,
// which may refuse it only with the kind's own failure, then draw it onto
// white canvases. Shared by the libFuzzer targets and their replays.

#include "graphics/graphic.hpp"

#include <QImage>
#include <QPainter>
#include <QRect>
#include <QSize>

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace picture_fuzz {

// For kinds whose drawing may not fail at all: never thrown, so never caught.
struct NoFailure {};

inline std::string_view bytesOf(const std::uint8_t* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

// How many inputs a kind has taken in this process (loads returned true),
// so that a replay can tell its inputs reach the decoding at all. The
// entry points run on one thread.
inline std::uint64_t& inputsTaken() {
    static std::uint64_t taken = 0;
    return taken;
}

// Whether the picture takes the bytes; a refusal other than Refused, or
// than the one every kind gives for a picture too large to hold, ends the
// fuzzer with it.
template <typename Refused>
bool loads(graphics::Graphic& picture, std::string_view bytes) {
    try {
        picture.loadFromBytes(bytes);
    } catch (const graphics::EPictureTooLarge&) {
        return false;
    } catch (const Refused&) {
        return false;
    }
    ++inputsTaken();
    return true;
}

// Draws the picture at target (the whole canvas when null) on a white
// canvas of size; a failure while drawing may only be a Refused.
template <typename Refused = NoFailure>
void drawOnWhite(graphics::Graphic& picture, QSize size, QRect target = {}) {
    QImage canvas(size, QImage::Format_RGB32);
    canvas.fill(Qt::white);
    QPainter painter(&canvas);
    try {
        picture.draw(painter, target.isNull() ? canvas.rect() : target);
    } catch (const Refused&) {}
}

}  // namespace picture_fuzz
