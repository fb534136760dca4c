#include "panel/live_ticket_reader.hpp"

#include "db/connection.hpp"
#include "db/connection_worker.hpp"
#include "db/statement.hpp"
#include "db/transaction.hpp"

#include <mutex>

namespace panel {

TicketReader::TicketReader() = default;

TicketReader::~TicketReader() {
    // The statement works in the transaction: it goes first.
    statement_.reset();
    transaction_.reset();
}

QString TicketReader::read(db::Connection& connection, const std::string& ticketSelect) {
    // A transaction whose connection was destroyed (or is another one)
    // cannot be used again.
    if (!transaction_ || transaction_->defaultDatabase() != &connection) {
        statement_.reset();
        transaction_ = std::make_unique<db::Transaction>(&connection);
        transaction_->setParams({"read", "read_committed", "rec_version", "nowait"});
        statement_ = std::make_unique<db::Statement>(connection, *transaction_);
    }
    // A connection dropped under the kept cursor tells so only in a muddled
    // answer to the next request; a read from a new transaction either
    // works or says plainly what is wrong.
    try {
        return readOnce(ticketSelect);
    } catch (...) {
        drop();
    }
    try {
        return readOnce(ticketSelect);
    } catch (...) {
        const std::exception_ptr failure = std::current_exception();
        drop();
        if (connection.lostBy(failure)) connection.letGo();
        std::rethrow_exception(failure);
    }
}

QString TicketReader::readOnce(const std::string& sql) {
    // A closed connection ended the transaction and released the
    // statement: both are made again once after it.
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

struct LiveTicketReader::State {
    std::mutex mutex;
    std::function<void()> resultReady;
    std::optional<Result> result;
};

LiveTicketReader::LiveTicketReader(db::ConnectionTarget database, std::string ticketSelect,
                                   std::function<void()> resultReady)
    : state_(std::make_shared<State>()) {
    state_->resultReady = std::move(resultReady);
    // Kept on the worker's thread from one read to the next.
    auto reader = std::make_shared<TicketReader>();
    worker_ = std::make_unique<db::ConnectionWorker>(
        std::move(database), db::ConnectionWorker::Timing{},
        [reader, select = std::move(ticketSelect), state = state_](db::Connection& c) {
            const QString number = reader->read(c, select);
            std::lock_guard lock(state->mutex);
            state->result = Result{number, nullptr};
        },
        [state = state_](std::exception_ptr failure, bool lost) {
            std::lock_guard lock(state->mutex);
            if (failure) state->result = Result{QString(), failure, lost};
            state->resultReady();
        });
}

// The worker goes first (it is the last member): after it no result is
// announced.
LiveTicketReader::~LiveTicketReader() = default;

void LiveTicketReader::requestRead() { worker_->requestRound(); }

std::optional<LiveTicketReader::Result> LiveTicketReader::takeResult() {
    std::lock_guard lock(state_->mutex);
    std::optional<Result> out = std::move(state_->result);
    state_->result.reset();
    return out;
}

}  // namespace panel
