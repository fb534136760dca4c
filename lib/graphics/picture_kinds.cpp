#include "graphics/picture_kinds.hpp"

#include "graphics/bitmap_graphic.hpp"
#include "graphics/icon_graphic.hpp"
#include "graphics/jpeg_graphic.hpp"
#include "graphics/metafile.hpp"
#include "graphics/system_picture.hpp"

#include <array>

namespace graphics {
namespace {

constexpr std::array<PictureKindEntry, 7> kKinds{{
    {"wmf", "Metafiles", PictureKind::Metafile},
    {"emf", "Enhanced Metafiles", PictureKind::Metafile},
    {"ico", "Icons", PictureKind::Icon},
    {"bmp", "Bitmaps", PictureKind::Bitmap},
    {"jpeg", "JPEG Image File", PictureKind::Jpeg},
    {"jpg", "JPEG Image File", PictureKind::Jpeg},
    {"", "", PictureKind::SystemPicture},
}};

char asciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

std::span<const PictureKindEntry> pictureKinds() { return kKinds; }

const PictureKindEntry* findPictureKind(std::string_view extension) {
    for (const auto& entry : kKinds) {
        if (entry.extension.size() != extension.size()) continue;
        bool same = true;
        for (std::size_t i = 0; same && i < extension.size(); ++i)
            same = asciiLower(extension[i]) == entry.extension[i];
        if (same) return &entry;
    }
    return nullptr;
}

std::string pictureExtension(std::string_view name) {
    auto last = name.find_last_of(".\\:/");
    if (last == std::string_view::npos || name[last] != '.') return {};
    return std::string(name.substr(last + 1));
}

std::unique_ptr<Graphic> makeGraphic(PictureKind kind) {
    switch (kind) {
    case PictureKind::Metafile: return std::make_unique<MetafileGraphic>();
    case PictureKind::Icon: return std::make_unique<IconGraphic>();
    case PictureKind::Bitmap: return std::make_unique<BitmapGraphic>();
    case PictureKind::Jpeg: return std::make_unique<JpegGraphic>();
    case PictureKind::SystemPicture: return std::make_unique<SystemPicture>();
    }
    return std::make_unique<SystemPicture>();
}

}  // namespace graphics
