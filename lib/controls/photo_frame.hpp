#pragma once
// The photo frame: a white child window that shows one picture, stretched
// over the whole frame (icons at their own size in the top-left corner).
// It draws no border of its own.
//
// A photo is shown without decoding on the thread that paints: a worker
// decodes it into the frame's device pixels, and the frame shows those, so
// a paint only copies them. The next photo can be prepared ahead; when its
// time comes the file is checked to be the one prepared (device, inode,
// size, modification time) and shown at once. A file that is new or
// changed since is decoded on the worker and shown as soon as it is ready;
// until then the frame goes on showing the picture it had.
//
// A picture whose content its kind refuses is reported only when the same
// file (device, inode, size, time) is refused again at its next showing:
// a shop's program rewriting a photo in place leaves it short for a moment,
// and a file caught so is simply read again next time.

#include "controls/photo_worker.hpp"
#include "graphics/graphic.hpp"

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

    // The promotion's photo, chosen by the name's extension, without
    // decoding on this thread. An empty name keeps the picture on show; a
    // name without an extension shows the empty system picture (white).
    // What can be told at once is done at once: an unknown extension
    // (EInvalidGraphic), a file that cannot be opened (EFOpenError) and a
    // picture prepared (or shown) from the file as it still is are shown
    // or thrown here. Otherwise the worker decodes the file and
    // photoPending() is true until whenSettled's handler has run with the
    // outcome: nullptr once shown (or when the file changed while it was
    // read, or its content was refused for the first time: nothing new to
    // show, and the next call reads it again), or the failure; the picture
    // is kept on a failure.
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

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void replacePicture(std::unique_ptr<graphics::Graphic> picture);
    QSize devicePixels() const;
    // Shows what the worker made of a file, or throws its failure when it
    // is to be reported (see refused).
    void showDecoded(const DecodedPhoto& photo);
    // A failure to report, thrown; or nothing, for content refused for the
    // first time as the file now stands.
    void refused(const DecodedPhoto& photo);
    void decoded(DecodedPhoto photo);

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
    // The files whose content was refused once and not reported, as they
    // stood then, the latest first.
    struct Refused {
        std::string name;
        graphics::FileStamp stamp;
    };
    std::vector<Refused> refused_;
    PhotoWorker worker_;  // last: stopped before the rest goes
};

}  // namespace controls
