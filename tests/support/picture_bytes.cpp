/*
 * Builds bitmap files as bytes: a 14-byte file header, a 40-byte information header, any masks and
 * palette, then the pixel bits, all little-endian.
 */
#include "support/picture_bytes.hpp"

namespace painel_test {

void put16(std::string& s, std::uint16_t v) {
    s += static_cast<char>(v & 0xFF);
    s += static_cast<char>(v >> 8);
}

void put32(std::string& s, std::uint32_t v) {
    put16(s, static_cast<std::uint16_t>(v & 0xFFFF));
    put16(s, static_cast<std::uint16_t>(v >> 16));
}

std::string buildBmp(const BmpLayout& layout) {
    std::string info;
    put32(info, 40);
    put32(info, static_cast<std::uint32_t>(layout.width));
    put32(info, static_cast<std::uint32_t>(layout.height));
    put16(info, 1);
    put16(info, layout.bpp);
    put32(info, layout.compression);
    put32(info, static_cast<std::uint32_t>(layout.bits.size()));
    put32(info, 2835);
    put32(info, 2835);
    put32(info, layout.colorsUsed);
    put32(info, 0);
    for (auto m : layout.masks) put32(info, m);
    for (QRgb c : layout.palette) {
        info += static_cast<char>(qBlue(c));
        info += static_cast<char>(qGreen(c));
        info += static_cast<char>(qRed(c));
        info += '\0';
    }
    std::string file = "BM";
    // Size and bits offset both count the 14-byte file header: two palette entries and 16 bytes of
    // bits give offset 62 and size 78.
    put32(file, static_cast<std::uint32_t>(14 + info.size() + layout.bits.size()));
    put32(file, 0);
    put32(file, static_cast<std::uint32_t>(14 + info.size()));
    return file + info + layout.bits;
}

}  // namespace painel_test
