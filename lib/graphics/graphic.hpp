#pragma once
// A picture of one kind (bitmap, icon, metafile, JPEG, or the empty system
// picture) as the photo frame holds it. Each kind takes a file's whole
// content, refuses what it cannot read with its own failure, and knows how
// it draws into a target rectangle.

#include "base/exception.hpp"
#include "graphics/byte_source.hpp"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

class QPainter;
class QRect;
class QSize;

namespace graphics {

// Content a picture kind refuses, and a name whose extension no kind claims.
BASE_DECLARE_EXCEPTION(EInvalidGraphic, base::Exception);
// A picture file that cannot be opened.
BASE_DECLARE_EXCEPTION(EFOpenError, base::Exception);
// A JPEG stream the decoder rejects; the message carries libjpeg's number.
BASE_DECLARE_EXCEPTION(EJPEG, base::Exception);
// A picture not shown for its size alone. A kind's message says why and
// what to do; the loader puts the file's name before it.
BASE_DECLARE_EXCEPTION(EPictureTooLarge, base::Exception);

class Graphic {
public:
    virtual ~Graphic() = default;

    // Takes the file's whole content. Throws on content this kind refuses;
    // the graphic is then to be discarded.
    virtual void loadFromBytes(std::string_view bytes) = 0;

    // Whether loadForFrame reads only what a frame needs, so that the
    // loader need not read the whole file first. A kind that says so is
    // given the open file (loadForFrame) instead of its bytes.
    virtual bool loadsForFrame() const { return false; }

    // Loads straight from the file for drawing into a target of size
    // frame. By default it reads the whole content (refused as
    // refuseTooLarge says when larger than maxFileBytes) and takes it as
    // loadFromBytes does; a kind that samples the file overrides it.
    virtual void loadForFrame(const ByteSource& file, const QSize& frame);

    // Draws into target the way the photo frame does (stretched to fill it
    // exactly for bitmaps and JPEG, one pixel inside for metafiles, unscaled
    // at the top-left for icons). May throw for content that only fails
    // once decoded.
    virtual void draw(QPainter& painter, const QRect& target) = 0;

    // The largest file whose whole content loadFromBytes takes.
    virtual std::uint64_t maxFileBytes() const;

    // Throws what this kind throws for a file of fileBytes, more than
    // maxFileBytes: more than any picture within its bound could need.
    [[noreturn]] virtual void refuseTooLarge(std::uint64_t fileBytes) const = 0;

    virtual int width() const = 0;
    virtual int height() const = 0;
    virtual bool isEmpty() const { return width() == 0 || height() == 0; }

    // True when drawing into target paints every pixel of it opaquely, so
    // the frame need not clear it to white first.
    virtual bool coversOpaquely(const QRect& target) const {
        (void)target;
        return false;
    }
};

// The text of a refusal for size: "a <what> of <n> megapixels is too large
// to show; save it at most <limit> megapixels<rest>".
std::string tooLargeText(std::string_view what, std::uint64_t pixels, std::uint64_t limit,
                         std::string_view rest = {});

}  // namespace graphics
