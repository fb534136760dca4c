#pragma once
// A TCP relay on loopback to a server that can be made to fall silent, as a
// pulled cable or a stopped server looks to a client: while silenced it
// passes nothing in either direction, and a new connection is taken but
// never answered. Nothing is closed by silencing: the client's calls just
// wait, as they would on a real network, until something ends them.

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace painel_test {

class SilentRelay {
public:
    // Listens on a free loopback port and relays to host:port.
    SilentRelay(std::string host, int port);
    ~SilentRelay();
    SilentRelay(const SilentRelay&) = delete;
    SilentRelay& operator=(const SilentRelay&) = delete;

    int port() const noexcept { return port_; }
    void silence() noexcept { silent_ = true; }
    void speak() noexcept { silent_ = false; }
    // Connections taken so far, silent or not.
    int accepted() const noexcept { return accepted_; }

private:
    void acceptLoop();
    void relay(int client);

    std::string host_;
    int targetPort_;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> silent_{false};
    std::atomic<bool> stopping_{false};
    std::atomic<int> accepted_{0};
    std::mutex mutex_;
    std::vector<std::thread> links_;
    std::thread acceptor_;
};

}  // namespace painel_test
