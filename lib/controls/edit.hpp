#pragma once
// A plain single-line edit. Bordered (the default), it has the classic
// sunken border (see sunken_border.hpp) and a height that follows its font
// (text height plus 8 px), whatever geometry it is given; borderless, it has
// no frame, a white background and the height it is given. In a layout
// scaled up by a factor, the border's rings, the text's margins and the 8 px
// grow with it (setLayoutScale).

#include <QLineEdit>

namespace controls {

class Edit : public QLineEdit {
    Q_OBJECT

public:
    explicit Edit(QWidget* parent = nullptr);

    // Replaces the text only when it differs, so an unchanged write keeps
    // the caret, the selection and the undo history.
    void setText(const QString& text);

    bool borderless() const noexcept { return borderless_; }
    // Also aligns the text to the top (borderless) or the middle (bordered),
    // keeping its horizontal alignment.
    void setBorderless(bool borderless);

    // The factor the layout around the edit was scaled by (1 by default):
    // each ring of the border and the text's margins are that many pixels
    // thick, rounded, and the height adds 8 px times the factor.
    void setLayoutScale(double factor);
    int borderRing() const noexcept { return ring_; }

    // Height of a bordered edit for a font: its text height plus 8 px, times
    // the layout's factor.
    static int heightFor(const QFont& font, double factor = 1.0);

protected:
    void initStyleOption(QStyleOptionFrame* option) const override;
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void fitHeight();

    bool borderless_ = false;
    double scale_ = 1.0;
    int ring_ = 1;
};

}  // namespace controls
