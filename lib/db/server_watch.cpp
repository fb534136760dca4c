#include "db/server_watch.hpp"

#include "db/connection.hpp"
#include "db/connection_worker.hpp"

#include <mutex>

namespace db {

struct ServerWatch::State {
    std::mutex mutex;
    std::exception_ptr failure;  // null: reachable
};

ServerWatch::ServerWatch(ConnectionTarget target) : state_(std::make_shared<State>()) {
    worker_ = std::make_unique<ConnectionWorker>(
        std::move(target), ConnectionWorker::Timing{kInterval, std::chrono::milliseconds(200)},
        [](Connection& connection) { connection.ping(); },
        [state = state_](std::exception_ptr failure, bool lost) {
            std::lock_guard lock(state->mutex);
            // A failure that leaves the connection standing (no library, a
            // refusal) is the server answering: the caller's own calls
            // report it. While out of reach, the first word on it stands:
            // the same failure, not a new one each second.
            if (!lost)
                state->failure = nullptr;
            else if (!state->failure)
                state->failure = failure;
        });
}

ServerWatch::~ServerWatch() = default;

bool ServerWatch::reachable() const noexcept {
    std::lock_guard lock(state_->mutex);
    return !state_->failure;
}

std::exception_ptr ServerWatch::failure() const noexcept {
    std::lock_guard lock(state_->mutex);
    return state_->failure;
}

std::exception_ptr ServerWatch::unreachable(std::exception_ptr failure) noexcept {
    std::lock_guard lock(state_->mutex);
    if (!state_->failure) state_->failure = std::move(failure);
    return state_->failure;
}

void ServerWatch::reached() noexcept {
    std::lock_guard lock(state_->mutex);
    state_->failure = nullptr;
}

}  // namespace db
