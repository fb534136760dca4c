#pragma once
// The mouse pointer over the program's windows disappears after a while
// without movement and comes back as soon as the mouse moves: a panel on a
// TV shows no arrow in the middle of its pictures, and whoever services it
// still finds the pointer by moving the mouse.
//
// It hides by the application's override cursor, so boxes are covered too;
// the program sets no override cursor of its own.

#include <QObject>
#include <QPointF>
#include <QTimer>

#include <chrono>
#include <optional>

class QGuiApplication;

namespace app {

class CursorHider : public QObject {
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds kIdle{5000};

    // Watches the application's events from now on; the first wait starts
    // at once. A child of the application.
    explicit CursorHider(QGuiApplication& application, std::chrono::milliseconds idle = kIdle);
    // Shows the pointer again if it is hidden (and the application lives).
    ~CursorHider() override;

    bool hidden() const noexcept { return hidden_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void hide();
    void show();

    QTimer idle_;
    std::optional<QPointF> lastMove_;  // global position of the last move seen
    QPointF hiddenAt_;
    bool hidden_ = false;
};

// The panel's pointer hiding, for main: a hider owned by the application.
void hideIdleCursor(QGuiApplication& application);

}  // namespace app
