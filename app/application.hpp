#pragma once
// The application object: owns the forms and modules the program creates,
// shows the main window and runs the one event loop, and hands every
// failure to its error reporter (the error box while running, the start-up
// report before; unattended mode and the journal live there).
//
//   int main(int argc, char** argv) {
//       app::Application application(argc, argv);
//       return app::runPainel(application, [](app::Application& a) {
//           a.createForm(frmPainel);   // first widget: the main window
//           a.createForm(DM_dados);
//       });
//   }
//
// Handlers the loop dispatches catch at their own boundary, e.g. a tick:
//   connect(timer, &QTimer::timeout, this,
//           [this] { base::guardedTick({timer, "list refresh"}, [this] { refreshList(); }); });
// and painting reports with base::reportFailureLater. A failed start-up
// stops every QTimer the owned objects hold and drops their timer events
// before the report opens; startupFailed() tells anyone who asks.

#include "box_presenter.hpp"
#include "error_reporter.hpp"

#include "base/failure_report.hpp"

#include <QApplication>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <chrono>
#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <new>
#include <type_traits>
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

    // Creates an object of type T that the application owns and destroys
    // last-created first. `reference` points at the object before its
    // constructor starts, so the object is reachable through it while being
    // built; if construction throws, `reference` is null again and the
    // failure propagates. After the object is destroyed at shutdown,
    // `reference` is reset to null, so it must outlive the application.
    // The first widget created becomes the main window.
    template <typename T, typename... Args>
    T& createForm(T*& reference, Args&&... args);

    QWidget* mainWindow() const noexcept { return mainWindow_; }

    // Shows the main window with showMainWindow, runs the event loop until
    // it is closed, then destroys the owned objects (failures
    // ignored). Returns the exit code, 0.
    int run();

    // The start-up report for a failure that escaped creating the forms:
    // holds every timer of the owned objects, shows the report, destroys
    // what was created and returns the exit code, 1.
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
    struct Owned {
        std::function<void()> destroy;
        QPointer<QObject> object;  // null for objects that are no QObject
    };

    template <typename T>
    void adopt(T* object, T*& reference);
    void becomeMainWindow(QWidget* window);
    void holdTicks();
    bool isOwnedTimerEvent(QObject* receiver, QEvent* event) const;
    void destroyOwned() noexcept;

    std::unique_ptr<BoxPresenter> presenter_;
    ErrorReporter reporter_;
    base::FailureHandler previousHandler_;
    base::RecoveryHandler previousRecoveryHandler_;
    std::vector<Owned> owned_;
    QPointer<QWidget> mainWindow_;
    bool startupFailed_ = false;
    bool stopping_ = false;
};

template <typename T, typename... Args>
T& Application::createForm(T*& reference, Args&&... args) {
    static_assert(alignof(T) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__,
                  "owned objects are released with the ordinary delete");
    void* storage = ::operator new(sizeof(T));
    reference = static_cast<T*>(storage);
    T* object = nullptr;
    try {
        object = ::new (storage) T(std::forward<Args>(args)...);
    } catch (...) {
        reference = nullptr;
        ::operator delete(storage);
        throw;
    }
    try {
        adopt(object, reference);
    } catch (...) {
        delete object;
        reference = nullptr;
        throw;
    }
    return *object;
}

template <typename T>
void Application::adopt(T* object, T*& reference) {
    Owned owned;
    T** slot = &reference;
    if constexpr (std::is_base_of_v<QObject, T>) {
        // A QObject may be deleted by others (deleteLater, its parent);
        // the guard keeps shutdown from deleting it twice.
        QPointer<T> guard(object);
        owned.object = object;
        owned.destroy = [guard, slot, object] {
            const bool stillOurs = *slot == object;
            if (T* live = guard.data()) delete live;
            if (stillOurs) *slot = nullptr;
        };
    } else {
        owned.destroy = [slot, object] {
            const bool stillOurs = *slot == object;
            delete object;
            if (stillOurs) *slot = nullptr;
        };
    }
    owned_.push_back(std::move(owned));
    if constexpr (std::is_base_of_v<QWidget, T>) {
        if (!mainWindow_) becomeMainWindow(object);
    }
}

}  // namespace app
