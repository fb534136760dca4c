#pragma once
// The current number large beside the fitted panel ([display] large_number
// = true), in the room a wide screen leaves at the side: "Senha", the
// number, the stale mark when the number could not be confirmed, and the
// numbers before it. Its digits are as tall as a four-digit number allows
// in the room's width, and never less than 80 px on a 1080-line screen (in
// proportion on others): a room too narrow for that is no room.

#include <QRect>
#include <QStringList>
#include <QWidget>

namespace panel {

class NumberColumn final : public QWidget {
    Q_OBJECT

public:
    static constexpr int kMinDigitHeightAt1080 = 80;

    // The digits' height in room, on a screen screenHeight pixels high; 0
    // when the room is too narrow (or too low) for the number.
    static int digitHeightFor(const QSize& room, int screenHeight);

    // bounds: the room, in the form's coordinates.
    NumberColumn(QWidget& form, const QRect& bounds, int screenHeight);

    int digitHeight() const noexcept { return digitHeight_; }
    const QString& number() const noexcept { return number_; }

    void setNumber(const QString& number, const QStringList& previous);
    // The stale mark's text; empty while the number is current.
    void setStaleText(const QString& text);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int digitHeight_;
    QString number_;
    QStringList previous_;
    QString stale_;
};

}  // namespace panel
