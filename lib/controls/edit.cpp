/*
 * Keeps the edit's height, margins and border in step with its font, its bordered state and the
 * layout factor. Each setter stores its state, then fitHeight fixes the height from heightFor, or
 * frees it when borderless. initStyleOption passes the style option through
 * sunken_border::removeStyleFrame, and paintEvent draws the sunken border with ring_ after the
 * line edit's own painting.
 */
#include "controls/edit.hpp"

#include "controls/fonts.hpp"
#include "controls/sunken_border.hpp"

#include <QEvent>
#include <QPainter>
#include <QStyleOptionFrame>

#include <algorithm>
#include <cmath>

namespace controls {

Edit::Edit(QWidget* parent) : QLineEdit(parent) {
    setTextMargins(sunken_border::textMargins());
    fitHeight();
}

void Edit::setText(const QString& text) {
    if (text == QLineEdit::text()) return;
    QLineEdit::setText(text);
}

void Edit::setBorderless(bool borderless) {
    borderless_ = borderless;
    setFrame(!borderless);
    setTextMargins(borderless ? QMargins() : sunken_border::textMargins(ring_));
    if (borderless) {
        QPalette pal = palette();
        pal.setColor(QPalette::Base, Qt::white);
        setPalette(pal);
    }
    setAlignment((alignment() & Qt::AlignHorizontal_Mask) |
                 (borderless ? Qt::AlignTop : Qt::AlignVCenter));
    fitHeight();
}

void Edit::setLayoutScale(double factor) {
    scale_ = factor;
    // A factor of 1.5 rounds to a ring of 2; factors below 0.5 round to 0 and are held at 1.
    ring_ = std::max(1, static_cast<int>(std::lround(factor)));
    if (!borderless_) setTextMargins(sunken_border::textMargins(ring_));
    fitHeight();
    update();
}

int Edit::heightFor(const QFont& font, double factor) {
    // At factor 1.5 with a text height of 16: 16 + lround(12.0) = 28 px.
    return textHeight(font) + static_cast<int>(std::lround(8 * factor));
}

void Edit::initStyleOption(QStyleOptionFrame* option) const {
    QLineEdit::initStyleOption(option);
    sunken_border::removeStyleFrame(*option);
}

void Edit::changeEvent(QEvent* event) {
    QLineEdit::changeEvent(event);
    // A new font changes textHeight, so the fixed height is worked out again.
    if (event->type() == QEvent::FontChange) fitHeight();
}

void Edit::paintEvent(QPaintEvent* event) {
    QLineEdit::paintEvent(event);
    if (borderless_) return;
    QPainter painter(this);
    sunken_border::paint(painter, rect(), ring_);
}

void Edit::fitHeight() {
    if (borderless_) {
        setMinimumHeight(0);
        setMaximumHeight(QWIDGETSIZE_MAX);
    } else {
        setFixedHeight(heightFor(font(), scale_));
    }
}

}  // namespace controls
