#pragma once
// Whether a database server can be reached, found out off the caller's
// thread. A panel that learned it only from its own calls would learn it
// late (the rows it shows are already fetched, so it may not ask the server
// for a while) and at the cost of a wait on the thread that paints; and
// while the network is down every connect waits for its deadline. So a
// watch asks the server every interval through an attachment of its own,
// attached afresh after each failure (an old socket's retransmission
// back-off would delay the news of the network's return by minutes), and
// whoever needs the server asks the watch first.

#include "db/connection_target.hpp"

#include <chrono>
#include <exception>
#include <memory>

namespace db {

class ConnectionWorker;

class ServerWatch {
public:
    static constexpr std::chrono::milliseconds kInterval{1000};

    // Starts reachable: the caller has just reached the server.
    explicit ServerWatch(ConnectionTarget target);
    // Does not wait for a call in progress beyond a short grace: the
    // watch's thread then ends by itself at that call's deadline.
    ~ServerWatch();
    ServerWatch(const ServerWatch&) = delete;
    ServerWatch& operator=(const ServerWatch&) = delete;

    // The server answered the last question asked of it, by the watch or by
    // a caller (see unreachable).
    bool reachable() const noexcept;
    // What found the server out of reach; null while it is reachable.
    std::exception_ptr failure() const noexcept;
    // A caller found the server out of reach with failure: the watch says
    // so at once, until the server is reached again. One outage is one
    // failure, whoever finds it: returns the one that stands for this
    // outage, the first found (this one, if nobody found it before).
    std::exception_ptr unreachable(std::exception_ptr failure) noexcept;
    // A caller's call was answered: reachable at once.
    void reached() noexcept;

private:
    struct State;
    std::shared_ptr<State> state_;
    std::unique_ptr<ConnectionWorker> worker_;
};

}  // namespace db
