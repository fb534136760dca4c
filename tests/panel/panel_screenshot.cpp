// Draws the panel form over data in memory, as a picture for people to look
// at: two promotions, a list of forty, the ticket number 42, at 1024 x 768
// on the offscreen platform unless another is asked for.
//
//   panel_screenshot OUTPUT.png

#include "panel/panel_fixture.hpp"

#include <QApplication>
#include <QImage>
#include <QTest>

#include <cstdio>

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: panel_screenshot OUTPUT.png\n");
        return 2;
    }
    panel::PanelForm form;
    // The picture shows one moment: nothing moves the data under it.
    form.promotionTimer()->stop();
    form.listTimer()->stop();
    panel_test::MemoryModule module(panel_test::twoPromotions(), panel_test::members(40));
    module.bind(form);
    module.open();
    module.promotion->moveTo(0);
    module.list->moveTo(2);
    form.ticketLabel()->setCaption(QStringLiteral("42"));
    form.lastListCodeEdit()->setText(QStringLiteral("400"));

    form.resize(1024, 768);
    form.show();
    form.activateWindow();
    if (!QTest::qWaitForWindowActive(&form)) {
        std::fprintf(stderr, "panel_screenshot: the window was never shown\n");
        return 1;
    }
    const QImage shot = form.grab().toImage().convertToFormat(QImage::Format_RGB32);
    if (!shot.save(QString::fromLocal8Bit(argv[1]))) {
        std::fprintf(stderr, "panel_screenshot: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
