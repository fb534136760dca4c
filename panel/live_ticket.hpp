#pragma once
// The ticket number after "Senha:" as the installation wants it shown.
// Without options the ticks copy the number of their snapshot, which a
// refresh renews; "live" reads it from the database every second instead
// (on a thread of its own, see live_ticket_reader.hpp), so a called number
// shows within a second whatever the list's length; a call (chime, voice,
// flash) follows when the number shown changes.

#include "panel/called_numbers.hpp"
#include "panel/live_ticket_reader.hpp"
#include "panel/ticket_call.hpp"

#include <QObject>
#include <QString>

#include <memory>
#include <optional>
#include <string>

class QTimer;

namespace panel {

class PanelForm;

struct TicketOptions {
    bool live = false;
    std::string chimeFile;   // empty: silent
    std::string voice = {};  // see CallOptions
    bool flash = false;
    int callSeconds = 0;  // the call shown large for so long; 0: not
    bool largeNumber = false;
    int history = 0;  // earlier numbers listed under the large ones
};

// The ticket number's label of the panel form that made it (see
// PanelForm::createTicketDisplay), with the live reading and the call.
class TicketDisplay : public QObject {
    Q_OBJECT

public:
    ~TicketDisplay() override;

    bool live() const noexcept { return live_; }
    TicketCall* call() const noexcept { return call_.get(); }
    // The numbers shown, with as many earlier ones as are listed.
    CalledNumbers& numbers() noexcept { return numbers_; }
    // Fires every second in live mode, held like the form's own timers: it
    // asks the reader for the number, which is shown (or its failure
    // reported, as the live ticket's: the first only, until a read works
    // again) as soon as the reader has it.
    QTimer* liveTimer() const noexcept { return liveTimer_; }

    // What the ticks' common end hands over: the number of their snapshot.
    // Shown unless the number is live.
    void snapshotTicket(const QString& text);

private:
    friend class PanelForm;  // the one that makes it, as its child
    TicketDisplay(PanelForm& form, bool live, std::unique_ptr<TicketCall> call);

    void startReader();
    // A read's result, on the painting thread: the number shown, or the
    // failure raised, only the first until a read works again. A lost
    // connection is the module's outage (see DataModule::outageFound): the
    // failure raised is the one that stands for it, so that one outage
    // gives the person at the screen one box, whichever reader found it.
    void apply(const LiveTicketReader::Result& result);
    void deliver();
    void show(const QString& text);

    PanelForm& form_;
    bool live_;
    std::unique_ptr<TicketCall> call_;
    QTimer* liveTimer_ = nullptr;
    std::unique_ptr<LiveTicketReader> reader_;
    // A read failed and none has worked since: further failures (the
    // database still out of reach, in whatever words) are not raised again.
    bool failing_ = false;
    // Nothing shown yet: the first number replaces the start-up caption
    // without a call.
    std::optional<QString> shown_;
    CalledNumbers numbers_;
};

// Gives the form a ticket display as options ask, with the call shown large
// and the column of the current number when they are asked for (a column
// only where the form left room for one); without options it keeps none
// and the ticks show their snapshot's number as always. A chime or
// voice that cannot be played is reported once the loop runs, and the panel
// goes on without it.
void setUpTicket(PanelForm& form, const TicketOptions& options);

}  // namespace panel
