#pragma once
// Random access to a picture's bytes that are not all in memory: a bitmap
// of many megapixels is read only where the frame samples it, straight
// from its file.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace graphics {

class ByteSource {
public:
    virtual ~ByteSource() = default;
    virtual std::uint64_t size() const = 0;
    // Reads count bytes at offset into into; false when they are not all
    // there (a file that shrank meanwhile, a failed read).
    virtual bool read(std::uint64_t offset, std::size_t count, char* into) const = 0;
};

// Bytes already in memory.
class MemoryByteSource final : public ByteSource {
public:
    explicit MemoryByteSource(std::string_view bytes) : bytes_(bytes) {}
    std::uint64_t size() const override { return bytes_.size(); }
    bool read(std::uint64_t offset, std::size_t count, char* into) const override;

private:
    std::string_view bytes_;
};

}  // namespace graphics
