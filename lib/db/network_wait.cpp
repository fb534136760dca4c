#include "db/network_wait.hpp"

#include "db/client_library.hpp"
#include "db/connection.hpp"

#include <dirent.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <list>
#include <mutex>
#include <thread>
#include <vector>

namespace db {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::chrono::milliseconds kConnectGrace{500};

template <typename Visit>
void forEachTcpSocket(Visit visit) noexcept {
    DIR* folder = ::opendir("/proc/self/fd");
    if (!folder) return;
    const int own = ::dirfd(folder);
    while (const dirent* entry = ::readdir(folder)) {
        char* end = nullptr;
        const long number = std::strtol(entry->d_name, &end, 10);
        if (end == entry->d_name || *end != '\0' || number == own) continue;
        const int fd = static_cast<int>(number);
        struct stat st {};
        if (::fstat(fd, &st) != 0 || !S_ISSOCK(st.st_mode)) continue;
        tcp_info info{};
        socklen_t length = sizeof info;
        if (::getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &length) == 0)
            visit(fd, st.st_ino, info);
    }
    ::closedir(folder);
}

std::vector<ino_t> tcpSockets() noexcept {
    std::vector<ino_t> sockets;
    try {
        forEachTcpSocket([&](int, ino_t inode, const tcp_info&) { sockets.push_back(inode); });
    } catch (...) {}
    return sockets;
}

// A connect has no attachment to abort yet. The client's connect timeout
// covers a server that takes the connection but does not speak; a TCP
// connect that the network never answers waits for the kernel's SYN retries
// (over two minutes), and a server falling silent later in the handshake
// for as long as TCP keeps the connection. So the sockets this process
// opened since the connect began are looked at: one still connecting, or
// one that has received nothing for the whole limit, is shut down, which
// ends the connect at once with the client's own network error. Once the
// process is stopping, every such socket goes.
void abandonConnect(const std::vector<ino_t>& before, bool stopping) noexcept {
    const auto silentMs = static_cast<unsigned>(kNetworkWaitLimit.count());
    forEachTcpSocket([&](int fd, ino_t inode, const tcp_info& info) {
        if (std::find(before.begin(), before.end(), inode) != before.end()) return;
        if (info.tcpi_state == TCP_SYN_SENT || stopping || info.tcpi_last_data_recv >= silentMs)
            ::shutdown(fd, SHUT_RDWR);
    });
}

class Watchdog {
public:
    struct Entry {
        Connection* connection;
        ClientLibrary* client;
        isc_db_handle handle;  // 0 while connecting
        Clock::time_point deadline;
        std::vector<ino_t> socketsBefore;  // while connecting
    };

    // Lives as long as the process: threads that outlive main (a probe
    // ending its last connect) may still use it at exit.
    static Watchdog& instance() {
        static Watchdog* watchdog = new Watchdog;
        return *watchdog;
    }

    Entry* add(Connection& connection) {
        const isc_db_handle handle = *connection.handle();
        // Outside the lock: the folder's scan is the slow part.
        std::vector<ino_t> before = handle == 0 ? tcpSockets() : std::vector<ino_t>{};
        std::lock_guard lock(mutex_);
        if (!started_) {
            std::thread([this] { run(); }).detach();
            started_ = true;
        }
        auto limit = abandoned_ ? kStoppingWaitLimit : kNetworkWaitLimit;
        // The client's own connect timeout, when it applies, comes first
        // and says what it found.
        if (handle == 0 && !abandoned_) limit += kConnectGrace;
        entries_.push_back(Entry{&connection, &connection.client(), handle, Clock::now() + limit,
                                 std::move(before)});
        wake_.notify_all();
        return &entries_.back();
    }

    void remove(Entry* entry) noexcept {
        std::lock_guard lock(mutex_);
        entries_.remove_if([entry](const Entry& e) { return &e == entry; });
    }

    void abandon() noexcept {
        {
            std::lock_guard lock(mutex_);
            abandoned_ = true;
            const auto soon = Clock::now() + kStoppingWaitLimit;
            for (Entry& e : entries_) e.deadline = std::min(e.deadline, soon);
        }
        wake_.notify_all();
    }

    bool abandoned() noexcept {
        std::lock_guard lock(mutex_);
        return abandoned_;
    }

private:
    void run() {
        std::unique_lock lock(mutex_);
        for (;;) {
            if (entries_.empty()) {
                wake_.wait(lock);
                continue;
            }
            const auto next = std::min_element(entries_.begin(), entries_.end(),
                                               [](const Entry& a, const Entry& b) {
                                                   return a.deadline < b.deadline;
                                               })
                                  ->deadline;
            if (Clock::now() < next) {
                wake_.wait_until(lock, next);
                continue;
            }
            const auto now = Clock::now();
            for (Entry& e : entries_)
                if (e.deadline <= now) expire(e, now);
        }
    }

    // Under the lock, so the call cannot end and its connection go while
    // its attachment is being aborted.
    void expire(Entry& e, Clock::time_point now) noexcept {
        if (e.handle == 0) {
            abandonConnect(e.socketsBefore, abandoned_);
            // A name may resolve to several addresses, each tried in turn.
            e.deadline = now + (abandoned_ ? kStoppingWaitLimit : kNetworkWaitLimit);
            return;
        }
        e.connection->markLost();
        if (e.client->fb_cancel_operation) {
            ISC_STATUS_ARRAY status{};
            isc_db_handle handle = e.handle;
            e.client->fb_cancel_operation(status, &handle, fb_cancel_abort);
        }
        // Aborted once is enough: the attachment answers nothing any more.
        e.deadline = Clock::time_point::max();
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::list<Entry> entries_;
    bool started_ = false;
    bool abandoned_ = false;
};

}  // namespace

NetworkWait::NetworkWait(Connection& connection) {
    if (connection.remote()) entry_ = Watchdog::instance().add(connection);
}

NetworkWait::~NetworkWait() {
    if (entry_) Watchdog::instance().remove(static_cast<Watchdog::Entry*>(entry_));
}

void abandonNetworkWaits() noexcept { Watchdog::instance().abandon(); }

bool networkWaitsAbandoned() noexcept { return Watchdog::instance().abandoned(); }

}  // namespace db
