/*
 * Accepts connections on a loopback port on one thread and gives each its own thread, which
 * connects to the target and copies bytes both ways. Silence is a shared atomic flag each link
 * checks between polls, so traffic stops without closing anything; stopping_ ends every loop
 * within about one poll interval, after which the destructor joins the threads.
 */
#include "support/silent_relay.hpp"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>

namespace painel_test {

namespace {

// Every wait polls or sleeps this long, bounding how soon a change of silent_ or stopping_ is
// seen.
constexpr int kPollMs = 50;

// Tries each resolved address in turn and returns the first connected socket, or -1 when lookup or
// every connect fails; the caller closes it.
int connectTo(const std::string& host, int port) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0) return -1;
    int fd = -1;
    for (addrinfo* a = found; a && fd < 0; a = a->ai_next) {
        fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
        if (fd >= 0 && ::connect(fd, a->ai_addr, a->ai_addrlen) != 0) {
            ::close(fd);
            fd = -1;
        }
    }
    ::freeaddrinfo(found);
    return fd;
}

}  // namespace

SilentRelay::SilentRelay(std::string host, int port) : host_(std::move(host)), targetPort_(port) {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // Binding port 0 lets the system pick a free port, and getsockname reads back which.
    if (listener_ < 0 ||
        ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener_, 16) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        throw std::runtime_error("SilentRelay: cannot listen on loopback");
    port_ = ntohs(address.sin_port);
    acceptor_ = std::thread([this] { acceptLoop(); });
}

SilentRelay::~SilentRelay() {
    stopping_ = true;
    acceptor_.join();
    // The acceptor, the only other writer of links_, has been joined, so holding the lock here
    // cannot block it.
    std::lock_guard lock(mutex_);
    for (std::thread& link : links_) link.join();
    ::close(listener_);
}

void SilentRelay::acceptLoop() {
    while (!stopping_) {
        pollfd listening{listener_, POLLIN, 0};
        if (::poll(&listening, 1, kPollMs) <= 0) continue;
        const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) continue;
        ++accepted_;
        std::lock_guard lock(mutex_);
        links_.emplace_back([this, client] { relay(client); });
    }
}

void SilentRelay::relay(int client) {
    // A connection taken while silent is not passed on until the relay
    // speaks again: to the client, a server that accepted and says nothing.
    while (silent_ && !stopping_) std::this_thread::sleep_for(std::chrono::milliseconds(kPollMs));
    const int server = stopping_ ? -1 : connectTo(host_, targetPort_);
    char buffer[16384];
    bool open = server >= 0;
    while (open && !stopping_) {
        if (silent_) {
            std::this_thread::sleep_for(std::chrono::milliseconds(kPollMs));
            continue;
        }
        pollfd ends[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
        if (::poll(ends, 2, kPollMs) <= 0) continue;
        for (int i = 0; i < 2 && open; ++i) {
            if (!(ends[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            const ssize_t n = ::read(ends[i].fd, buffer, sizeof buffer);
            // End of stream or a read error on either side ends the link, and both sockets are
            // closed below.
            if (n <= 0) {
                open = false;
                break;
            }
            const int to = i == 0 ? server : client;
            for (ssize_t sent = 0; sent < n && open;) {
                const ssize_t w =
                    ::send(to, buffer + sent, static_cast<std::size_t>(n - sent), MSG_NOSIGNAL);
                if (w <= 0) open = false;
                sent += w > 0 ? w : 0;
            }
        }
    }
    if (server >= 0) ::close(server);
    ::close(client);
}

}  // namespace painel_test
