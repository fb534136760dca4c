#include "app/cursor_hider.hpp"

#include <QCursor>
#include <QEvent>
#include <QGuiApplication>
#include <QMouseEvent>

namespace app {

CursorHider::CursorHider(QGuiApplication& application, std::chrono::milliseconds idle)
    : QObject(&application) {
    idle_.setSingleShot(true);
    idle_.setInterval(idle);
    connect(&idle_, &QTimer::timeout, this, &CursorHider::hide);
    application.installEventFilter(this);
    idle_.start();
}

CursorHider::~CursorHider() {
    // Destroyed with the application, the cursor stack is already gone.
    if (hidden_ && qGuiApp) QGuiApplication::restoreOverrideCursor();
}

bool CursorHider::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseMove) {
        const QPointF position = static_cast<QMouseEvent*>(event)->globalPosition();
        lastMove_ = position;
        // A window appearing under a resting pointer makes a move of its
        // own at the same place; only a real movement brings it back.
        if (hidden_ && position != hiddenAt_) show();
        if (!hidden_) idle_.start();
    }
    return QObject::eventFilter(watched, event);
}

void CursorHider::hide() {
    if (hidden_) return;
    hiddenAt_ = lastMove_ ? *lastMove_ : QPointF(QCursor::pos());
    hidden_ = true;
    QGuiApplication::setOverrideCursor(QCursor(Qt::BlankCursor));
}

void CursorHider::show() {
    if (!hidden_) return;
    hidden_ = false;
    QGuiApplication::restoreOverrideCursor();
}

void hideIdleCursor(QGuiApplication& application) { new CursorHider(application); }

}  // namespace app
