/*
 * Binds a nonblocking Unix datagram socket under the given name and drains it on request. A
 * leading '@' becomes the NUL byte of an abstract address. takeNotifySocket edits NOTIFY_SOCKET,
 * then has the base layer read it.
 */
#include "support/fake_service_manager.hpp"

#include "base/service_notify.hpp"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>

namespace painel_test {

FakeServiceManager::FakeServiceManager(const std::string& name) {
    fd_ = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, name.data(), name.size());
    // The length counts only the name's bytes, with no terminating NUL, which is how an abstract
    // name is given its exact extent.
    socklen_t length = offsetof(sockaddr_un, sun_path) + name.size();
    if (name[0] == '@') address.sun_path[0] = '\0';
    // True only if the socket was created and the bind succeeded.
    bound_ = fd_ >= 0 && ::bind(fd_, reinterpret_cast<sockaddr*>(&address), length) == 0;
}

FakeServiceManager::~FakeServiceManager() {
    if (fd_ >= 0) ::close(fd_);
}

std::vector<std::string> FakeServiceManager::received() {
    std::vector<std::string> messages;
    char buffer[512];
    // The socket is nonblocking, so recv fails once the queue is empty, which ends the loop. Each
    // datagram becomes one string.
    for (ssize_t got; (got = ::recv(fd_, buffer, sizeof buffer, 0)) >= 0;)
        messages.emplace_back(buffer, static_cast<std::size_t>(got));
    return messages;
}

void takeNotifySocket(const std::optional<std::string>& value) {
    if (value)
        ::setenv("NOTIFY_SOCKET", value->c_str(), 1);
    else
        ::unsetenv("NOTIFY_SOCKET");
    base::takeServiceManagerSocket();
}

}  // namespace painel_test
