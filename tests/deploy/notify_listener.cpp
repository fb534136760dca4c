// Stands in for the service manager in the end-to-end tests: binds a
// datagram socket at PATH and prints every message it receives on a line of
// its own, until it is stopped. With SENDERS, it also appends "PID MESSAGE"
// lines there, the sender's process id as the kernel tells it, which the
// service manager checks against NotifyAccess=.
//
//   notify_listener PATH [SENDERS]

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

int main(int argc, char** argv) {
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: notify_listener PATH [SENDERS]\n");
        return 2;
    }
    const std::string path = argv[1];
    sockaddr_un address{};
    if (path.size() >= sizeof(address.sun_path)) {
        std::fprintf(stderr, "notify_listener: path too long\n");
        return 2;
    }
    std::FILE* senders = nullptr;
    if (argc == 3) {
        senders = std::fopen(argv[2], "a");
        if (!senders) {
            std::perror("notify_listener");
            return 1;
        }
    }
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    const int on = 1;
    if (fd < 0 || ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::setsockopt(fd, SOL_SOCKET, SO_PASSCRED, &on, sizeof on) != 0) {
        std::perror("notify_listener");
        return 1;
    }
    char buffer[4096];
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(ucred))];
    for (;;) {
        iovec part{buffer, sizeof buffer};
        msghdr message{};
        message.msg_iov = &part;
        message.msg_iovlen = 1;
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        const ssize_t got = ::recvmsg(fd, &message, 0);
        if (got < 0) {
            if (errno == EINTR) continue;
            std::perror("notify_listener");
            return 1;
        }
        long sender = 0;
        for (cmsghdr* c = CMSG_FIRSTHDR(&message); c; c = CMSG_NXTHDR(&message, c)) {
            if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_CREDENTIALS) {
                ucred credentials{};
                std::memcpy(&credentials, CMSG_DATA(c), sizeof credentials);
                sender = credentials.pid;
            }
        }
        // One message may hold several lines; each datagram prints as one.
        for (ssize_t i = 0; i < got; ++i)
            if (buffer[i] == '\n') buffer[i] = ' ';
        const auto length = static_cast<std::size_t>(got);
        std::fwrite(buffer, 1, length, stdout);
        std::fputc('\n', stdout);
        std::fflush(stdout);
        if (senders) {
            std::fprintf(senders, "%ld ", sender);
            std::fwrite(buffer, 1, length, senders);
            std::fputc('\n', senders);
            std::fflush(senders);
        }
    }
}
