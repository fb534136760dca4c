#pragma once
// The one thing the fuzzer does with its input: load it as a metafile and,
// if that succeeds, play it into a small image.

#include "graphics/metafile.hpp"

#include <QImage>
#include <QPainter>

#include <string_view>

namespace metafile_test {

inline void playFuzzInput(std::string_view bytes) {
    graphics::MetafileGraphic g;
    try {
        g.loadFromBytes(bytes);
    } catch (const graphics::EInvalidGraphic&) {
        return;
    }
    (void)g.width();
    (void)g.height();
    QImage img(61, 47, QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    g.draw(p, QRect(3, 2, 55, 41));
}

}  // namespace metafile_test
