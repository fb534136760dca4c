// What the panel shows for a ticket number, as a reference for reading it
// off a real panel's screen: the panel's form, without a database, put on
// screen the way the program puts it, with the number set where a tick sets
// it. Prints the number's rectangle on the screen ("x y width height") once
// the window is drawn, then stays up until it is stopped. --fit lays the
// form out fitted to the screen, as the setting fit = true does.
//
//   ticket_reference [--fit] NUMBER

#include "panel/panel_form.hpp"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QTest>

#include <cstdio>
#include <string_view>

int main(int argc, char** argv) {
    // As the program runs: the form scales itself to the screen's density.
    qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
    QApplication application(argc, argv);
    const bool fit = argc == 3 && std::string_view(argv[1]) == "--fit";
    if (argc != 2 && !fit) {
        std::fprintf(stderr, "usage: ticket_reference [--fit] NUMBER\n");
        return 2;
    }
    panel::PanelForm form(fit ? panel::PanelForm::Layout::fitScreen
                              : panel::PanelForm::Layout::designSize);
    form.promotionTimer()->stop();
    form.listTimer()->stop();
    form.ticketLabel()->setCaption(QString::fromLocal8Bit(argv[argc - 1]));
    // The program's way (app::showMainWindow): the work area, maximised.
    if (QScreen* screen = QGuiApplication::primaryScreen())
        form.setGeometry(screen->availableGeometry());
    form.showMaximized();
    form.raise();
    form.activateWindow();
    if (!QTest::qWaitForWindowExposed(&form)) {
        std::fprintf(stderr, "ticket_reference: the window was never shown\n");
        return 1;
    }
    QTest::qWait(200);
    const QRect area(form.ticketLabel()->mapToGlobal(QPoint(0, 0)), form.ticketLabel()->size());
    std::printf("%d %d %d %d\n", area.x(), area.y(), area.width(), area.height());
    std::fflush(stdout);
    return application.exec();
}
