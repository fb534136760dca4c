#include "panel/live_ticket.hpp"

#include "panel/panel_form.hpp"

#include "base/failure_report.hpp"
#include "data/data_module.hpp"
#include "db/errors.hpp"
#include "db/statement.hpp"
#include "db/transaction.hpp"

#include <ibase.h>
#include <iberror.h>

#include <QTimer>

#include <exception>

namespace panel {

namespace {

constexpr int kLiveIntervalMs = 1000;

// Failures after which the attachment is of no more use: only a new
// connection reads again.
bool connectionLost(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const db::EIBInterBaseError& e) {
        switch (e.iscCode()) {
        case isc_network_error:
        case isc_net_read_err:
        case isc_net_write_err:
        case isc_conn_lost:
        case isc_lost_db_connection:
        case isc_att_shutdown:
        case isc_shutdown:
        case isc_bad_db_handle: return true;
        default: return false;
        }
    } catch (...) {
        return false;
    }
}

}  // namespace

TicketReader::TicketReader() = default;

TicketReader::~TicketReader() {
    // The statement works in the transaction: it goes first.
    statement_.reset();
    transaction_.reset();
}

QString TicketReader::read(db::Connection& connection, const std::string& configurationSelect) {
    // A transaction whose connection was destroyed (or is another one)
    // cannot be used again.
    if (!transaction_ || transaction_->defaultDatabase() != &connection) {
        statement_.reset();
        transaction_ = std::make_unique<db::Transaction>(&connection);
        transaction_->setParams({"read", "read_committed", "rec_version", "nowait"});
        statement_ = std::make_unique<db::Statement>(connection, *transaction_);
    }
    const std::string sql = "select first 1 COD_SENHA from (" + configurationSelect + ")";
    // A connection dropped under the kept cursor tells so only in a muddled
    // answer to the next request; a read from a new transaction either
    // works or says plainly what is wrong.
    try {
        return readOnce(sql);
    } catch (...) {
        drop();
    }
    try {
        return readOnce(sql);
    } catch (...) {
        const std::exception_ptr failure = std::current_exception();
        drop();
        // Over a broken wire the first detach fails on the wire itself and
        // the next one lets the attachment go.
        for (int attempt = 0; attempt < 2 && connectionLost(failure) && connection.connected();
             ++attempt) {
            try {
                connection.close();
            } catch (...) {}
        }
        std::rethrow_exception(failure);
    }
}

QString TicketReader::readOnce(const std::string& sql) {
    // Every refresh closes the connection, which ends the transaction and
    // releases the statement: both are made again once after it.
    transaction_->start();
    if (!statement_->prepared() || statement_->sql() != sql) statement_->prepare(sql);
    statement_->execute();
    db::Value value;
    if (statement_->fetch()) value = statement_->value(0);
    statement_->closeCursor();
    return value.null ? QString() : QString::number(value.integer);
}

void TicketReader::drop() noexcept {
    statement_->release();
    transaction_->endByDefaultAction();
}

TicketDisplay::TicketDisplay(PanelForm& form, bool live, std::unique_ptr<TicketCall> call)
    : QObject(&form), form_(form), live_(live), call_(std::move(call)) {
    if (!live_) return;
    liveTimer_ = new QTimer(this);
    liveTimer_->setInterval(kLiveIntervalMs);
    // Within a second of the commit is the promise; a coarse timer may be
    // late by a twentieth of its interval.
    liveTimer_->setTimerType(Qt::PreciseTimer);
    connect(liveTimer_, &QTimer::timeout, this, [this] {
        if (form_.ticksMayRun())
            base::guardedTick({liveTimer_, "live ticket"}, [this] { liveTick(); });
    });
    liveTimer_->start();
}

TicketDisplay::~TicketDisplay() = default;

void TicketDisplay::snapshotTicket(const QString& text) {
    // Between refreshes the snapshot's number is older than the live one.
    if (!live_) show(text);
}

void TicketDisplay::liveTick() {
    data::DataModule* module = form_.module();
    if (!module || !module->connection().connected()) return;
    show(reader_.read(module->connection(), module->configurationTable().selectSql()));
}

void TicketDisplay::show(const QString& text) {
    form_.ticketLabel()->setCaption(text);
    const bool called = shown_ && *shown_ != text && !text.isEmpty();
    shown_ = text;
    if (called && call_) call_->call(text);
}

void setUpTicket(PanelForm& form, const TicketOptions& options) {
    // A call whose sound failed at start stays: its next call closes the
    // box an unattended panel showed for it.
    std::unique_ptr<TicketCall> call =
        makeTicketCall(form, {options.chimeFile, options.voice, options.flash});
    if (!options.live && !call) return;
    form.createTicketDisplay(options.live, std::move(call));
}

}  // namespace panel
