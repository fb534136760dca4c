#pragma once
// Reading the ticket number live, away from the thread that paints. The
// read waits on the database, and a database across a network can keep it
// waiting for seconds (see db/network_wait.hpp); on the painting thread
// that would freeze the panel. So the number is read on a thread of its own,
// through a connection of its own, and handed over.

#include "db/connection_target.hpp"

#include <QString>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace db {
class Connection;
class ConnectionWorker;
class Statement;
class Transaction;
}  // namespace db

namespace panel {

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

    // The number in the first column of the first row ticketSelect gives
    // (see DataModule::ticketSelect), as the panel's field shows it: in
    // decimal, empty for none or no row. A read that fails is tried once
    // more in a new transaction; when that fails too, the failure is
    // raised, and a connection it lost (Connection::lostBy) is left closed.
    QString read(db::Connection& connection, const std::string& ticketSelect);

private:
    QString readOnce(const std::string& sql);
    void drop() noexcept;

    std::unique_ptr<db::Transaction> transaction_;
    std::unique_ptr<db::Statement> statement_;
};

// A thread that reads the number each time it is asked, on a connection of
// its own (see db/connection_worker.hpp). Requests made while a read is
// under way make one more read after it, no more.
class LiveTicketReader {
public:
    struct Result {
        QString number;
        std::exception_ptr failure;  // set when the read failed
        bool lost = false;           // the failure lost the connection
    };

    // resultReady runs on the reader's thread after each read; it must only
    // hand the news on (post it to the painting thread).
    LiveTicketReader(db::ConnectionTarget database, std::string ticketSelect,
                     std::function<void()> resultReady);
    // Stops the thread. A read waiting on the network is not waited for
    // (it ends at its deadline, and the thread with it).
    ~LiveTicketReader();
    LiveTicketReader(const LiveTicketReader&) = delete;
    LiveTicketReader& operator=(const LiveTicketReader&) = delete;

    void requestRead();
    // The latest result not yet taken.
    std::optional<Result> takeResult();

private:
    struct State;
    std::shared_ptr<State> state_;
    std::unique_ptr<db::ConnectionWorker> worker_;
};

}  // namespace panel
