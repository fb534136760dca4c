#pragma once
// A plain single-line edit with the classic sunken border (see
// sunken_border.hpp). Its height follows its font (text height plus 8 px),
// whatever geometry it is given.

#include <QLineEdit>

namespace controls {

class Edit : public QLineEdit {
    Q_OBJECT

public:
    explicit Edit(QWidget* parent = nullptr);

    // Replaces the text only when it differs, so an unchanged write keeps
    // the caret, the selection and the undo history.
    void setText(const QString& text);

    // Height of a bordered edit for a font: its text height plus 8 px.
    static int heightFor(const QFont& font);

protected:
    void initStyleOption(QStyleOptionFrame* option) const override;
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void fitHeight();
};

}  // namespace controls
