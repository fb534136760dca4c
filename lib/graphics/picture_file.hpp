#pragma once
// Reading a picture file's whole content, with the failure the photo frame
// reports for a file that cannot be opened.

#include <cstdint>
#include <string>

namespace graphics {

// Largest picture file read; anything bigger is refused like a file that
// cannot be opened, before it is read into memory.
inline constexpr std::uint64_t kMaxPictureFileSize = std::uint64_t{256} << 20;

// Opens name (absolute, or relative to the working directory) for reading
// and returns all its bytes. While it reads, it holds a shared advisory lock
// on the file, and it refuses a file on which another process holds a
// write lock: the nearest a POSIX system comes to opening a file while
// denying others the right to write it.
// Throws EFOpenError "Cannot open file \"<absolute name>\". <system message>".
std::string readPictureFile(const std::string& name);

// The message of a failed open, as the frame reports it.
std::string cannotOpenMessage(const std::string& name, int error);

}  // namespace graphics
