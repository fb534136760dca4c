#pragma once
// The one place boxes are put on screen. The error reporting decides what to
// show and when; a presenter only shows it, waits for it, and takes it down
// when told to. Tests put a recorder here.

#include <QString>

#include <cstdint>
#include <map>
#include <memory>

class QMessageBox;

namespace app {

// Names one error box from the moment it is shown until the wait for it has
// returned; never reused within a presenter.
using BoxId = std::uint64_t;

class BoxPresenter {
public:
    virtual ~BoxPresenter() = default;

    // Puts up the error box of a failed handler: stop icon, one OK, modal
    // for the program's windows. Returns at once with the box's id;
    // waitUntilClosed must follow.
    virtual BoxId showError(const QString& caption, const QString& text) = 0;

    // Returns once the box is confirmed or dismissed; the event loop keeps
    // dispatching (ticks, painting) meanwhile, so this may be re-entered by
    // a box of its own. Forgets the id.
    virtual void waitUntilClosed(BoxId box) = 0;

    // Closes that box as if it had been confirmed: the fault it reported
    // has cleared. A box already closed is left alone.
    virtual void dismissError(BoxId box) = 0;

    // The report of a failed start-up: stop icon, one OK, no owner window,
    // modal for the whole program. Returns after OK.
    virtual void showStartupError(const QString& caption, const QString& text) = 0;

    // Closes every box still open as if it had been confirmed: the program
    // was told to stop, or an unattended start-up report gives way.
    virtual void closeAll() = 0;
};

// The real boxes, as QMessageBox.
class MessageBoxPresenter final : public BoxPresenter {
public:
    MessageBoxPresenter();
    ~MessageBoxPresenter() override;

    BoxId showError(const QString& caption, const QString& text) override;
    void waitUntilClosed(BoxId box) override;
    void dismissError(BoxId box) override;
    void showStartupError(const QString& caption, const QString& text) override;
    void closeAll() override;

private:
    // Error boxes from showError until their wait ends, by id; the
    // start-up report, which runs in its own loop, under id 0.
    std::map<BoxId, std::unique_ptr<QMessageBox>> boxes_;
    BoxId lastId_ = 0;
};

}  // namespace app
