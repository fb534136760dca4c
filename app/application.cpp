#include "app/application.hpp"

#include "app/application_title.hpp"
#include "app/show_main_window.hpp"
#include "app/termination_signals.hpp"

#include "base/failure_report.hpp"

#include <QEvent>
#include <QFileInfo>
#include <QMetaObject>
#include <QTimer>

namespace app {
namespace {

std::unique_ptr<BoxPresenter> orRealBoxes(std::unique_ptr<BoxPresenter> presenter) {
    if (presenter) return presenter;
    return std::make_unique<MessageBoxPresenter>();
}

}  // namespace

Application::Application(int& argc, char** argv, std::unique_ptr<BoxPresenter> presenter)
    : QApplication(argc, argv),
      presenter_(orRealBoxes(std::move(presenter))),
      reporter_(*presenter_, applicationTitle(QCoreApplication::applicationFilePath())) {
    // Only closing the main window ends the program; an error box closing
    // as the last visible window must not.
    setQuitOnLastWindowClosed(false);
    // The box opens once control is back in the event loop, not inside the
    // failing dispatch: a timer whose slot is still on the stack is never
    // fired again by a nested loop, and the failing timer must keep ticking
    // behind its own box.
    previousHandler_ = base::setFailureHandler([this](std::exception_ptr failure) {
        ErrorReporter::cancelMouseMode();
        const ErrorReporter::Raised raised =
            reporter_.raised(failure, base::currentFailureSource());
        QMetaObject::invokeMethod(
            this,
            [this, raised] {
                if (!startupFailed_ && !stopping_) reporter_.deliver(raised);
            },
            Qt::QueuedConnection);
    });
    previousRecoveryHandler_ = base::setRecoveryHandler(
        [this](base::FailureSource source) { reporter_.ranCleanly(source); });
    previousAttendanceQuery_ = base::setAttendanceQuery([this] { return !reporter_.unattended(); });
}

Application::~Application() {
    base::setAttendanceQuery(std::move(previousAttendanceQuery_));
    base::setRecoveryHandler(std::move(previousRecoveryHandler_));
    base::setFailureHandler(std::move(previousHandler_));
}

Application* Application::instance() noexcept {
    return qobject_cast<Application*>(QCoreApplication::instance());
}

QString Application::moduleName() const {
    return QFileInfo(QCoreApplication::applicationFilePath()).fileName();
}

void Application::setMainWindow(QWidget& window) {
    if (mainWindow_) mainWindow_->removeEventFilter(this);
    mainWindow_ = &window;
    window.installEventFilter(this);
}

int Application::run() {
    if (terminationRequested()) requestStop();
    if (QWidget* window = mainWindow_; window && !stopping_) {
        showMainWindow(*window);
        reporter_.journal().showing();
        exec();
    }
    return 0;
}

int Application::reportStartupFailure(std::exception_ptr failure) noexcept {
    try {
        startupFailed_ = true;
        // The report box runs its own loop; the panel's timers must not
        // reach a data module that does not exist.
        holdTicks();
        // Told to stop before the report could be read: nobody is there.
        if (terminationRequested()) stopping_ = true;
        const QString report = reporter_.startupFailed(failure, moduleName());
        if (!stopping_) reporter_.showStartupReport(report);
    } catch (...) {}
    return 1;
}

void Application::requestStop() {
    if (stopping_) return;
    stopping_ = true;
    holdTicks();
    reporter_.closeAll();
    // Ends the main loop and every nested one; does nothing before the main
    // loop runs, where run() and the start-up report look at stopping_.
    exit(0);
}

void Application::holdTicks() {
    if (!mainWindow_) return;
    for (QTimer* timer : mainWindow_->findChildren<QTimer*>()) timer->stop();
}

bool Application::isMainWindowTimerEvent(QObject* receiver, QEvent* event) const {
    if (event->type() != QEvent::Timer || !mainWindow_) return false;
    for (QObject* o = receiver; o; o = o->parent())
        if (o == mainWindow_) return true;
    return false;
}

bool Application::notify(QObject* receiver, QEvent* event) {
    // A close of the window that a slow tick kept waiting ends the panel
    // like a stop: the ticks that fell due meanwhile do not run.
    if (receiver == mainWindow_ && event->type() == QEvent::Close && !stopping_) {
        const bool handled = QApplication::notify(receiver, event);
        if (event->isAccepted()) requestStop();
        return handled;
    }
    // After a failed start-up or a stop, timers that were not QTimers
    // (startTimer) are held here too. A stop signal that arrived during the
    // handler just ended wins over the ticks that fell due meanwhile.
    if (isMainWindowTimerEvent(receiver, event)) {
        if (!stopping_ && terminationRequested()) requestStop();
        if (startupFailed_ || stopping_) return true;
    }
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        base::reportFailureLater(std::current_exception());
        return false;
    }
}

bool Application::eventFilter(QObject* watched, QEvent* event) {
    if (watched == mainWindow_ && event->type() == QEvent::Close) {
        // Decide once the close has been handled: a refused close keeps
        // the window up and the program running.
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (!mainWindow_ || !mainWindow_->isVisible()) exit(0);
            },
            Qt::QueuedConnection);
    }
    return QApplication::eventFilter(watched, event);
}

}  // namespace app
