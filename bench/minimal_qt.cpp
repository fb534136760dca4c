// The least a Qt Widgets program showing a full-screen window that changes
// once a second can cost: two 1-second timers, each changing a label, as
// the panel's two ticks do. The peer of the panel's start-up and steady
// state figures.
#include <QApplication>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle("minimal");
    auto* layout = new QVBoxLayout(&window);
    auto* first = new QLabel("0");
    auto* second = new QLabel("0");
    layout->addWidget(first);
    layout->addWidget(second);
    int a = 0, b = 0;
    QTimer t1, t2;
    QObject::connect(&t1, &QTimer::timeout, [&] { first->setNum(++a); });
    QObject::connect(&t2, &QTimer::timeout, [&] { second->setNum(++b); });
    t1.start(1000);
    t2.start(1000);
    window.showFullScreen();
    return app.exec();
}
