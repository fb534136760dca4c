/*
 * Runs rounds on a detached thread that shares one State with the worker object through a
 * shared_ptr, so the state outlives the worker while a round is still running. The constructor
 * fills the state and starts the thread. requestRound and the destructor set flags under the mutex
 * and wake the condition variable. Each round reconnects if there is no connection or it is no
 * longer connected, runs the round without the lock, then reports to finished with the lock held.
 */
#include "db/connection_worker.hpp"

#include "db/connection.hpp"

#include <condition_variable>
#include <mutex>
#include <thread>

namespace db {

struct ConnectionWorker::State {
    ConnectionTarget target;
    Timing timing;
    Round round;
    Finished finished;
    std::mutex mutex;
    std::condition_variable wake;
    bool requested = false;
    bool stop = false;
    bool ended = false;

    void run();
    void waitForRound(std::unique_lock<std::mutex>& lock);
};

// Returns with the lock held once a round is requested or stop is set, or, with a nonzero period,
// once the period times out.
void ConnectionWorker::State::waitForRound(std::unique_lock<std::mutex>& lock) {
    const auto due = [this] { return requested || stop; };
    if (timing.period.count() > 0) {
        wake.wait_for(lock, timing.period, due);
        // The period has passed: a round either way.
    } else {
        wake.wait(lock, due);
    }
}

void ConnectionWorker::State::run() {
    {
        std::unique_ptr<Connection> connection;
        std::unique_lock lock(mutex);
        for (;;) {
            waitForRound(lock);
            if (stop) break;
            // Cleared before the round starts, so a request made during the round causes exactly
            // one more round.
            requested = false;
            // Released for the round, so requestRound and the destructor are not held up while the
            // round waits on the network.
            lock.unlock();
            std::exception_ptr failure;
            bool lost = false;
            try {
                if (!connection || !connection->connected()) {
                    connection = std::make_unique<Connection>(target);
                    connection->open();
                }
                round(*connection);
            } catch (...) {
                failure = std::current_exception();
                // Only a failure that lost the connection drops it; after any other failure the
                // same attachment is used next round.
                lost = connection && connection->lostBy(failure);
                // Afresh next round, whatever became of this attachment.
                if (lost) connection->letGo();
            }
            lock.lock();
            // Checked under the lock, so finished is never called once the destructor has set
            // stop.
            if (!stop) finished(failure, lost);
        }
        // What the round keeps (a transaction, a statement) works in the
        // connection: it goes first.
        round = nullptr;
        finished = nullptr;
    }
    // Reached after the inner block has destroyed the connection and callbacks, so the
    // destructor's wait covers their teardown.
    std::lock_guard lock(mutex);
    ended = true;
    wake.notify_all();
}

ConnectionWorker::ConnectionWorker(ConnectionTarget target, Timing timing, Round round,
                                   Finished finished)
    : state_(std::make_shared<State>()) {
    state_->target = std::move(target);
    state_->timing = timing;
    state_->round = std::move(round);
    state_->finished = std::move(finished);
    // The thread holds its own reference to the state, so it keeps owning it after a destructor
    // that stopped waiting.
    std::thread([state = state_] { state->run(); }).detach();
}

ConnectionWorker::~ConnectionWorker() {
    std::unique_lock lock(state_->mutex);
    state_->stop = true;
    state_->wake.notify_all();
    // Waits at most stopGrace for ended; after that the destructor returns and the thread finishes
    // alone on the shared state.
    state_->wake.wait_for(lock, state_->timing.stopGrace, [this] { return state_->ended; });
}

void ConnectionWorker::requestRound() {
    std::lock_guard lock(state_->mutex);
    state_->requested = true;
    state_->wake.notify_all();
}

}  // namespace db
