#include "db/server_probe.hpp"

#include "db/connection.hpp"
#include "db/errors.hpp"

#include <condition_variable>
#include <mutex>
#include <thread>

namespace db {

struct ServerProbe::State {
    ProbeTarget target;
    std::mutex mutex;
    std::condition_variable wake;
    bool stop = false;
    bool answered = false;
    bool ended = false;
};

namespace {

// One attach: true when the server answered it.
bool attachAnswers(const ProbeTarget& target) {
    try {
        Connection connection(target.clientLibrary);
        connection.setDatabaseName(target.databaseName);
        connection.setParams(target.params);
        connection.open();
        try {
            connection.close();
        } catch (...) {}
        return true;
    } catch (const EIBInterBaseError& e) {
        return !isNetworkFailure(e.iscCode());
    } catch (...) {
        // No library, a bad request: nothing a probe can wait out; whoever
        // tries next reports it.
        return true;
    }
}

}  // namespace

ServerProbe::ServerProbe(ProbeTarget target) : state_(std::make_shared<State>()) {
    state_->target = std::move(target);
    std::thread([state = state_] {
        std::unique_lock lock(state->mutex);
        while (!state->stop) {
            lock.unlock();
            const bool answered = attachAnswers(state->target);
            lock.lock();
            if (answered) {
                state->answered = true;
                break;
            }
            state->wake.wait_for(lock, kInterval, [&] { return state->stop; });
        }
        state->ended = true;
        state->wake.notify_all();
    }).detach();
}

ServerProbe::~ServerProbe() {
    std::unique_lock lock(state_->mutex);
    state_->stop = true;
    state_->wake.notify_all();
    // An attach in progress ends at its deadline; the thread owns what it
    // uses and ends by itself then.
    state_->wake.wait_for(lock, std::chrono::milliseconds(200), [this] { return state_->ended; });
}

bool ServerProbe::answered() const noexcept {
    std::lock_guard lock(state_->mutex);
    return state_->answered;
}

}  // namespace db
