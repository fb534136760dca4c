#pragma once
// Loads a picture file the way the photo frame does: the kind is chosen by
// the name's extension, the file is opened at every load, and the kind
// decodes it. A file that has not changed since the last load, or that
// holds the same bytes again, gets the last load's decoding (or its
// refusal) instead of a new one, which changes nothing that can be seen or
// reported.

#include "graphics/graphic.hpp"

#include <QSize>

#include <cstdint>
#include <memory>
#include <string>

namespace graphics {

class PictureLoader {
public:
    PictureLoader();
    ~PictureLoader();
    PictureLoader(const PictureLoader&) = delete;
    PictureLoader& operator=(const PictureLoader&) = delete;

    // A new graphic holding the file's picture, for drawing into a target
    // of size frame (any size when frame is not valid: then every kind
    // reads the whole file). Throws EInvalidGraphic "Unknown picture file
    // extension (.<ext>)" for an extension no kind claims, EFOpenError when
    // the file cannot be opened, the kind's own failure for content it
    // refuses, and EPictureTooLarge "<name>: <why and what to do>" for a
    // picture refused for its size alone, before it is read. A name
    // without an extension gives the empty system picture without the file
    // being opened. Returns nullptr when the file's size or modification
    // time changed while it was read (another program writing it): there
    // is nothing new to show and nothing to report, and the next load
    // reads it again.
    std::unique_ptr<Graphic> load(const std::string& name, QSize frame = QSize());

    // How many files load has read; an unchanged file is opened but not
    // read. For tests and measurements.
    std::uint64_t filesRead() const { return filesRead_; }

private:
    struct Last;
    std::unique_ptr<Last> last_;
    std::uint64_t filesRead_ = 0;
};

}  // namespace graphics
