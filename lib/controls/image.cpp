#include "controls/image.hpp"

#include <QPaintEvent>
#include <QPainter>

namespace controls {

Image::Image(QWidget* parent) : QWidget(parent) { setFocusPolicy(Qt::NoFocus); }

void Image::setPicture(QImage picture) {
    picture_ = std::move(picture);
    stretched_ = QImage();
    update();
}

void Image::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    stretched_ = QImage();
}

void Image::paintEvent(QPaintEvent* event) {
    if (picture_.isNull() || width() <= 0 || height() <= 0) return;
    // Stretching a large picture on every paint is costly; it is kept at the
    // control's size until the picture or the size changes.
    if (stretched_.size() != size())
        stretched_ = picture_.scaled(size(), Qt::IgnoreAspectRatio, Qt::FastTransformation);
    QPainter painter(this);
    painter.drawImage(event->rect(), stretched_, event->rect());
}

}  // namespace controls
