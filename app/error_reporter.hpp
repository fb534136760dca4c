#pragma once
// Where every failure ends up once it has left its handler (through
// base::reportFailure), and the one home of unattended mode: which failure
// gets an error box, when a box closes by itself, the start-up report, and
// the journal's line for each of them.
//
// Attended (the default), every box waits for a person to press OK. With
// nobody at the screen (setUnattended):
//   - the start-up report closes by itself after the start-up retry;
//   - a box a tick raised is closed, by its id, as soon as that same tick
//     has run without a failure again; a tick that has run cleanly before
//     its failure's box could open gets no box at all;
//   - a box no tick raised (a key, a click) still waits for a person;
//   - what stands in on screen for a box (the ticket's stale mark) shows,
//     as base::failuresAttended tells the panel.
// Either way the journal (see journal.hpp) has a line for each start-up
// report and error box, one per failing tick until it runs cleanly again,
// and one when it does.

#include "app/box_presenter.hpp"
#include "app/journal.hpp"

#include "base/failure_report.hpp"

#include <QString>

#include <chrono>
#include <exception>
#include <list>
#include <map>
#include <string>

namespace app {

class ErrorReporter {
public:
    // An unattended panel whose database is gone fails on every tick; this
    // many boxes may stand open at once, further failures are dropped.
    static constexpr int maxOpenBoxes = 5;

    ErrorReporter(BoxPresenter& presenter, QString title);
    ErrorReporter(const ErrorReporter&) = delete;
    ErrorReporter& operator=(const ErrorReporter&) = delete;

    // Nobody is at the screen (see above). Off by default.
    void setUnattended(std::chrono::seconds startupRetry);
    bool unattended() const noexcept { return unattended_; }

    // A failure just raised, noted inside the failing dispatch: a tick's
    // failure goes to the journal at once, in order with its clean runs.
    // What deliver needs once control is back in the event loop.
    struct Raised {
        std::exception_ptr failure;
        base::FailureSource source;
        unsigned cleanRunsBefore = 0;
    };
    Raised raised(std::exception_ptr failure, base::FailureSource source) noexcept;

    // The box for a raised failure, unless unattended and its tick has run
    // cleanly since (see handleException).
    void deliver(const Raised& raised) noexcept;

    // A run of source ended without a failure: the journal's line if it
    // was failing; unattended, its open boxes close.
    void ranCleanly(base::FailureSource source) noexcept;

    // Releases the mouse, then shows the failure in a box unless it is the
    // silent abort, the same failure (kind and text) is already on screen,
    // or the cap is reached. Returns once the box is confirmed or
    // dismissed; afterwards the window and the widget that were active and
    // focused before get both back. The box remembers the tick (source)
    // whose failure it shows, if any; a failure of no tick has its journal
    // line here, as its box opens.
    void handleException(std::exception_ptr failure, base::FailureSource source = {}) noexcept;

    // A failed start-up: its journal line and STATUS. Returns the start-up
    // report's text for moduleName (the program's file name).
    QString startupFailed(std::exception_ptr failure, const QString& moduleName) noexcept;

    // The start-up report, captioned "Application Error"; returns once it
    // is confirmed, or, unattended, once the start-up retry has passed.
    void showStartupReport(const QString& text) noexcept;

    // Closes every box still open, as if confirmed.
    void closeAll() noexcept;

    // Tells whatever holds the mouse (a drag, an open pop-up) to let go.
    static void cancelMouseMode() noexcept;

    const QString& title() const noexcept { return title_; }
    int openBoxes() const noexcept { return static_cast<int>(open_.size()); }
    Journal& journal() noexcept { return journal_; }

private:
    struct OpenBox {
        BoxId id;
        std::string kind;
        QString text;
        base::FailureSource source;
    };

    bool alreadyShown(const std::string& kind, const QString& text) const;
    void dismissFailuresOf(base::FailureSource source) noexcept;

    BoxPresenter& presenter_;
    QString title_;
    Journal journal_;
    bool unattended_ = false;
    std::chrono::seconds startupRetry_{30};
    // Clean runs per tick (by id) so far.
    std::map<const void*, unsigned> cleanRuns_;
    // Boxes nest; an entry leaves once its own wait has returned.
    std::list<OpenBox> open_;
};

}  // namespace app
