#include "controls/edit.hpp"

#include "controls/fonts.hpp"

#include <QEvent>

namespace controls {

Edit::Edit(QWidget* parent) : QLineEdit(parent) { fitHeight(); }

void Edit::setText(const QString& text) {
    if (text == QLineEdit::text()) return;
    QLineEdit::setText(text);
}

int Edit::heightFor(const QFont& font) { return textHeight(font) + 8; }

void Edit::changeEvent(QEvent* event) {
    QLineEdit::changeEvent(event);
    if (event->type() == QEvent::FontChange) fitHeight();
}

void Edit::fitHeight() { setFixedHeight(heightFor(font())); }

}  // namespace controls
