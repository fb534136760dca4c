#pragma once
// The flash of a called number: the number's area shows its colours
// inverted three times over two seconds, then as it is drawn. It lies over
// the area, takes no input, and paints only while inverting.

#include <QWidget>

class QTimer;

namespace panel {

class TicketFlash final : public QWidget {
    Q_OBJECT

public:
    static constexpr int kFlashes = 3;
    static constexpr int kDurationMs = 2000;

    // target: the widget whose area flashes, a sibling below this one.
    explicit TicketFlash(QWidget& target);

    // Starts the flash over, on the target's area as it is now.
    void start();
    // One step: inverted, then plain, kFlashes times; the timer's tick.
    void step();
    bool inverted() const noexcept { return inverted_; }
    bool running() const noexcept;
    QTimer* timer() const noexcept { return timer_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget& target_;
    QTimer* timer_;
    int stepsLeft_ = 0;
    bool inverted_ = false;
};

}  // namespace panel
