#pragma once
// The application object: shows the main window and runs the one event
// loop, and hands every failure to its error reporter (the error box while
// running, the start-up report before; unattended mode and the journal live
// there). The windows and the data are main's, built in order and destroyed
// in reverse:
//
//   int main(int argc, char** argv) {
//       int code = 0;
//       {
//           app::Application application(argc, argv);
//           std::unique_ptr<Form> form;
//           code = app::runPainel(application, [&](app::Application& a) {
//               form = std::make_unique<Form>();
//               a.setMainWindow(*form);
//           });
//       }
//       app::endProcess(code);  // never a return from main: see process_end.hpp
//   }
//
// Handlers the loop dispatches catch at their own boundary, e.g. a tick:
//   connect(timer, &QTimer::timeout, this,
//           [this] { base::guardedTick({timer, "list refresh"}, [this] { step(); }); });
// and painting reports with base::reportFailureLater. A failed start-up
// stops every QTimer of the main window and its children and drops their
// timer events before the report opens; startupFailed() tells anyone who
// asks.

#include "app/box_presenter.hpp"
#include "app/error_reporter.hpp"

#include "base/failure_report.hpp"

#include <QApplication>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace app {

class Application : public QApplication {
    Q_OBJECT

public:
    // Installs the error box as the program's failure handler (see
    // base/failure_report.hpp): a failure handed to base::reportFailure
    // releases the mouse at once and is shown in the error box as soon as
    // control is back in an event loop, after the failing dispatch has
    // returned. Without a presenter, real message boxes.
    Application(int& argc, char** argv, std::unique_ptr<BoxPresenter> presenter = {});
    ~Application() override;

    static Application* instance() noexcept;

    // Caption of the error box, from the program's file name.
    const QString& title() const noexcept { return reporter_.title(); }
    // The program's file name without folder, as the start-up report names it.
    QString moduleName() const;

    // The window run() shows and whose closing ends the loop; the caller
    // keeps it alive until run() or the start-up report has returned.
    void setMainWindow(QWidget& window);
    QWidget* mainWindow() const noexcept { return mainWindow_; }

    // Shows the main window with showMainWindow and runs the event loop
    // until it is closed. Returns the exit code, 0.
    int run();

    // The start-up report for a failure that escaped building the program:
    // holds every timer of the main window, shows the report and returns
    // the exit code, 1.
    int reportStartupFailure(std::exception_ptr failure) noexcept;

    // Nobody is at the screen: the start-up report closes by itself after
    // startupRetry (the exit code stays 1, so a service starts the program
    // again), and an error box a tick raised closes once that tick has run
    // without a failure again. Off by default: boxes wait for a person.
    // The error reporter holds that policy.
    void setUnattended(std::chrono::seconds startupRetry) { reporter_.setUnattended(startupRetry); }
    bool unattended() const noexcept { return reporter_.unattended(); }

    // True from the moment start-up failed: ticks must not run any more.
    bool startupFailed() const noexcept { return startupFailed_; }

    // A stop from outside (a stop signal): no tick runs any more, open boxes
    // close as if confirmed, and the loop ends once the handler in progress
    // has returned. A start-up report not yet shown is not shown.
    void requestStop();
    bool stopping() const noexcept { return stopping_; }

    // The error box for a failure of a dispatched handler, shown now;
    // returns once it is confirmed.
    void handleException(std::exception_ptr failure) noexcept {
        reporter_.handleException(failure);
    }
    ErrorReporter& reporter() noexcept { return reporter_; }

    // The last net: whatever still escapes an event's dispatch is reported
    // once that dispatch is over, and the loop goes on.
    bool notify(QObject* receiver, QEvent* event) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void holdTicks();
    bool isMainWindowTimerEvent(QObject* receiver, QEvent* event) const;

    std::unique_ptr<BoxPresenter> presenter_;
    ErrorReporter reporter_;
    base::FailureHandler previousHandler_;
    base::RecoveryHandler previousRecoveryHandler_;
    QPointer<QWidget> mainWindow_;
    bool startupFailed_ = false;
    bool stopping_ = false;
};

}  // namespace app
