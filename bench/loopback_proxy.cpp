/*
 * Relays TCP on loopback with a per-direction delay and counts round trips. The constructor binds
 * a listener to a free loopback port and starts the acceptor thread. For each client, acceptLoop
 * connects a new socket to the target port and runs two pump threads, one per direction, all owned
 * by a Link kept in links_ under mutex_. Both pumps of a link share its serverSpokeLast flag, and
 * every pump shares roundTrips_. The destructor stops accepting first, then shuts every link's
 * sockets so the pumps return before the Links are destroyed.
 */
#include "bench/loopback_proxy.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <deque>
#include <stdexcept>
#include <string>

namespace bench {

using Clock = std::chrono::steady_clock;

struct LoopbackProxy::Link {
    int client = -1;
    int server = -1;
    // Which side spoke last: a client chunk after a server chunk starts a
    // new round trip.
    std::atomic<bool> serverSpokeLast{true};
    // Each pump thread adds one when it returns; 2 means both directions are done, so joining them
    // does not wait.
    std::atomic<int> finished{0};
    std::thread up, down;
    // Threads are joined before the sockets close, so no pump is left using a closed descriptor.
    ~Link() {
        if (up.joinable()) up.join();
        if (down.joinable()) down.join();
        if (client >= 0) ::close(client);
        if (server >= 0) ::close(server);
    }
};

namespace {

void noDelay(int s) {
    int one = 1;
    ::setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

// send may write only part of the buffer, so it loops; EINTR retries, and an error or zero write
// gives false. MSG_NOSIGNAL makes a closed peer an error instead of a SIGPIPE.
bool writeAll(int s, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::send(s, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

LoopbackProxy::LoopbackProxy(int targetPort, int delayMs)
    : targetPort_(targetPort), delayMs_(delayMs) {
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    if (listener_ < 0) throw std::runtime_error("proxy: socket");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener_, 16) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::close(listener_);
        throw std::runtime_error("proxy: cannot listen on loopback");
    }
    // The address was bound with port 0, so the kernel picked a free port, which getsockname reads
    // back.
    port_ = ntohs(address.sin_port);
    acceptor_ = std::thread([this] { acceptLoop(); });
}

LoopbackProxy::~LoopbackProxy() {
    // The shutdown ends the blocked accept with an error, which returns acceptLoop so the join can
    // finish.
    stopping_ = true;
    ::shutdown(listener_, SHUT_RDWR);
    if (acceptor_.joinable()) acceptor_.join();
    ::close(listener_);
    // Shutting both sockets makes each pump's recv see an end or its send fail, so the Link
    // destructors run by clear can join their threads.
    std::lock_guard lock(mutex_);
    for (auto& link : links_) {
        ::shutdown(link->client, SHUT_RDWR);
        ::shutdown(link->server, SHUT_RDWR);
    }
    links_.clear();
}

void LoopbackProxy::acceptLoop() {
    while (!stopping_) {
        int client = ::accept(listener_, nullptr, nullptr);
        if (client < 0) {
            if (errno == EINTR) continue;
            return;
        }
        int server = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<std::uint16_t>(targetPort_));
        // A failed connect drops this client only; accepting goes on.
        if (server < 0 ||
            ::connect(server, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            ::close(client);
            if (server >= 0) ::close(server);
            continue;
        }
        noDelay(client);
        noDelay(server);
        auto link = std::make_unique<Link>();
        link->client = client;
        link->server = server;
        Link& l = *link;
        // The Link stays at one heap address when its unique_ptr moves into links_, so the
        // threads' reference to it keeps pointing at the same object.
        l.up = std::thread([this, &l] {
            pump(l, l.client, l.server, true);
            ++l.finished;
        });
        l.down = std::thread([this, &l] {
            pump(l, l.server, l.client, false);
            ++l.finished;
        });
        std::lock_guard lock(mutex_);
        // Every refresh reconnects: links whose both directions ended go.
        std::erase_if(links_, [](const std::unique_ptr<Link>& old) { return old->finished == 2; });
        links_.push_back(std::move(link));
    }
}

// Reads whatever arrives and passes each chunk on once it is delayMs old;
// chunks keep their order. The end of one side is passed on after the
// chunks before it.
void LoopbackProxy::pump(Link& link, int from, int to, bool fromClient) {
    std::deque<std::pair<Clock::time_point, std::string>> queue;
    const auto delay = std::chrono::milliseconds(delayMs_);
    bool ended = false;
    char buffer[65536];
    while (true) {
        auto now = Clock::now();
        // Only chunks that are at least delayMs old are sent, oldest first.
        while (!queue.empty() && queue.front().first + delay <= now) {
            if (!writeAll(to, queue.front().second)) {
                ::shutdown(from, SHUT_RD);
                return;
            }
            queue.pop_front();
        }
        if (ended && queue.empty()) {
            ::shutdown(to, SHUT_WR);
            return;
        }
        // The timeout is the milliseconds until the oldest chunk is due, plus one, because
        // duration_cast rounds down: 29.6 ms left gives 29 + 1 = 30. An empty queue gives -1, so
        // poll waits with no limit.
        int timeout = -1;
        if (!queue.empty())
            timeout = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                           queue.front().first + delay - now)
                                           .count()) +
                      1;
        // After the end only delayed chunks remain; this point is reached only with a non-empty
        // queue, so the timeout is not -1.
        if (ended) {
            std::this_thread::sleep_for(std::chrono::milliseconds(timeout));
            continue;
        }
        pollfd p{from, POLLIN, 0};
        int ready = ::poll(&p, 1, timeout);
        if (ready < 0 && errno != EINTR) return;
        if (ready <= 0) continue;
        ssize_t n = ::recv(from, buffer, sizeof buffer, 0);
        if (n < 0 && errno == EINTR) continue;
        // Zero bytes (the peer closed) or an error counts as the end of this side.
        if (n <= 0) {
            ended = true;
            continue;
        }
        // exchange reads and clears the flag in one step. It starts true, so client, client,
        // server, client counts 2.
        if (fromClient) {
            if (link.serverSpokeLast.exchange(false)) ++roundTrips_;
        } else {
            link.serverSpokeLast = true;
        }
        if (delayMs_ == 0) {
            if (!writeAll(to, std::string(buffer, static_cast<std::size_t>(n)))) return;
        } else {
            queue.emplace_back(Clock::now(), std::string(buffer, static_cast<std::size_t>(n)));
        }
    }
}

}  // namespace bench
