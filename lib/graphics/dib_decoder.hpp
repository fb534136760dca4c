#pragma once
// Decoder of device-independent bitmaps, the pixel format shared by bitmap
// files and the entries of icon files. Every read is checked against the
// bytes at hand; no size, count or offset from a header is trusted.

#include <QImage>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace graphics::detail {

// Little-endian reads over a byte range, each preceded by has().
class ByteView {
public:
    ByteView() = default;
    explicit ByteView(std::string_view bytes) : d_(bytes) {}

    std::size_t size() const { return d_.size(); }
    bool has(std::uint64_t offset, std::uint64_t count) const {
        return offset <= d_.size() && count <= d_.size() - offset;
    }
    std::uint8_t u8(std::size_t off) const { return static_cast<std::uint8_t>(d_[off]); }
    std::uint16_t u16(std::size_t off) const {
        return static_cast<std::uint16_t>(u8(off) | (u8(off + 1) << 8));
    }
    std::uint32_t u32(std::size_t off) const {
        return static_cast<std::uint32_t>(u16(off)) | (static_cast<std::uint32_t>(u16(off + 2)) << 16);
    }
    std::int32_t i32(std::size_t off) const { return static_cast<std::int32_t>(u32(off)); }
    // The bytes from offset on, at most count of them.
    ByteView sub(std::size_t offset, std::size_t count = std::string_view::npos) const {
        if (offset > d_.size()) return {};
        return ByteView(d_.substr(offset, count));
    }
    std::string_view bytes() const { return d_; }

private:
    std::string_view d_;
};

struct Dib {
    QImage image;                     // Format_RGB32, opaque
    std::vector<std::uint8_t> alpha;  // 32-bit pixels' fourth byte, row by row; else empty
    std::vector<std::uint8_t> mask;   // icons: 1 where the AND mask is set; else empty
};

enum class DibRole {
    File,  // a bitmap file's bitmap: the height is the picture's
    Icon,  // an icon entry: the height counts the AND mask too, which follows the pixels
};

// Decodes the bitmap whose information header starts dib. bitsOffset is
// where the pixel bits start inside dib; without it they follow the colour
// table. Returns nothing for content that is not a bitmap this reader
// understands, or larger than the picture bound; nothing is allocated for
// those.
std::optional<Dib> decodeDib(ByteView dib, std::optional<std::size_t> bitsOffset, DibRole role);

}  // namespace graphics::detail
