#include "controls/edit.hpp"

#include "controls/fonts.hpp"
#include "controls/sunken_border.hpp"

#include <QEvent>
#include <QPainter>
#include <QStyleOptionFrame>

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
    setTextMargins(borderless ? QMargins() : sunken_border::textMargins());
    if (borderless) {
        QPalette pal = palette();
        pal.setColor(QPalette::Base, Qt::white);
        setPalette(pal);
    }
    setAlignment((alignment() & Qt::AlignHorizontal_Mask) |
                 (borderless ? Qt::AlignTop : Qt::AlignVCenter));
    fitHeight();
}

int Edit::heightFor(const QFont& font) { return textHeight(font) + 8; }

void Edit::initStyleOption(QStyleOptionFrame* option) const {
    QLineEdit::initStyleOption(option);
    sunken_border::removeStyleFrame(*option);
}

void Edit::changeEvent(QEvent* event) {
    QLineEdit::changeEvent(event);
    if (event->type() == QEvent::FontChange) fitHeight();
}

void Edit::paintEvent(QPaintEvent* event) {
    QLineEdit::paintEvent(event);
    if (borderless_) return;
    QPainter painter(this);
    sunken_border::paint(painter, rect());
}

void Edit::fitHeight() {
    if (borderless_) {
        setMinimumHeight(0);
        setMaximumHeight(QWIDGETSIZE_MAX);
    } else {
        setFixedHeight(heightFor(font()));
    }
}

}  // namespace controls
