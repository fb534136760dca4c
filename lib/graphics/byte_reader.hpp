#pragma once
// Little-endian reads over the bytes of a picture file, or of one part of
// it. Every read is checked: one outside the bytes yields 0, so a reader
// that forgot a size check gets garbage but never reads past them. Callers
// still check with has() first and refuse, or skip, what is short.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace graphics::detail {

class ByteReader {
public:
    ByteReader() = default;
    explicit ByteReader(std::string_view bytes) : d_(bytes) {}

    std::size_t size() const { return d_.size(); }
    bool has(std::uint64_t offset, std::uint64_t count) const {
        return offset <= d_.size() && count <= d_.size() - offset;
    }

    std::uint8_t u8(std::uint64_t off) const {
        return has(off, 1) ? static_cast<std::uint8_t>(d_[static_cast<std::size_t>(off)]) : 0;
    }
    std::uint16_t u16(std::uint64_t off) const {
        return has(off, 2) ? static_cast<std::uint16_t>(u8(off) | (u8(off + 1) << 8)) : 0;
    }
    std::int16_t i16(std::uint64_t off) const { return static_cast<std::int16_t>(u16(off)); }
    std::uint32_t u32(std::uint64_t off) const {
        if (!has(off, 4)) return 0;
        return static_cast<std::uint32_t>(u16(off)) |
               (static_cast<std::uint32_t>(u16(off + 2)) << 16);
    }
    std::int32_t i32(std::uint64_t off) const { return static_cast<std::int32_t>(u32(off)); }
    float f32(std::uint64_t off) const {
        const std::uint32_t bits = u32(off);
        float f;
        std::memcpy(&f, &bits, sizeof f);
        return f;
    }

    // The bytes [off, off + count), or an empty view when they are not all
    // there.
    std::string_view slice(std::uint64_t off, std::uint64_t count) const {
        if (!has(off, count)) return {};
        return d_.substr(static_cast<std::size_t>(off), static_cast<std::size_t>(count));
    }
    // The bytes from off on, at most count of them; none when off is past
    // the end.
    ByteReader sub(std::uint64_t off, std::uint64_t count = std::string_view::npos) const {
        if (off > d_.size()) return {};
        return ByteReader(
            d_.substr(static_cast<std::size_t>(off), static_cast<std::size_t>(count)));
    }
    std::string_view bytes() const { return d_; }

private:
    std::string_view d_;
};

}  // namespace graphics::detail
