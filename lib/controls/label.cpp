/*
 * Keeps the widget exactly the size of its caption, with the width from the font's advance and the
 * height from textHeight. Each caption or font change resizes it through fitToCaption, which
 * repaints both the old area and the new one.
 */
#include "controls/label.hpp"

#include "controls/fonts.hpp"

#include <QEvent>
#include <QFontMetrics>
#include <QPainter>

namespace controls {

Label::Label(QWidget* parent) : QWidget(parent) {
    // Transparent: the parent and the controls below show between the letters.
    setAutoFillBackground(false);
    setFocusPolicy(Qt::NoFocus);
    fitToCaption();
}

void Label::setCaption(const QString& caption) {
    if (caption == caption_) return;
    caption_ = caption;
    fitToCaption();
}

QSize Label::sizeHint() const {
    return {QFontMetrics(font()).horizontalAdvance(caption_), textHeight(font())};
}

void Label::fitToCaption() {
    const QRect old = geometry();
    resize(sizeHint());
    // Only a visible label asks its parent to repaint; a hidden one has left nothing on screen.
    if (auto* parent = parentWidget(); parent && isVisible()) parent->update(old);
    update();
}

void Label::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange) fitToCaption();
}

void Label::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setFont(font());
    painter.setPen(palette().color(QPalette::WindowText));
    // TextDontClip lets glyphs be drawn past the rect when the drawn face is taller than
    // textHeight.
    painter.drawText(rect(), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine | Qt::TextDontClip,
                     caption_);
}

}  // namespace controls
