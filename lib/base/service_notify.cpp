#include "base/service_notify.hpp"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <string>

namespace base {

namespace {

struct ManagerSocket {
    sockaddr_un address{};
    socklen_t length = 0;  // 0: no manager to tell
    bool announced = false;
};

ManagerSocket& managerSocket() {
    static ManagerSocket socket;
    return socket;
}

}  // namespace

void takeServiceManagerSocket() {
    ManagerSocket& target = managerSocket();
    target = {};
    const char* value = std::getenv("NOTIFY_SOCKET");
    if (!value) return;
    const std::string name(value);
    ::unsetenv("NOTIFY_SOCKET");
    // An absolute path or an abstract name; anything else (a relative
    // path, another address family) is not for this program to guess at.
    if (name.size() < 2 || name.size() > sizeof(target.address.sun_path) - 1) return;
    if (name[0] != '/' && name[0] != '@') return;
    target.address.sun_family = AF_UNIX;
    std::memcpy(target.address.sun_path, name.data(), name.size());
    const auto pathOffset = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path));
    if (name[0] == '@') {
        // Abstract names are counted, not terminated.
        target.address.sun_path[0] = '\0';
        target.length = pathOffset + static_cast<socklen_t>(name.size());
    } else {
        target.length = pathOffset + static_cast<socklen_t>(name.size()) + 1;
    }
}

void notifyServiceManager(std::string_view message) noexcept {
    const ManagerSocket& target = managerSocket();
    if (target.length == 0 || message.empty()) return;
    const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return;
    // The kernel adds the sender's credentials the manager checks.
    (void)::sendto(fd, message.data(), message.size(), MSG_NOSIGNAL,
                   reinterpret_cast<const sockaddr*>(&target.address), target.length);
    ::close(fd);
}

void serviceHeartbeat() noexcept {
    ManagerSocket& target = managerSocket();
    if (target.length == 0) return;
    notifyServiceManager(target.announced ? "WATCHDOG=1" : "READY=1");
    target.announced = true;
}

}  // namespace base
