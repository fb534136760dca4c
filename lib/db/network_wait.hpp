#pragma once
// Deadlines on the client library's waits for a server. The library waits
// for an answer as long as TCP keeps the connection (a quarter of an hour
// when packets are dropped, for ever when the server process is stopped but
// its machine still answers), on whichever thread called it. Every call a
// connection makes to a server therefore runs under a NetworkWait; a call
// that has had no answer within the limit is ended by the library's own
// abort of that attachment (fb_cancel_operation with fb_cancel_abort), so it
// returns the library's network error ("Error reading data from the
// connection") and takes the ordinary error path. The attachment is then
// gone; the next use needs a fresh connect.
//
// Each call the database layer makes is one short exchange (a fetch returns
// as soon as its first row has come), so a call still waiting after the
// limit means a silent peer, not a slow but answering one.
//
// A connect is bounded twice: the client's own connect timeout (set by the
// connection) covers a server that accepts TCP but does not speak, and a
// TCP connect that gets no answer at all (a dropped network), or a server
// falling silent later in the handshake, is abandoned here once it is older
// than the limit. Only that connect's own socket is: the one its thread is
// blocked on, made since it began. Other threads' attachments to the same
// server, idle or not, are never touched.

#include <chrono>

namespace db {

class Connection;

// How long a call may wait for its server's first answer.
inline constexpr std::chrono::milliseconds kNetworkWaitLimit{4000};
// Once the process is stopping: calls in progress end this soon, later ones
// get no longer, so a stop is never held by an unreachable server.
inline constexpr std::chrono::milliseconds kStoppingWaitLimit{500};

class NetworkWait {
public:
    // Nothing for a connection to an embedded database: no network there.
    explicit NetworkWait(Connection& connection);
    ~NetworkWait();
    NetworkWait(const NetworkWait&) = delete;
    NetworkWait& operator=(const NetworkWait&) = delete;

    // The watchdog's record of a wait (network_wait.cpp).
    struct Entry;

private:
    Entry* entry_ = nullptr;
};

// The process is stopping: see kStoppingWaitLimit. Safe from any thread,
// any number of times.
void abandonNetworkWaits() noexcept;
bool networkWaitsAbandoned() noexcept;

}  // namespace db
