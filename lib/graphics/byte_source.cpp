/*
 * Copies a requested range out of bytes held in memory, refusing any range not wholly inside them.
 */
#include "graphics/byte_source.hpp"

#include <cstring>

namespace graphics {

bool MemoryByteSource::read(std::uint64_t offset, std::size_t count, char* into) const {
    // Comparing count with the room left after offset avoids overflowing offset plus count.
    if (offset > bytes_.size() || count > bytes_.size() - offset) return false;
    std::memcpy(into, bytes_.data() + offset, count);
    return true;
}

}  // namespace graphics
