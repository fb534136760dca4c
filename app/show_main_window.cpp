#include "app/show_main_window.hpp"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace app {

void showMainWindow(QWidget& window) {
    // Without a window manager a maximise request alone leaves the window at
    // its own size and nothing activates it: the window takes the work area
    // itself, the part of the screen a maximised window gets, and asks for
    // the focus.
    QScreen* screen = window.screen() ? window.screen() : QGuiApplication::primaryScreen();
    if (screen) window.setGeometry(screen->availableGeometry());
    window.showMaximized();
    window.raise();
    window.activateWindow();
}

}  // namespace app
