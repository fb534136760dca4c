/*
 * Opens a picture file read-only, checks that it is a regular file and takes a shared lock on it,
 * then serves its bytes either all at once or by offset. The constructor records a FileStamp from
 * fstat and a recent_ flag, which later reads and changedSinceOpened compare against. Every
 * failure, whether at open, lock or read, is thrown as EFOpenError through cannotOpen, so each
 * message names the file as an absolute path followed by the system's text.
 */
#include "graphics/picture_file.hpp"

#include "graphics/graphic.hpp"
#include "graphics/picture_limits.hpp"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace graphics {
namespace {

// FAT keeps modification times to two seconds; finer file systems still
// take them from a clock that moves in ticks.
constexpr std::int64_t kTimestampSlackSeconds = 2;

// When absolute() fails, the name is returned as given. Otherwise "." and ".." are folded away, so
// "/a/./b/../c.bmp" becomes "/a/c.bmp".
std::string absoluteName(const std::string& name) {
    std::error_code ec;
    auto path = std::filesystem::absolute(std::filesystem::path(name), ec);
    if (ec) return name;
    return path.lexically_normal().string();
}

std::string systemMessage(int error) {
    std::string text = std::generic_category().message(error);
    // Trailing blanks and full stops are stripped because cannotOpenMessage puts its own ". "
    // before this text.
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' ||
                             text.back() == '\n' || text.back() == '.'))
        text.pop_back();
    return text;
}

[[noreturn]] void cannotOpen(const std::string& name, int error) {
    throw EFOpenError(cannotOpenMessage(name, error));
}

}  // namespace

std::string cannotOpenMessage(const std::string& name, int error) {
    return "Cannot open file \"" + absoluteName(name) + "\". " + systemMessage(error);
}

PictureFile::PictureFile(const std::string& name) : name_(name) {
    // A name with a NUL in it would silently open a shorter one.
    if (name.find('\0') != std::string::npos) cannotOpen(name, EINVAL);
    // Non-blocking, so a named pipe cannot hold up the panel in open().
    fd_ = ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd_ < 0) cannotOpen(name, errno);
    // A throwing constructor gets no destructor call, so the descriptor is closed here before
    // rethrowing.
    try {
        struct stat info {};
        if (::fstat(fd_, &info) != 0) cannotOpen(name, errno);
        if (S_ISDIR(info.st_mode)) cannotOpen(name, EISDIR);
        // Devices and pipes have no end to read up to.
        if (!S_ISREG(info.st_mode)) cannotOpen(name, EINVAL);

        // Released when the descriptor is closed. Filesystems without locks
        // (ENOLCK, EINVAL) are read without one.
        struct flock lock {};
        lock.l_type = F_RDLCK;
        lock.l_whence = SEEK_SET;
        // A zero l_len covers the whole file. Only a conflicting lock (EAGAIN, EACCES) refuses the
        // open; any other failure goes on unlocked.
        if (::fcntl(fd_, F_OFD_SETLK, &lock) != 0 && (errno == EAGAIN || errno == EACCES))
            cannotOpen(name, errno);

        stamp_.device = info.st_dev;
        stamp_.inode = info.st_ino;
        stamp_.size = static_cast<std::uint64_t>(info.st_size);
        stamp_.modifiedSeconds = info.st_mtim.tv_sec;
        stamp_.modifiedNanoseconds = info.st_mtim.tv_nsec;
        struct timespec now {};
        ::clock_gettime(CLOCK_REALTIME, &now);
        // A time in the future also counts as recent. For example, modified at 100 s and now at
        // 101 s gives 1 < 2, which is recent.
        recent_ = now.tv_sec - info.st_mtim.tv_sec < kTimestampSlackSeconds;
    } catch (...) {
        ::close(fd_);
        throw;
    }
}

// Closing the descriptor also drops the lock.
PictureFile::~PictureFile() { ::close(fd_); }

std::optional<std::string> PictureFile::read(std::uint64_t limit) {
    // Checked before allocating, so an oversized file costs nothing.
    if (stamp_.size > limit) return std::nullopt;
    std::string bytes(static_cast<std::size_t>(stamp_.size), '\0');
    std::size_t used = 0;
    auto readSome = [&](char* into, std::size_t count) {
        for (;;) {
            const ssize_t got = ::read(fd_, into, count);
            if (got >= 0) return static_cast<std::size_t>(got);
            if (errno != EINTR) cannotOpen(name_, errno);
        }
    };
    while (used < bytes.size()) {
        const std::size_t got = readSome(bytes.data() + used, bytes.size() - used);
        // End of file before the stamped size means the file shrank, and the shorter content is
        // returned.
        if (got == 0) break;
        used += got;
    }
    bytes.resize(used);
    if (used < stamp_.size) return bytes;
    // The file grew after fstat: read on, but never past the limit.
    char chunk[65536];
    // Each chunk is checked against the limit. For example, with limit 100 and size 90, growing by
    // 20 gives 110, which returns nothing.
    while (const std::size_t got = readSome(chunk, sizeof chunk)) {
        if (bytes.size() + got > limit) return std::nullopt;
        bytes.append(chunk, got);
    }
    return bytes;
}

// pread leaves the descriptor's offset alone, so this works alongside read(limit). It returns
// false when end of file comes before count bytes.
bool PictureFile::read(std::uint64_t offset, std::size_t count, char* into) const {
    std::size_t used = 0;
    while (used < count) {
        const ssize_t got =
            ::pread(fd_, into + used, count - used, static_cast<off_t>(offset + used));
        if (got == 0) return false;
        if (got < 0) {
            if (errno == EINTR) continue;
            cannotOpen(name_, errno);
        }
        used += static_cast<std::size_t>(got);
    }
    return true;
}

bool PictureFile::changedSinceOpened() const {
    struct stat info {};
    // A failed fstat is taken as changed.
    if (::fstat(fd_, &info) != 0) return true;
    return static_cast<std::uint64_t>(info.st_size) != stamp_.size ||
           info.st_mtim.tv_sec != stamp_.modifiedSeconds ||
           info.st_mtim.tv_nsec != stamp_.modifiedNanoseconds;
}

std::string readPictureFile(const std::string& name) {
    PictureFile file(name);
    auto bytes = file.read(kMaxPictureFileBytes);
    // The size refusal is reported as an open failure with EFBIG's message.
    if (!bytes) cannotOpen(name, EFBIG);
    return std::move(*bytes);
}

}  // namespace graphics
