// Stands in for the service manager in the end-to-end tests: binds a
// datagram socket at PATH and prints every message it receives on a line of
// its own, until it is stopped.
//
//   notify_listener PATH

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: notify_listener PATH\n");
        return 2;
    }
    const std::string path = argv[1];
    sockaddr_un address{};
    if (path.size() >= sizeof(address.sun_path)) {
        std::fprintf(stderr, "notify_listener: path too long\n");
        return 2;
    }
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0 || ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        std::perror("notify_listener");
        return 1;
    }
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
        if (got < 0) {
            if (errno == EINTR) continue;
            std::perror("notify_listener");
            return 1;
        }
        // One message may hold several lines; each datagram prints as one.
        for (ssize_t i = 0; i < got; ++i)
            if (buffer[i] == '\n') buffer[i] = ' ';
        std::fwrite(buffer, 1, static_cast<std::size_t>(got), stdout);
        std::fputc('\n', stdout);
        std::fflush(stdout);
    }
}
