#pragma once
// A thread with a connection of its own, for whoever reads the database
// away from the thread that paints (the server watch, the live ticket
// reader): their waits on the network then hold nobody up. The connection
// is made from its target at the first round and again after any round
// whose failure lost it (Connection::lostBy): a fresh attachment comes back
// as soon as the server does, where an old one may wait on its socket's
// retransmission back-off.

#include "db/connection_target.hpp"

#include <chrono>
#include <exception>
#include <functional>
#include <memory>

namespace db {

class Connection;

class ConnectionWorker {
public:
    // One round, on the worker's thread, with the connection attached; what
    // it raises is the round's failure.
    using Round = std::function<void(Connection& connection)>;
    // After each round, on the worker's thread: its failure (null when it
    // worked) and whether that failure lost the connection. Never called
    // once the worker's destruction has begun; it must not wait for the
    // worker's owner.
    using Finished = std::function<void(std::exception_ptr failure, bool lost)>;

    struct Timing {
        // A round at least this long after the last one ended; zero: only
        // when asked.
        std::chrono::milliseconds period{0};
        // How long destruction waits for a round in progress.
        std::chrono::milliseconds stopGrace{500};
    };

    // The thread starts at once and waits for its first round.
    ConnectionWorker(ConnectionTarget target, Timing timing, Round round, Finished finished);
    // Stops the thread. A round still waiting on the network after the
    // grace is not waited for: it ends at its deadline (see
    // network_wait.hpp), and the thread with it, owning what it uses.
    ~ConnectionWorker();
    ConnectionWorker(const ConnectionWorker&) = delete;
    ConnectionWorker& operator=(const ConnectionWorker&) = delete;

    // A round as soon as the thread is free. Asked again while one runs: one
    // more round after it, no more.
    void requestRound();

private:
    struct State;
    std::shared_ptr<State> state_;
};

}  // namespace db
