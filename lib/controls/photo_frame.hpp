#pragma once
// The photo frame: a white child window that shows one picture, stretched
// over the whole frame (icons at their own size in the top-left corner).
// It draws no border of its own.
//
// A photo is shown without decoding on the thread that paints: a worker
// decodes it into the frame's device pixels, and the frame keeps those, so
// a paint only copies them. The next photo can be prepared ahead; when its
// time comes the file is checked to be the one prepared (device, inode,
// size, modification time) and shown at once. A file that is new or
// changed since is decoded on the worker and shown as soon as it is ready;
// until then the frame goes on showing the picture it had.

#include "controls/photo_worker.hpp"
#include "graphics/graphic.hpp"
#include "graphics/picture_loader.hpp"

#include <QImage>
#include <QWidget>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace controls {

class PhotoFrame : public QWidget {
    Q_OBJECT

public:
    explicit PhotoFrame(QWidget* parent = nullptr);
    ~PhotoFrame() override;

    // Shows a JPEG image given as its bytes, e.g. the placeholder shown
    // until the first photo loads. Throws EJPEG for bytes whose header the
    // decoder refuses; the picture is then kept.
    void setJpegBytes(std::string_view bytes);

    // Replaces the picture with the file's, chosen by the name's extension
    // and decoded on this thread for the frame's present size, and
    // repaints. Throws the loader's failures; the picture is then kept, and
    // so it is when the file changed while it was read (the next load reads
    // it again).
    void loadFromFile(const std::string& name);

    // The promotion's photo: an empty name (a row without a photo) keeps
    // the picture on show; any other name is loaded with loadFromFile.
    void loadPhoto(const std::string& name);

    // The promotion's photo without decoding on this thread. An empty name
    // keeps the picture on show. What can be told at once is done at once:
    // an unknown extension, a file that cannot be opened and a picture
    // prepared (or shown) from the file as it still is are shown or thrown
    // here, as loadPhoto would. Otherwise the worker decodes the file and
    // photoPending() is true until whenSettled's handler has run with the
    // outcome: nullptr once shown (or when the file changed while it was
    // read: nothing new to show, and the next call reads it again), or the
    // failure loadPhoto would have thrown; the picture is kept on a failure.
    void showPhoto(const std::string& name);
    bool photoPending() const noexcept { return pending_.has_value(); }
    // Runs handler once the pending photo is settled, on this thread; each
    // handler given runs once. A later showPhoto of another file settles
    // the photo pending before it with nullptr: it will not be shown. No
    // handler is kept while none is pending.
    void whenSettled(std::function<void(std::exception_ptr)> handler);

    // Has the worker decode the file for a later showPhoto. Anything wrong
    // with it is left for that call to find.
    void preparePhoto(const std::string& name);
    bool photoPreparing() const noexcept { return preparing_ != 0; }

    // The picture loaded on this thread (setJpegBytes, loadFromFile);
    // nullptr before any was set and while a worker's photo is shown.
    const graphics::Graphic* picture() const { return picture_.get(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void replacePicture(std::unique_ptr<graphics::Graphic> picture);
    QSize devicePixels() const;
    // The decoding kept for name when it still matches the file.
    const DecodedPhoto* keptFor(const std::string& name, const graphics::FileStamp& stamp) const;
    // Keeps a decoding, first in line; the oldest beyond kKept goes.
    const DecodedPhoto& keep(DecodedPhoto photo);
    void showDecoded(const DecodedPhoto& photo);
    void decoded(DecodedPhoto photo);

    graphics::PictureLoader loader_;
    std::unique_ptr<graphics::Graphic> picture_;
    QImage photo_;  // the worker's pixels on show, when not null

    struct Pending {
        std::uint64_t job = 0;
        std::string name;
        std::vector<std::function<void(std::exception_ptr)>> settled;
    };
    void settle(std::exception_ptr failure);
    std::optional<Pending> pending_;
    std::uint64_t preparing_ = 0;  // the job preparing ahead, 0 for none
    std::string preparingName_;
    // The last decodings, the latest first: the photo on show, the one
    // prepared, and one more, so that photos taking turns, as a short
    // promotion list's do, are decoded once, not at every turn. At most
    // kKept frames of pixels.
    static constexpr std::size_t kKept = 3;
    std::vector<DecodedPhoto> kept_;
    PhotoWorker worker_;  // last: stopped before the rest goes
};

}  // namespace controls
