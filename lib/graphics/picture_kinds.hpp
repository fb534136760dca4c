#pragma once
// The registry of picture kinds: which kind of graphic a file is read as,
// chosen by the file name's extension alone (never by the content).

#include "graphics/graphic.hpp"

#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace graphics {

enum class PictureKind { Metafile, Icon, Bitmap, Jpeg, SystemPicture };

struct PictureKindEntry {
    std::string_view extension;  // lower case, without the full stop
    std::string_view description;
    PictureKind kind;
};

// Every entry; the extensions are all different.
std::span<const PictureKindEntry> pictureKinds();

// The entry for an extension in any case, or nullptr.
const PictureKindEntry* findPictureKind(std::string_view extension);

// What follows the name's last full stop, provided no folder separator
// ("\\", "/") or drive colon comes after it; otherwise empty. Blanks and
// case are kept as written.
std::string pictureExtension(std::string_view name);

// The kind a file of that name is read as. Throws EInvalidGraphic
// "Unknown picture file extension (.<ext>)" for an extension no kind claims.
PictureKind pictureKindOf(std::string_view name);

// A new, empty graphic of the kind.
std::unique_ptr<Graphic> makeGraphic(PictureKind kind);

}  // namespace graphics
