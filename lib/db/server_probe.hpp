#pragma once
// Watches, off the caller's thread, for a server that could not be reached
// to answer again. While the network is down every connect waits for its
// deadline; a panel that tried on each tick would spend most of its time
// waiting. So the one that found the server unreachable keeps failing at
// once with what it found, and leaves the trying to a probe: a fresh
// connection attached (then detached) on a thread of its own every
// interval, until an attach gets an answer from the server, whatever the
// answer. A fresh connection each time: an old socket's retransmission
// back-off would delay the news by minutes.

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace db {

struct ProbeTarget {
    std::string databaseName;
    std::vector<std::string> params;
    std::string clientLibrary;
};

class ServerProbe {
public:
    static constexpr std::chrono::milliseconds kInterval{1000};

    explicit ServerProbe(ProbeTarget target);
    // Does not wait for a connect in progress beyond a short grace: the
    // probe's thread then ends by itself once its call's deadline is met.
    ~ServerProbe();
    ServerProbe(const ServerProbe&) = delete;
    ServerProbe& operator=(const ServerProbe&) = delete;

    // The server has answered an attach since the probe started.
    bool answered() const noexcept;

private:
    struct State;
    std::shared_ptr<State> state_;
};

}  // namespace db
