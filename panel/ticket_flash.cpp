#include "panel/ticket_flash.hpp"

#include <QPainter>
#include <QTimer>

namespace panel {

TicketFlash::TicketFlash(QWidget& target)
    : QWidget(target.parentWidget()), target_(target), timer_(new QTimer(this)) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    hide();
    // The inverted spells start at 0, 2/5 and 4/5 of the duration and each
    // lasts a fifth of it, so the last one ends as the duration does.
    timer_->setInterval(kDurationMs / (2 * kFlashes - 1));
    connect(timer_, &QTimer::timeout, this, &TicketFlash::step);
}

bool TicketFlash::running() const noexcept { return stepsLeft_ > 0; }

void TicketFlash::start() {
    setGeometry(target_.geometry());
    raise();
    inverted_ = false;
    stepsLeft_ = 2 * kFlashes;
    step();
    timer_->start();
}

void TicketFlash::step() {
    if (stepsLeft_ == 0) {
        timer_->stop();
        return;
    }
    --stepsLeft_;
    inverted_ = !inverted_;
    setVisible(inverted_);
    if (stepsLeft_ == 0) timer_->stop();
}

void TicketFlash::paintEvent(QPaintEvent*) {
    // Exclusive or with white turns every pixel already drawn below into
    // its opposite colour.
    QPainter painter(this);
    painter.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    painter.fillRect(rect(), Qt::white);
}

}  // namespace panel
