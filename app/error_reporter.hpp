#pragma once
// The error box of a failed handler. Every dispatch point hands its failure
// here (through base::reportFailure); the handler has already been left.

#include "base/failure_report.hpp"

#include <QString>

#include <exception>
#include <list>
#include <string>

namespace app {

class BoxPresenter;

class ErrorReporter {
public:
    // An unattended panel whose database is gone fails on every tick; this
    // many boxes may stand open at once, further failures are dropped.
    static constexpr int maxOpenBoxes = 5;

    ErrorReporter(BoxPresenter& presenter, QString title);
    ErrorReporter(const ErrorReporter&) = delete;
    ErrorReporter& operator=(const ErrorReporter&) = delete;

    // Releases the mouse, then shows the failure in a box unless it is the
    // silent abort, the same failure is already on screen, or the cap is
    // reached. Returns once the box is confirmed; afterwards the window and
    // the widget that were active and focused before get both back. The
    // box remembers the tick (source) whose failure it shows, if any.
    void handleException(std::exception_ptr failure,
                         base::FailureSource source = nullptr) noexcept;

    // Closes, as if confirmed, every open box that shows a failure of this
    // source: the tick has just run without one.
    void dismissFailuresOf(base::FailureSource source) noexcept;

    // Tells whatever holds the mouse (a drag, an open pop-up) to let go.
    static void cancelMouseMode() noexcept;

    const QString& title() const noexcept { return title_; }
    int openBoxes() const noexcept { return static_cast<int>(open_.size()); }

private:
    struct OpenBox {
        std::string kind;
        QString text;
        base::FailureSource source;
    };

    bool alreadyShown(const std::string& kind, const QString& text) const;

    BoxPresenter& presenter_;
    QString title_;
    std::list<OpenBox> open_;
};

}  // namespace app
