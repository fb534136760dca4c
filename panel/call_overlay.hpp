#pragma once
// The call shown large ([display] call = seconds): over the whole panel,
// "Senha" and the new number, its digits two fifths of the window's height,
// and under them the numbers before it, for the seconds set; then the panel
// again, which went on moving underneath all along. A newer number replaces
// the one shown and starts the time again; a key or a click ends the call
// early. It is a child of the form, so any box the program opens lies above
// it.

#include <QPointer>
#include <QStringList>
#include <QWidget>

class QTimer;

namespace panel {

class CallOverlay final : public QWidget {
    Q_OBJECT

public:
    // The digits' height as a share of the window's.
    static constexpr double kDigitShare = 0.4;

    CallOverlay(QWidget& form, int seconds);

    // Shows number, with the earlier ones (newest first), from now on for
    // the seconds set.
    void call(const QString& number, const QStringList& previous);
    // Back to the panel.
    void end();

    bool calling() const { return isVisible(); }
    const QString& number() const noexcept { return number_; }
    // Single shot; its timeout ends the call.
    QTimer* endTimer() const noexcept { return endTimer_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    // Tab ends the call like any other key, rather than moving the focus.
    bool focusNextPrevChild(bool next) override;

private:
    QRect callArea() const;

    QTimer* endTimer_;
    QString number_;
    QStringList previous_;
    // Where the keyboard was before the call took it, to give it back.
    QPointer<QWidget> focusBefore_;
};

}  // namespace panel
