#include "graphics/graphic.hpp"

#include "graphics/picture_limits.hpp"

#include <string>

namespace graphics {

std::uint64_t Graphic::maxFileBytes() const { return kMaxPictureFileBytes; }

void Graphic::loadForFrame(const ByteSource& file, const QSize&) {
    if (file.size() > maxFileBytes()) refuseTooLarge(file.size());
    std::string bytes(static_cast<std::size_t>(file.size()), '\0');
    // A file that shrank meanwhile is taken as empty: the loader then
    // finds it changed and reads it again at the next load.
    if (!file.read(0, bytes.size(), bytes.data())) bytes.clear();
    loadFromBytes(bytes);
}

}  // namespace graphics
