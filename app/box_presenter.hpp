#pragma once
// The one place boxes are put on screen. The error reporting decides what to
// show and when; a presenter only shows it and returns once it is confirmed.
// Tests put a recorder here.

#include <QString>

namespace app {

class BoxPresenter {
public:
    virtual ~BoxPresenter() = default;

    // The error box of a failed handler: stop icon, one OK, modal for the
    // program's windows. Returns after OK; the event loop keeps dispatching
    // (ticks, painting) while it is up, so this may be re-entered.
    virtual void showError(const QString& caption, const QString& text) = 0;

    // The report of a failed start-up: stop icon, one OK, no owner window,
    // modal for the whole program. Returns after OK.
    virtual void showStartupError(const QString& caption, const QString& text) = 0;

    // Closes every box still open as if it had been confirmed: the program
    // was told to stop.
    virtual void closeAll() = 0;

    // Closes the open error box that shows this text as if it had been
    // confirmed: the fault it reported has cleared.
    virtual void dismissError(const QString& text) = 0;
};

// The real boxes, as QMessageBox.
class MessageBoxPresenter final : public BoxPresenter {
public:
    void showError(const QString& caption, const QString& text) override;
    void showStartupError(const QString& caption, const QString& text) override;
    void closeAll() override;
    void dismissError(const QString& text) override;
};

}  // namespace app
