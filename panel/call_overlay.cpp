#include "panel/call_overlay.hpp"

#include "panel/number_board.hpp"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QTimer>

#include <cmath>

namespace panel {

CallOverlay::CallOverlay(QWidget& form, int seconds) : QWidget(&form), endTimer_(new QTimer(this)) {
    setObjectName(QStringLiteral("callOverlay"));
    // Everything below is covered: nothing of it needs painting meanwhile.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::NoFocus);
    hide();
    endTimer_->setSingleShot(true);
    // A coarse timer may be late by a twentieth of a minute's call.
    endTimer_->setTimerType(Qt::PreciseTimer);
    endTimer_->setInterval(seconds * 1000);
    connect(endTimer_, &QTimer::timeout, this, &CallOverlay::end);
}

void CallOverlay::call(const QString& number, const QStringList& previous) {
    number_ = number;
    previous_ = previous;
    setGeometry(callArea());
    if (!isVisible()) {
        raise();
        show();
        // Keys end the call instead of typing into the panel's edits; the
        // window is not activated, so a box above it keeps the keyboard.
        focusBefore_ = window()->focusWidget();
        setFocus(Qt::OtherFocusReason);
    }
    update();
    endTimer_->start();
}

QRect CallOverlay::callArea() const {
    // The form, or as much of it as its screen shows: a compositor may
    // stretch a full-screen window across several outputs.
    QWidget& form = *parentWidget();
    QRect area = form.rect();
    if (const QScreen* screen = form.screen()) {
        const QRect shown(form.mapFromGlobal(screen->geometry().topLeft()),
                          screen->geometry().size());
        if (shown.intersects(area)) area &= shown;
    }
    return area;
}

void CallOverlay::end() {
    endTimer_->stop();
    if (!isVisible()) return;
    const bool hadFocus = hasFocus();
    hide();
    if (hadFocus && focusBefore_) focusBefore_->setFocus(Qt::OtherFocusReason);
    focusBefore_ = nullptr;
}

void CallOverlay::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), QColor::fromRgb(board::kGround));
    painter.setPen(QColor::fromRgb(board::kInk));
    painter.setRenderHint(QPainter::TextAntialiasing);
    const int h = height();
    const QRect area = rect().adjusted(width() / 20, 0, -width() / 20, 0);
    board::paintLines(painter, area,
                      {{QStringLiteral("Senha"), int(std::lround(h * 0.1))},
                       {number_, int(std::lround(h * kDigitShare))},
                       {board::previousText(previous_), int(std::lround(h * 0.06))}},
                      0.6);
}

void CallOverlay::keyPressEvent(QKeyEvent* event) {
    event->accept();
    end();
}

void CallOverlay::mousePressEvent(QMouseEvent* event) {
    event->accept();
    end();
}

bool CallOverlay::focusNextPrevChild(bool) { return false; }

}  // namespace panel
