#include "graphics/picture_loader.hpp"

#include "graphics/bitmap_graphic.hpp"
#include "graphics/icon_graphic.hpp"
#include "graphics/jpeg_graphic.hpp"
#include "graphics/picture_file.hpp"
#include "graphics/picture_kinds.hpp"

namespace graphics {

struct PictureLoader::Reuse {
    std::shared_ptr<BitmapGraphic::Reuse> bitmap = std::make_shared<BitmapGraphic::Reuse>();
    std::shared_ptr<IconGraphic::Reuse> icon = std::make_shared<IconGraphic::Reuse>();
    std::shared_ptr<JpegGraphic::Reuse> jpeg = std::make_shared<JpegGraphic::Reuse>();
};

PictureLoader::PictureLoader() : reuse_(std::make_unique<Reuse>()) {}
PictureLoader::~PictureLoader() = default;

std::unique_ptr<Graphic> PictureLoader::load(const std::string& name) {
    const std::string extension = pictureExtension(name);
    const PictureKindEntry* entry = findPictureKind(extension);
    if (!entry) throw EInvalidGraphic("Unknown picture file extension (." + extension + ")");

    std::unique_ptr<Graphic> graphic;
    switch (entry->kind) {
    case PictureKind::SystemPicture: return makeGraphic(PictureKind::SystemPicture);
    case PictureKind::Bitmap: graphic = std::make_unique<BitmapGraphic>(reuse_->bitmap); break;
    case PictureKind::Icon: graphic = std::make_unique<IconGraphic>(reuse_->icon); break;
    case PictureKind::Jpeg: graphic = std::make_unique<JpegGraphic>(reuse_->jpeg); break;
    case PictureKind::Metafile: graphic = makeGraphic(PictureKind::Metafile); break;
    }
    const std::string bytes = readPictureFile(name);
    graphic->loadFromBytes(bytes);
    return graphic;
}

}  // namespace graphics
