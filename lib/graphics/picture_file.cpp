#include "graphics/picture_file.hpp"

#include "graphics/graphic.hpp"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace graphics {
namespace {

std::string absoluteName(const std::string& name) {
    std::error_code ec;
    auto path = std::filesystem::absolute(std::filesystem::path(name), ec);
    if (ec) return name;
    return path.lexically_normal().string();
}

std::string systemMessage(int error) {
    std::string text = std::generic_category().message(error);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' ||
                             text.back() == '\n' || text.back() == '.'))
        text.pop_back();
    return text;
}

class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    int get() const { return fd_; }

private:
    int fd_;
};

[[noreturn]] void cannotOpen(const std::string& name, int error) {
    throw EFOpenError(cannotOpenMessage(name, error));
}

}  // namespace

std::string cannotOpenMessage(const std::string& name, int error) {
    return "Cannot open file \"" + absoluteName(name) + "\". " + systemMessage(error);
}

std::string readPictureFile(const std::string& name) {
    // A name with a NUL in it would silently open a shorter one.
    if (name.find('\0') != std::string::npos) cannotOpen(name, EINVAL);
    // Non-blocking, so a named pipe cannot hold up the panel in open().
    const FileDescriptor file(::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (file.get() < 0) cannotOpen(name, errno);

    struct stat info {};
    if (::fstat(file.get(), &info) != 0) cannotOpen(name, errno);
    if (S_ISDIR(info.st_mode)) cannotOpen(name, EISDIR);
    // Devices and pipes have no end to read up to.
    if (!S_ISREG(info.st_mode)) cannotOpen(name, EINVAL);
    if (static_cast<std::uint64_t>(info.st_size) > kMaxPictureFileSize) cannotOpen(name, EFBIG);

    // Released when the descriptor is closed. Filesystems without locks
    // (ENOLCK, EINVAL) are read without one.
    struct flock lock {};
    lock.l_type = F_RDLCK;
    lock.l_whence = SEEK_SET;
    if (::fcntl(file.get(), F_OFD_SETLK, &lock) != 0 && (errno == EAGAIN || errno == EACCES))
        cannotOpen(name, errno);

    // The size is only a hint: the file may change while it is read.
    std::string bytes(static_cast<std::size_t>(info.st_size), '\0');
    std::size_t used = 0;
    while (used < bytes.size()) {
        const ssize_t got = ::read(file.get(), bytes.data() + used, bytes.size() - used);
        if (got < 0) {
            if (errno == EINTR) continue;
            cannotOpen(name, errno);
        }
        if (got == 0) break;
        used += static_cast<std::size_t>(got);
    }
    bytes.resize(used);
    if (used == static_cast<std::size_t>(info.st_size)) {
        char chunk[65536];
        for (;;) {
            const ssize_t got = ::read(file.get(), chunk, sizeof chunk);
            if (got < 0) {
                if (errno == EINTR) continue;
                cannotOpen(name, errno);
            }
            if (got == 0) break;
            if (bytes.size() + static_cast<std::size_t>(got) > kMaxPictureFileSize) cannotOpen(name, EFBIG);
            bytes.append(chunk, static_cast<std::size_t>(got));
        }
    }
    return bytes;
}

}  // namespace graphics
