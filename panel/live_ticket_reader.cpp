#include "panel/live_ticket_reader.hpp"

#include "db/connection.hpp"
#include "db/errors.hpp"
#include "db/statement.hpp"
#include "db/transaction.hpp"

#include <ibase.h>
#include <iberror.h>

#include <condition_variable>
#include <mutex>
#include <thread>

namespace panel {

namespace {

// Failures after which the attachment is of no more use: only a new
// connection reads again.
bool connectionLost(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const db::EIBInterBaseError& e) {
        switch (e.iscCode()) {
        case isc_att_shutdown:
        case isc_shutdown:
        case isc_bad_db_handle: return true;
        default: return db::isNetworkFailure(e.iscCode());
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
        if (connectionLost(failure)) connection.letGo();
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
    db::WatchTarget database;
    std::string configurationSelect;
    std::mutex mutex;
    std::condition_variable wake;
    std::function<void()> resultReady;  // cleared when the owner goes
    bool requested = false;
    bool stop = false;
    bool ended = false;
    std::optional<Result> result;

    void run();
    Result readOn(std::unique_ptr<db::Connection>& connection, TicketReader& reader);
};

void LiveTicketReader::State::run() {
    {
        // In this order, so the reader's transaction goes before the
        // connection it works in.
        std::unique_ptr<db::Connection> connection;
        TicketReader reader;
        std::unique_lock lock(mutex);
        for (;;) {
            wake.wait(lock, [this] { return requested || stop; });
            if (stop) break;
            requested = false;
            lock.unlock();
            Result read = readOn(connection, reader);
            lock.lock();
            result = std::move(read);
            wake.notify_all();
            if (resultReady && !stop) resultReady();
        }
    }
    std::lock_guard lock(mutex);
    ended = true;
    wake.notify_all();
}

LiveTicketReader::Result LiveTicketReader::State::readOn(
    std::unique_ptr<db::Connection>& connection, TicketReader& reader) {
    Result read;
    try {
        if (!connection || !connection->connected()) {
            connection = std::make_unique<db::Connection>(database.clientLibrary);
            connection->setDatabaseName(database.databaseName);
            connection->setParams(database.params);
            connection->open();
        }
        read.number = reader.read(*connection, configurationSelect);
    } catch (...) {
        read.failure = std::current_exception();
        // The next read attaches afresh, whatever became of this one.
        if (connection && (connection->lost() || connectionLost(read.failure))) connection->letGo();
    }
    return read;
}

LiveTicketReader::LiveTicketReader(db::WatchTarget database, std::string configurationSelect,
                                   std::function<void()> resultReady)
    : state_(std::make_shared<State>()) {
    state_->database = std::move(database);
    state_->configurationSelect = std::move(configurationSelect);
    state_->resultReady = std::move(resultReady);
    std::thread([state = state_] { state->run(); }).detach();
}

LiveTicketReader::~LiveTicketReader() {
    std::unique_lock lock(state_->mutex);
    state_->stop = true;
    state_->resultReady = nullptr;
    state_->wake.notify_all();
    // A healthy connection detaches at once; one waiting on the network is
    // left to its deadline, the thread owning what it uses.
    state_->wake.wait_for(lock, std::chrono::milliseconds(500), [this] { return state_->ended; });
}

void LiveTicketReader::requestRead() {
    std::lock_guard lock(state_->mutex);
    state_->requested = true;
    state_->wake.notify_all();
}

std::optional<LiveTicketReader::Result> LiveTicketReader::takeResult() {
    std::lock_guard lock(state_->mutex);
    std::optional<Result> out = std::move(state_->result);
    state_->result.reset();
    return out;
}

bool LiveTicketReader::waitForResult(std::chrono::milliseconds timeout) {
    std::unique_lock lock(state_->mutex);
    return state_->wake.wait_for(lock, timeout, [this] { return state_->result.has_value(); });
}

}  // namespace panel
