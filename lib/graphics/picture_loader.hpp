#pragma once
// Loads a picture file the way the photo frame does: the kind is chosen by
// the name's extension, the file is opened once for the load, and the kind
// decodes what was read from it. Nothing is kept from one load to the next:
// whoever shows the pictures keeps their decodings (controls::PhotoWorker).

#include "graphics/graphic.hpp"
#include "graphics/picture_kinds.hpp"

#include <QByteArray>
#include <QSize>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace graphics {

class PictureFile;

// One load of a file already open, in two steps, so that a caller keeping
// decodings can tell the content apart (digest) before paying for one.
class PictureLoad {
public:
    // Reads file, opened under name, as kind takes it, for drawing into a
    // target of size frame (any size when frame is not valid: then every
    // kind takes the whole content; a kind that samples the file for a
    // frame is not read yet). Throws EPictureTooLarge "<name>: <why and
    // what to do>" for a file larger than its kind takes, without reading
    // it, and EFOpenError when a read fails.
    PictureLoad(PictureFile& file, std::string name, PictureKind kind, QSize frame);
    ~PictureLoad();
    PictureLoad(const PictureLoad&) = delete;
    PictureLoad& operator=(const PictureLoad&) = delete;

    // SHA-256 of the content, read through once more for a kind that
    // samples the file; empty when it could not all be read.
    QByteArray digest() const;
    // The content's size in bytes.
    std::uint64_t size() const;

    // The file's picture. Throws the kind's failure for content it refuses
    // and EPictureTooLarge, named as above, for a picture refused for its
    // size alone. Returns nullptr when the file's size or modification
    // time changed while it was read (another program writing it): there
    // is nothing to show or to report, and the next load reads it again.
    std::unique_ptr<Graphic> decode();

    // Whether the file's content was read (by the constructor or by
    // decode); a picture refused from its header alone is not.
    bool readFile() const { return read_; }

private:
    PictureFile& file_;
    std::string name_;
    QSize frame_;
    std::unique_ptr<Graphic> graphic_;
    std::optional<std::string> bytes_;  // none for a kind sampling the file
    bool read_ = false;
};

class PictureLoader {
public:
    // A new graphic holding the file's picture, for drawing into a target
    // of size frame, opening the file for this load. Throws
    // EInvalidGraphic "Unknown picture file extension (.<ext>)" for an
    // extension no kind claims, EFOpenError when the file cannot be
    // opened, and what PictureLoad throws. A name without an extension
    // gives the empty system picture without the file being opened.
    // Returns nullptr as PictureLoad::decode does.
    std::unique_ptr<Graphic> load(const std::string& name, QSize frame = QSize());

    // How many files load has read. For tests and measurements.
    std::uint64_t filesRead() const { return filesRead_; }

private:
    std::uint64_t filesRead_ = 0;
};

}  // namespace graphics
