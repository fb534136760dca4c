#pragma once
// Opening and reading a picture file, with the failure the photo frame
// reports for a file that cannot be opened.

#include "graphics/byte_source.hpp"

#include <cstdint>
#include <optional>
#include <string>

namespace graphics {

// What tells a file's content apart without reading it: the device, inode,
// size and modification time of the open file.
struct FileStamp {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::uint64_t size = 0;
    std::int64_t modifiedSeconds = 0;
    std::int64_t modifiedNanoseconds = 0;
    bool operator==(const FileStamp&) const = default;
};

// A picture file open for reading. Opening it takes a shared advisory lock
// and refuses a file on which another process holds a write lock: the
// nearest a POSIX system comes to opening a file while denying others the
// right to write it. The lock goes with the object.
class PictureFile final : public ByteSource {
public:
    // Opens name (absolute, or relative to the working directory). Throws
    // EFOpenError "Cannot open file \"<absolute name>\". <system message>".
    explicit PictureFile(const std::string& name);
    ~PictureFile() override;
    PictureFile(const PictureFile&) = delete;
    PictureFile& operator=(const PictureFile&) = delete;

    // Taken with fstat after opening.
    const FileStamp& stamp() const { return stamp_; }

    // Whether the file changed so shortly before it was opened that a
    // further change could still leave the same stamp: file systems keep
    // times to a clock tick, some to a second or two.
    bool changedTooRecentlyToTrust() const { return recent_; }

    // The whole content, or nothing when it is more than limit bytes; a
    // file whose size is already larger is not read at all. The size is
    // only a hint otherwise, since the file may change while it is read.
    // Throws EFOpenError when a read fails.
    std::optional<std::string> read(std::uint64_t limit);

    // Random access, for decoders that read only what they need: size is
    // the stamp's. A read the file no longer holds fails; a failed system
    // call throws EFOpenError as read(limit) does.
    std::uint64_t size() const override { return stamp_.size; }
    bool read(std::uint64_t offset, std::size_t count, char* into) const override;

    // Whether the file's size or modification time differ now from the
    // stamp: another program wrote it while it was being read.
    bool changedSinceOpened() const;

private:
    std::string name_;
    int fd_ = -1;
    FileStamp stamp_;
    bool recent_ = false;
};

// The whole content of a picture file of at most kMaxPictureFileBytes, as
// PictureFile opens it; a larger one fails with EFOpenError (EFBIG).
std::string readPictureFile(const std::string& name);

// The message of a failed open, as the frame reports it.
std::string cannotOpenMessage(const std::string& name, int error);

}  // namespace graphics
