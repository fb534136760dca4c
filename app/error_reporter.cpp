#include "app/error_reporter.hpp"

#include "app/box_presenter.hpp"
#include "app/failure_text.hpp"

#include <QApplication>
#include <QPointer>
#include <QWidget>

#include <utility>
#include <vector>

namespace app {

void ErrorReporter::cancelMouseMode() noexcept {
    // Whatever was dragging or had a pop-up open must not keep the mouse
    // while a box asks for it.
    try {
        if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return;
        if (QWidget* grabber = QWidget::mouseGrabber()) grabber->releaseMouse();
        for (int guard = 0; guard < 16; ++guard) {
            QWidget* popup = QApplication::activePopupWidget();
            if (!popup) break;
            popup->close();
        }
    } catch (...) {
    }
}

ErrorReporter::ErrorReporter(BoxPresenter& presenter, QString title)
    : presenter_(presenter), title_(std::move(title)) {}

bool ErrorReporter::alreadyShown(const std::string& kind, const QString& text) const {
    for (const OpenBox& box : open_)
        if (box.kind == kind && box.text == text) return true;
    return false;
}

void ErrorReporter::handleException(std::exception_ptr failure,
                                    base::FailureSource source) noexcept {
    try {
        cancelMouseMode();
        const FailureInfo info = describeFailure(failure);
        if (info.silent) return;
        const QString text = errorBoxText(info.message);
        if (alreadyShown(info.kind, text) || openBoxes() >= maxOpenBoxes) return;

        const bool gui = qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr;
        const QPointer<QWidget> window = gui ? QApplication::activeWindow() : nullptr;
        const QPointer<QWidget> focus = gui ? QApplication::focusWidget() : nullptr;

        // Boxes nest, so an entry is removed by position, not from the back.
        const auto self = open_.insert(open_.end(), OpenBox{info.kind, text, source});
        try {
            presenter_.showError(title_, text);
        } catch (...) {
        }
        open_.erase(self);

        if (window) window->activateWindow();
        if (focus) focus->setFocus(Qt::ActiveWindowFocusReason);
    } catch (...) {
        // Reporting must never become a failure of its own.
    }
}

void ErrorReporter::dismissFailuresOf(base::FailureSource source) noexcept {
    if (!source) return;
    try {
        // Collected first: a dismissed box's entry leaves open_ only once
        // its own nested loop has returned, after this.
        std::vector<QString> texts;
        for (const OpenBox& box : open_)
            if (box.source == source) texts.push_back(box.text);
        for (const QString& text : texts) presenter_.dismissError(text);
    } catch (...) {
    }
}

}  // namespace app
