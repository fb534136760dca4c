/*
 * Routes every failure to an error box and the journal, and keeps the unattended policy. raised
 * runs inside the failing dispatch: it records how many clean runs the failing tick has had so far
 * and writes the journal line at once. deliver runs later, from the event loop, and compares that
 * count with the current one, so an unattended tick that ran cleanly in between gets no box.
 * ranCleanly raises the count and, unattended, dismisses that tick's open boxes. handleException
 * shows one box, which may nest inside another, and keeps an open_ entry for each box still open.
 * That list drives duplicate suppression, the cap and dismissal. The start-up path builds the
 * report text in startupFailed and shows it in showStartupReport.
 */
#include "app/error_reporter.hpp"

#include "app/failure_text.hpp"

#include <QApplication>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <utility>
#include <vector>

namespace app {

void ErrorReporter::cancelMouseMode() noexcept {
    // Whatever was dragging or had a pop-up open must not keep the mouse
    // while a box asks for it.
    try {
        // Without a widget application there is no mouse grabber or pop-up to ask for.
        if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return;
        if (QWidget* grabber = QWidget::mouseGrabber()) grabber->releaseMouse();
        // Bounded at 16, so a pop-up that stays active after close cannot keep the loop going
        // forever.
        for (int guard = 0; guard < 16; ++guard) {
            QWidget* popup = QApplication::activePopupWidget();
            if (!popup) break;
            popup->close();
        }
    } catch (...) {}
}

ErrorReporter::ErrorReporter(BoxPresenter& presenter, QString title)
    : presenter_(presenter), title_(std::move(title)) {}

void ErrorReporter::setUnattended(std::chrono::seconds startupRetry) {
    unattended_ = true;
    startupRetry_ = startupRetry;
}

bool ErrorReporter::alreadyShown(const std::string& kind, const QString& text) const {
    for (const OpenBox& box : open_)
        if (box.kind == kind && box.text == text) return true;
    return false;
}

ErrorReporter::Raised ErrorReporter::raised(std::exception_ptr failure,
                                            base::FailureSource source) noexcept {
    Raised out{failure, source, 0};
    // A failure of no tick keeps cleanRunsBefore 0 and has its journal line only when its box
    // opens.
    if (!source) return out;
    try {
        // operator[] starts a tick never seen at 0. A tick with 3 clean runs records 3; if it runs
        // cleanly once more before deliver, the count is 4 and an unattended deliver drops the
        // box.
        out.cleanRunsBefore = cleanRuns_[source.id()];
        const FailureInfo info = describeFailure(failure);
        if (!info.silent) journal_.tickFailed(source, info.kind, errorBoxText(info.message));
    } catch (...) {}
    return out;
}

void ErrorReporter::deliver(const Raised& raised) noexcept {
    try {
        if (unattended_ && raised.source &&
            cleanRuns_[raised.source.id()] != raised.cleanRunsBefore)
            return;
    } catch (...) {}
    // Outside the try, so a throw in the lookup above still gets the box shown.
    handleException(raised.failure, raised.source);
}

void ErrorReporter::ranCleanly(base::FailureSource source) noexcept {
    if (!source) return;
    try {
        // Counts every clean run, not only those after a failure, so any clean run in between
        // changes the count deliver compares.
        ++cleanRuns_[source.id()];
        journal_.tickRanCleanly(source);
        if (unattended_) dismissFailuresOf(source);
    } catch (...) {}
}

void ErrorReporter::handleException(std::exception_ptr failure,
                                    base::FailureSource source) noexcept {
    try {
        cancelMouseMode();
        const FailureInfo info = describeFailure(failure);
        if (info.silent) return;
        const QString text = errorBoxText(info.message);
        // A duplicate, or a sixth box while five stand open, is dropped without a journal line.
        if (alreadyShown(info.kind, text) || openBoxes() >= maxOpenBoxes) return;
        // A tick's failure already has its line from raised.
        if (!source) journal_.eventFailed(info.kind, text);

        const bool gui = qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr;
        // QPointer turns null if the window or widget is destroyed while the box is up, so neither
        // is touched afterwards.
        const QPointer<QWidget> window = gui ? QApplication::activeWindow() : nullptr;
        const QPointer<QWidget> focus = gui ? QApplication::focusWidget() : nullptr;

        // Boxes nest, so an entry is removed by position, not from the back.
        auto self = open_.end();
        // If showError throws, self stays end() and nothing is erased; if the wait throws, the
        // entry still leaves.
        try {
            const BoxId id = presenter_.showError(title_, text);
            self = open_.insert(open_.end(), OpenBox{id, info.kind, text, source});
            presenter_.waitUntilClosed(id);
        } catch (...) {}
        if (self != open_.end()) open_.erase(self);

        if (window) window->activateWindow();
        if (focus) focus->setFocus(Qt::ActiveWindowFocusReason);
    } catch (...) {
        // Reporting must never become a failure of its own.
    }
}

void ErrorReporter::dismissFailuresOf(base::FailureSource source) noexcept {
    try {
        // Collected first: a dismissed box's entry leaves open_ only once
        // its own wait has returned, after this.
        std::vector<BoxId> ids;
        for (const OpenBox& box : open_)
            if (box.source == source) ids.push_back(box.id);
        for (const BoxId id : ids) presenter_.dismissError(id);
    } catch (...) {}
}

QString ErrorReporter::startupFailed(std::exception_ptr failure,
                                     const QString& moduleName) noexcept {
    try {
        const FailureInfo info = describeFailure(failure);
        journal_.startupFailed(info.kind, startupReportMessage(info.message));
        return startupReportText(info.kind, moduleName, info.siteCode, info.message);
    } catch (...) {
        // Any throw gives an empty report text.
        return {};
    }
}

void ErrorReporter::showStartupReport(const QString& text) noexcept {
    try {
        // Unattended, nobody would ever confirm it: the report gives way
        // to the next start the service makes.
        QTimer closer;
        if (unattended_) {
            closer.setSingleShot(true);
            QObject::connect(&closer, &QTimer::timeout, [this] { presenter_.closeAll(); });
            closer.start(std::chrono::duration_cast<std::chrono::milliseconds>(startupRetry_));
        }
        // The fixed caption is used here, not title_.
        presenter_.showStartupError(QStringLiteral("Application Error"), text);
    } catch (...) {}
}

void ErrorReporter::closeAll() noexcept {
    try {
        presenter_.closeAll();
    } catch (...) {}
}

}  // namespace app
