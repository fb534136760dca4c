#include "db/network_wait.hpp"

#include "db/client_library.hpp"
#include "db/connection.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <list>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace db {

using Clock = std::chrono::steady_clock;

// The watchdog's record of one wait.
struct NetworkWait::Entry {
    Connection* connection;
    ClientLibrary* client;
    isc_db_handle handle;  // 0 while connecting
    Clock::time_point deadline;
    // While connecting: the thread that connects, and the TCP sockets the
    // process had before it began.
    pid_t thread;
    std::vector<ino_t> socketsBefore;
};

namespace {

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

// A copy of a descriptor: it names the same socket for as long as it is
// open, whatever another thread does with the number meanwhile.
class SocketCopy {
public:
    explicit SocketCopy(int fd) noexcept : fd_(::fcntl(fd, F_DUPFD_CLOEXEC, 0)) {
        struct stat st {};
        socklen_t length = sizeof info_;
        tcp_ = fd_ >= 0 && ::fstat(fd_, &st) == 0 && S_ISSOCK(st.st_mode) &&
               ::getsockopt(fd_, IPPROTO_TCP, TCP_INFO, &info_, &length) == 0;
        inode_ = st.st_ino;
    }
    ~SocketCopy() {
        if (fd_ >= 0) ::close(fd_);
    }
    SocketCopy(const SocketCopy&) = delete;
    SocketCopy& operator=(const SocketCopy&) = delete;

