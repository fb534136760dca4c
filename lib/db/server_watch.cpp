#include "db/server_watch.hpp"

#include "db/connection.hpp"
#include "db/errors.hpp"

#include <condition_variable>
#include <mutex>
#include <thread>

namespace db {

struct ServerWatch::State {
    WatchTarget target;
    std::mutex mutex;
    std::condition_variable wake;
    bool stop = false;
    bool ended = false;
    std::exception_ptr failure;  // null: reachable

    void run();
    // One question; null when the server answered it (whatever the answer).
    std::exception_ptr ask(std::unique_ptr<Connection>& connection);
};

std::exception_ptr ServerWatch::State::ask(std::unique_ptr<Connection>& connection) {
    try {
        if (!connection || !connection->connected()) {
            connection = std::make_unique<Connection>(target.clientLibrary);
            connection->setDatabaseName(target.databaseName);
            connection->setParams(target.params);
            connection->open();
        }
        connection->ping();
        return nullptr;
    } catch (const EIBInterBaseError& e) {
        if (!isNetworkFailure(e.iscCode()) && !(connection && connection->lost())) return nullptr;
        std::exception_ptr found = std::current_exception();
        // Afresh next time.
        if (connection) connection->letGo();
        return found;
    } catch (...) {
        // No library, a bad request: nothing to wait out; the caller's own
        // calls report it.
        return nullptr;
    }
}

void ServerWatch::State::run() {
    {
        std::unique_ptr<Connection> connection;
        std::unique_lock lock(mutex);
        while (!stop) {
            wake.wait_for(lock, kInterval, [this] { return stop; });
            if (stop) break;
            lock.unlock();
            std::exception_ptr found = ask(connection);
            lock.lock();
            // While out of reach, the first word on it stands: the same
            // failure, not a new one each second.
            if (!found)
                failure = nullptr;
            else if (!failure)
                failure = found;
        }
    }
    std::lock_guard lock(mutex);
    ended = true;
    wake.notify_all();
}

ServerWatch::ServerWatch(WatchTarget target) : state_(std::make_shared<State>()) {
    state_->target = std::move(target);
    std::thread([state = state_] { state->run(); }).detach();
}

ServerWatch::~ServerWatch() {
    std::unique_lock lock(state_->mutex);
    state_->stop = true;
    state_->wake.notify_all();
    state_->wake.wait_for(lock, std::chrono::milliseconds(200), [this] { return state_->ended; });
}

bool ServerWatch::reachable() const noexcept {
    std::lock_guard lock(state_->mutex);
    return !state_->failure;
}

std::exception_ptr ServerWatch::failure() const noexcept {
    std::lock_guard lock(state_->mutex);
    return state_->failure;
}

void ServerWatch::unreachable(std::exception_ptr failure) noexcept {
    std::lock_guard lock(state_->mutex);
    state_->failure = std::move(failure);
}

}  // namespace db
