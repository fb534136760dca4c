#pragma once
// Loads a picture file the way the photo frame does: the kind is chosen by
// the name's extension, the file is opened and read at every load, and the
// kind decodes it. Decoded pixels of identical bytes are reused across
// loads, which changes nothing that can be seen or reported.

#include "graphics/graphic.hpp"

#include <memory>
#include <string>

namespace graphics {

class PictureLoader {
public:
    PictureLoader();
    ~PictureLoader();
    PictureLoader(const PictureLoader&) = delete;
    PictureLoader& operator=(const PictureLoader&) = delete;

    // A new graphic holding the file's picture. Throws EInvalidGraphic
    // "Unknown picture file extension (.<ext>)" for an extension no kind
    // claims, EFOpenError when the file cannot be opened, and the kind's
    // own failure for content it refuses. A name without an extension gives
    // the empty system picture without the file being opened.
    std::unique_ptr<Graphic> load(const std::string& name);

private:
    struct Reuse;
    std::unique_ptr<Reuse> reuse_;
};

}  // namespace graphics
