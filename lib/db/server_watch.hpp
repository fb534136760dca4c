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

#include <chrono>
#include <exception>
#include <memory>
#include <string>
#include <vector>

namespace db {

struct WatchTarget {
    std::string databaseName;
    std::vector<std::string> params;
    std::string clientLibrary;
};

class ServerWatch {
public:
    static constexpr std::chrono::milliseconds kInterval{1000};

    // Starts reachable: the caller has just reached the server.
    explicit ServerWatch(WatchTarget target);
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
    // A caller found the server out of reach: the watch says so at once,
    // until it reaches the server again itself.
    void unreachable(std::exception_ptr failure) noexcept;

private:
    struct State;
    std::shared_ptr<State> state_;
};

}  // namespace db
