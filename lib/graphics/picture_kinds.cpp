/*
 * Maps file-name extensions to picture kinds through a fixed table, and makes an empty graphic of
 * a kind. pictureKindOf cuts the extension with pictureExtension, looks it up with findPictureKind
 * and throws for one no entry claims. The final entry has an empty extension and stands for
 * SystemPicture.
 */
#include "graphics/picture_kinds.hpp"

#include "base/text.hpp"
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

}  // namespace

// The span views the static table, so it stays valid for the whole program.
std::span<const PictureKindEntry> pictureKinds() { return kKinds; }

const PictureKindEntry* findPictureKind(std::string_view extension) {
    for (const auto& entry : kKinds)
        if (base::sameName(entry.extension, extension)) return &entry;
    return nullptr;
}

std::string pictureExtension(std::string_view name) {
    // The last dot, backslash, colon or slash decides. "a/photo.JPG" gives "JPG", while
    // "pics.d/photo" ends at the slash and gives nothing.
    auto last = name.find_last_of(".\\:/");
    if (last == std::string_view::npos || name[last] != '.') return {};
    return std::string(name.substr(last + 1));
}

PictureKind pictureKindOf(std::string_view name) {
    const std::string extension = pictureExtension(name);
    const PictureKindEntry* entry = findPictureKind(extension);
    // The extension appears in the message as written, so a missing one shows as "(.)".
    if (!entry) throw EInvalidGraphic("Unknown picture file extension (." + extension + ")");
    return entry->kind;
}

std::unique_ptr<Graphic> makeGraphic(PictureKind kind) {
    switch (kind) {
    case PictureKind::Metafile: return std::make_unique<MetafileGraphic>();
    case PictureKind::Icon: return std::make_unique<IconGraphic>();
    case PictureKind::Bitmap: return std::make_unique<BitmapGraphic>();
    case PictureKind::Jpeg: return std::make_unique<JpegGraphic>();
    case PictureKind::SystemPicture: return std::make_unique<SystemPicture>();
    }
    // Reached only by a value outside the enumerators.
    return std::make_unique<SystemPicture>();
}

}  // namespace graphics
