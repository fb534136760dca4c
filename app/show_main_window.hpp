#pragma once
// How the program puts its main window on screen: maximised over the
// screen's work area, raised, and asking for the input focus. The run loop
// shows the panel this way, and so does every test of a shown panel.

class QWidget;

namespace app {

void showMainWindow(QWidget& window);

}  // namespace app
