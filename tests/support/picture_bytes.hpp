#pragma once
// Windows picture files assembled field by field, so a test states exactly
// the header it feeds the decoder.

#include <QColor>

#include <cstdint>
#include <string>
#include <vector>

namespace painel_test {

// Little-endian words, as the Windows picture formats store them.
void put16(std::string& s, std::uint16_t v);
void put32(std::string& s, std::uint32_t v);

// A bitmap file with a 40-byte information header.
struct BmpLayout {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::uint16_t bpp = 8;
    std::uint32_t compression = 0;
    std::vector<QRgb> palette;
    std::uint32_t colorsUsed = 0;
    std::vector<std::uint32_t> masks;  // written after the header
    std::string bits;
};
std::string buildBmp(const BmpLayout& layout);

}  // namespace painel_test
