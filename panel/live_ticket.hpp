#pragma once
// The ticket number after "Senha:" as the installation wants it shown.
// Without options the ticks copy the number of their snapshot, which a
// refresh renews; "live" reads it from the database every second instead,
// so a called number shows within a second whatever the list's length; a
// call (chime, voice, flash) follows when the number shown changes.

#include "panel/ticket_call.hpp"

#include <QObject>
#include <QString>

#include <memory>
#include <optional>
#include <string>

class QTimer;

namespace db {
class Connection;
class Statement;
class Transaction;
}  // namespace db

namespace panel {

class PanelForm;

struct TicketOptions {
    bool live = false;
    std::string chimeFile;   // empty: silent
    std::string voice = {};  // see CallOptions
    bool flash = false;
};

// Reads the ticket number of the configuration row through a connection,
// in a read-only read-committed transaction of its own. The engine counts
// such a transaction as committed from its start, so it is kept from one
// read to the next and holds nothing back: a read is then one round trip.
// Whoever closes the connection ends it; the next read starts another.
class TicketReader {
public:
    TicketReader();
    ~TicketReader();
    TicketReader(const TicketReader&) = delete;
    TicketReader& operator=(const TicketReader&) = delete;

    // COD_SENHA of the first row configurationSelect gives, as the panel's
    // field shows it: the number in decimal, empty for none or no row. A
    // read that fails is tried once more in a new transaction; when that
    // fails too, the failure is raised, and a connection found lost is left
    // closed, as a failed refresh leaves it.
    QString read(db::Connection& connection, const std::string& configurationSelect);

private:
    QString readOnce(const std::string& sql);
    void drop() noexcept;

    std::unique_ptr<db::Transaction> transaction_;
    std::unique_ptr<db::Statement> statement_;
};

// The ticket number's label of the panel form that made it (see
// PanelForm::createTicketDisplay), with the live reading and the call.
class TicketDisplay : public QObject {
    Q_OBJECT

public:
    ~TicketDisplay() override;

    bool live() const noexcept { return live_; }
    TicketCall* call() const noexcept { return call_.get(); }
    // Fires every second in live mode, held like the form's own timers.
    QTimer* liveTimer() const noexcept { return liveTimer_; }

    // What the ticks' common end hands over: the number of their snapshot.
    // Shown unless the number is live.
    void snapshotTicket(const QString& text);
    // The live tick: reads the number on the data module's connection and
    // shows it. Nothing while the form has no module or its connection is
    // closed: the list's step reports that and reconnects.
    void liveTick();

private:
    friend class PanelForm;  // the one that makes it, as its child
    TicketDisplay(PanelForm& form, bool live, std::unique_ptr<TicketCall> call);

    void show(const QString& text);

    PanelForm& form_;
    bool live_;
    std::unique_ptr<TicketCall> call_;
    QTimer* liveTimer_ = nullptr;
    TicketReader reader_;
    // Nothing shown yet: the first number replaces the start-up caption
    // without a call.
    std::optional<QString> shown_;
};

// Gives the form a ticket display as options ask; without options it keeps
// none and the ticks show their snapshot's number as always. A chime or
// voice that cannot be played is reported once the loop runs, and the panel
// goes on without it.
void setUpTicket(PanelForm& form, const TicketOptions& options);

}  // namespace panel
