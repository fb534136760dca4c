#include "panel/live_ticket.hpp"

#include "panel/call_overlay.hpp"
#include "panel/number_column.hpp"
#include "panel/panel_form.hpp"

#include "base/failure_report.hpp"
#include "data/data_module.hpp"

#include <QTimer>

#include <exception>

namespace panel {

namespace {

constexpr int kLiveIntervalMs = 1000;

}  // namespace

TicketDisplay::TicketDisplay(PanelForm& form, bool live, std::unique_ptr<TicketCall> call)
    : QObject(&form), form_(form), live_(live), call_(std::move(call)) {
    if (!live_) return;
    liveTimer_ = new QTimer(this);
    liveTimer_->setInterval(kLiveIntervalMs);
    // Within a second of the commit is the promise; a coarse timer may be
    // late by a twentieth of its interval.
    liveTimer_->setTimerType(Qt::PreciseTimer);
    connect(liveTimer_, &QTimer::timeout, this, [this] {
        if (!form_.ticksMayRun()) return;
        startReader();
        if (reader_) reader_->requestRead();
    });
    liveTimer_->start();
}

void TicketDisplay::startReader() {
    if (reader_) return;
    data::DataModule* module = form_.module();
    if (!module) return;
    // The reader's thread only posts; the display, living here, shows.
    reader_ = std::make_unique<LiveTicketReader>(module->target(), module->ticketSelect(), [this] {
        QMetaObject::invokeMethod(
            this, [this] { deliver(); }, Qt::QueuedConnection);
    });
}

void TicketDisplay::deliver() {
    if (!reader_) return;
    const std::optional<LiveTicketReader::Result> result = reader_->takeResult();
    if (!result) return;
    // A failure after the first is neither news nor a clean run: its box
    // (if any) stays until a read works.
    if (result->failure && failing_) return;
    base::guardedTick({liveTimer_, "live ticket"}, [&] { apply(*result); });
}

void TicketDisplay::apply(const LiveTicketReader::Result& result) {
    data::DataModule* module = form_.module();
    if (result.failure) {
        failing_ = true;
        form_.ticketRead(PanelForm::TicketReading::live, false);
        std::rethrow_exception(result.lost && module ? module->outageFound(result.failure)
                                                     : result.failure);
    }
    failing_ = false;
    if (module) module->serverAnswered();
    form_.ticketRead(PanelForm::TicketReading::live, true);
    show(result.number);
}

TicketDisplay::~TicketDisplay() = default;

void TicketDisplay::snapshotTicket(const QString& text) {
    // Between refreshes the snapshot's number is older than the live one.
    if (!live_) show(text);
}

void TicketDisplay::show(const QString& text) {
    form_.ticketLabel()->setCaption(text);
    // A number the last read could not confirm is shown, never called.
    const bool called = shown_ && *shown_ != text && !text.isEmpty() && !form_.ticketStale();
    shown_ = text;
    numbers_.show(text);
    if (NumberColumn* column = form_.numberColumn())
        column->setNumber(numbers_.current(), numbers_.previous());
    if (!called) return;
    // The call's large number first: a flash lies over it.
    if (CallOverlay* overlay = form_.callOverlay()) overlay->call(text, numbers_.previous());
    if (call_) call_->call(text);
}

void setUpTicket(PanelForm& form, const TicketOptions& options) {
    // Before the call: with the call shown large, its flash lies over that.
    if (options.callSeconds > 0) form.createCallOverlay(options.callSeconds);
    if (options.largeNumber) form.createNumberColumn();
    // A call whose sound failed at start stays: its next call closes the
    // box an unattended panel showed for it.
    std::unique_ptr<TicketCall> call =
        makeTicketCall(form, {options.chimeFile, options.voice, options.flash});
    if (!options.live && !call && !form.callOverlay() && !form.numberColumn()) return;
    form.createTicketDisplay(options.live, std::move(call)).numbers().setKeep(options.history);
}

}  // namespace panel