    bool tcp() const noexcept { return tcp_; }
    ino_t inode() const noexcept { return inode_; }
    const tcp_info& info() const noexcept { return info_; }
    // Ends every call waiting on the socket with the client's network error.
    void shutDown() const noexcept { ::shutdown(fd_, SHUT_RDWR); }

private:
    int fd_;
    bool tcp_ = false;
    ino_t inode_ = 0;
    tcp_info info_{};
};

// The system call a thread of this process is blocked in, as the kernel
// shows it: its number and arguments.
struct BlockedCall {
    long number = -1;
    std::array<unsigned long, 6> args{};
    bool operator==(const BlockedCall&) const = default;
};
enum class CallState { blocked, running, unknown };

CallState blockedCall(pid_t thread, BlockedCall& call) noexcept {
    char path[64];
    std::snprintf(path, sizeof path, "/proc/self/task/%d/syscall", static_cast<int>(thread));
    std::FILE* file = std::fopen(path, "re");
    if (!file) return CallState::unknown;
    char line[256] = {};
    const bool read = std::fgets(line, sizeof line, file) != nullptr;
    std::fclose(file);
    if (!read) return CallState::unknown;
    unsigned long args[6] = {};
    long number = -1;
    if (std::sscanf(line, "%ld %lx %lx %lx %lx %lx %lx", &number, &args[0], &args[1], &args[2],
                    &args[3], &args[4], &args[5]) != 7 ||
        number < 0)
        return CallState::running;  // "running", or blocked outside a call
    call.number = number;
    std::copy(std::begin(args), std::end(args), call.args.begin());
    return CallState::blocked;
}

// Reads this process's memory at an address taken from a blocked call, which
// may no longer hold what it did: a bad address fails instead of faulting.
bool readOwn(unsigned long address, void* to, std::size_t size) noexcept {
    iovec local{to, size};
    iovec remote{reinterpret_cast<void*>(address), size};
    return ::process_vm_readv(::getpid(), &local, 1, &remote, 1, 0) == static_cast<ssize_t>(size);
}

void addFdSet(unsigned long address, unsigned long count, std::vector<int>& out) noexcept {
    if (address == 0) return;
    fd_set set;
    FD_ZERO(&set);
    count = std::min<unsigned long>(count, FD_SETSIZE);
    const std::size_t bytes = (count + 8 * sizeof(long) - 1) / (8 * sizeof(long)) * sizeof(long);
    if (bytes == 0 || !readOwn(address, &set, bytes)) return;
    for (unsigned long fd = 0; fd < count; ++fd)
        if (FD_ISSET(static_cast<int>(fd), &set)) out.push_back(static_cast<int>(fd));
}

// The descriptors a blocked call waits on: the client library connects,
// polls, reads and writes on its socket.
std::vector<int> descriptorsOf(const BlockedCall& call) noexcept {
    std::vector<int> out;
    try {
        switch (call.number) {
        case SYS_connect:
        case SYS_read:
        case SYS_write:
        case SYS_recvfrom:
        case SYS_recvmsg:
        case SYS_sendto:
        case SYS_sendmsg: out.push_back(static_cast<int>(call.args[0])); break;
#ifdef SYS_poll
        case SYS_poll:
#endif
        case SYS_ppoll:
        // A poll with a timeout that a signal interrupted goes on as this
        // call, with the poll's own arguments; taken as a poll only when
        // they read as one.
        case SYS_restart_syscall: {
            pollfd polled[16];
            const unsigned long count = call.args[1];
            if (count == 0 || count > std::size(polled) ||
                !readOwn(call.args[0], polled, count * sizeof(pollfd)))
                break;
            constexpr short kPollEvents = POLLIN | POLLPRI | POLLOUT | POLLRDNORM | POLLRDBAND |
                                          POLLWRNORM | POLLWRBAND | POLLRDHUP;
            for (unsigned long i = 0; i < count; ++i) {
                if (polled[i].events & ~kPollEvents) return {};
                out.push_back(polled[i].fd);
            }
            break;
        }
#ifdef SYS_select
        case SYS_select:
#endif
        case SYS_pselect6:
            addFdSet(call.args[1], call.args[0], out);
            addFdSet(call.args[2], call.args[0], out);
            break;
        default: break;
        }
    } catch (...) {}
    return out;
}

// A connect has no attachment to abort yet. The client's connect timeout
// covers a server that takes the connection but does not speak; a TCP
// connect that the network never answers waits for the kernel's SYN
// retries (over two minutes), and a server falling silent later in the
// handshake for as long as TCP keeps the connection. So the socket the
// connecting thread is blocked on is looked at: one still connecting, or
// one that has received nothing for the whole limit, is shut down, which
// ends the connect at once with the client's own network error. Once the
// process is stopping, it goes whatever it received.
//
// Only that thread's socket, and only one made since the connect began:
// other threads connect to the same server and keep idle attachments to
// it. The socket is taken through a copy of its descriptor, checked while
// the thread is still blocked in the same call, so a number closed and
// reused meanwhile is never hit. Returns whether a socket was shut down.
bool abandonConnect(const NetworkWait::Entry& e, bool stopping) noexcept {
    const auto silentMs = static_cast<unsigned>(kNetworkWaitLimit.count());
    const auto ours = [&](const SocketCopy& socket) {
        return socket.tcp() && std::find(e.socketsBefore.begin(), e.socketsBefore.end(),
                                         socket.inode()) == e.socketsBefore.end();
    };
    bool cut = false;
    BlockedCall call;
    switch (blockedCall(e.thread, call)) {
    case CallState::running: return false;
    case CallState::unknown:
        // A kernel that does not show blocked calls: only a socket still
        // connecting can be told apart from another connection's, which
        // has connected.
        forEachTcpSocket([&](int fd, ino_t, const tcp_info& info) {
            if (info.tcpi_state != TCP_SYN_SENT) return;
            SocketCopy socket(fd);
            if (ours(socket) && socket.info().tcpi_state == TCP_SYN_SENT) {
                socket.shutDown();
                cut = true;
            }
        });
        return cut;
    case CallState::blocked: break;
    }
    for (const int fd : descriptorsOf(call)) {
        SocketCopy socket(fd);
        if (!ours(socket)) continue;
        BlockedCall still;
        if (blockedCall(e.thread, still) != CallState::blocked || !(still == call)) return cut;
        const tcp_info& info = socket.info();
        if (info.tcpi_state == TCP_SYN_SENT || stopping || info.tcpi_last_data_recv >= silentMs) {
            socket.shutDown();
            cut = true;
        }
    }
    return cut;
}

class Watchdog {
public:
    using Entry = NetworkWait::Entry;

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
                                 ::gettid(), std::move(before)});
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
            // A name may resolve to several addresses, each tried in turn
            // with a limit of its own; a socket not silent long enough yet,
            // or a thread caught outside a wait on its socket, is looked at
            // again soon.
            const bool cut = abandonConnect(e, abandoned_);
            e.deadline = now + (abandoned_ ? kStoppingWaitLimit
                                : cut      ? kNetworkWaitLimit
                                           : kConnectGrace);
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
    if (entry_) Watchdog::instance().remove(entry_);
}

void abandonNetworkWaits() noexcept { Watchdog::instance().abandon(); }

bool networkWaitsAbandoned() noexcept { return Watchdog::instance().abandoned(); }

}  // namespace db
