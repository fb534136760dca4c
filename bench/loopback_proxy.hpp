#pragma once
// A TCP relay on loopback between a database client and its server that
// holds every chunk of bytes for a fixed delay in each direction, as a shop's
// network does, and counts round trips: each time the client speaks again
// after the server has answered (or for the first time on a connection).

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace bench {

class LoopbackProxy {
public:
    // Listens on a free loopback port and relays to 127.0.0.1:targetPort.
    LoopbackProxy(int targetPort, int delayMs);
    ~LoopbackProxy();
    LoopbackProxy(const LoopbackProxy&) = delete;
    LoopbackProxy& operator=(const LoopbackProxy&) = delete;

    int port() const noexcept { return port_; }
    long roundTrips() const noexcept { return roundTrips_.load(); }
    void resetCount() noexcept { roundTrips_ = 0; }

private:
    struct Link;
    void acceptLoop();
    void pump(Link& link, int from, int to, bool fromClient);

    int targetPort_;
    int delayMs_;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::atomic<long> roundTrips_{0};
    std::thread acceptor_;
    std::mutex mutex_;
    std::vector<std::unique_ptr<Link>> links_;
};

}  // namespace bench
