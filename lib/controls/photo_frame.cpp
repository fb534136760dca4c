#include "controls/photo_frame.hpp"

#include "base/failure_report.hpp"
#include "graphics/bitmap_graphic.hpp"
#include "graphics/jpeg_graphic.hpp"
#include "graphics/picture_file.hpp"
#include "graphics/picture_kinds.hpp"

#include <QMetaObject>
#include <QPainter>

#include <algorithm>

namespace controls {

PhotoFrame::PhotoFrame(QWidget* parent)
    : QWidget(parent), worker_([this](DecodedPhoto photo) {
          // Back to the frame's thread; dropped if the frame is gone by then.
          QMetaObject::invokeMethod(
              this, [this, photo = std::move(photo)]() mutable { decoded(std::move(photo)); },
              Qt::QueuedConnection);
      }) {
    // Every paint covers the whole frame, white where the picture does not.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::NoFocus);
}

PhotoFrame::~PhotoFrame() = default;

void PhotoFrame::setJpegBytes(std::string_view bytes) {
    auto jpeg = std::make_unique<graphics::JpegGraphic>();
    jpeg->loadFromBytes(bytes);
    replacePicture(std::move(jpeg));
}

QSize PhotoFrame::devicePixels() const { return (QSizeF(size()) * devicePixelRatioF()).toSize(); }

void PhotoFrame::replacePicture(std::unique_ptr<graphics::Graphic> picture) {
    picture_ = std::move(picture);
    photo_ = QImage();
    update();
}

void PhotoFrame::refused(const DecodedPhoto& photo) {
    // A file that could not be opened or read is reported at once.
    if (!photo.stamped) std::rethrow_exception(photo.failure);
    try {
        std::rethrow_exception(photo.failure);
    } catch (const graphics::EFOpenError&) {
        throw;
    } catch (...) {}
    const auto same = std::find_if(refused_.begin(), refused_.end(),
                                   [&](const Refused& r) { return r.name == photo.name; });
    if (same != refused_.end() && same->stamp == photo.stamp) std::rethrow_exception(photo.failure);
    if (same != refused_.end()) refused_.erase(same);
    refused_.insert(refused_.begin(), {photo.name, photo.stamp});
    // A promotion's photos, with room to spare.
    constexpr std::size_t kRemembered = 64;
    if (refused_.size() > kRemembered) refused_.resize(kRemembered);
}

void PhotoFrame::showDecoded(const DecodedPhoto& photo) {
    if (photo.failure) {
        refused(photo);
        return;
    }
    std::erase_if(refused_, [&](const Refused& r) { return r.name == photo.name; });
    picture_.reset();
    photo_ = photo.image;
    update();
}

void PhotoFrame::showPhoto(const std::string& name) {
    if (name.empty()) return;
    const graphics::PictureKind kind = graphics::pictureKindOf(name);
    // Being decoded already: its outcome will be this call's too.
    if (pending_ && pending_->name == name) return;
    settle(nullptr);
    if (kind == graphics::PictureKind::SystemPicture) {
        replacePicture(graphics::makeGraphic(kind));
        return;
    }
    // Opened here, so that a file that cannot be opened fails at once,
    // every time.
    const graphics::PictureFile file(name);
    if (const auto kept = worker_.kept(name, file, devicePixels())) {
        showDecoded(*kept);
        return;
    }
    // The photo being prepared ahead is this one: its job will do.
    const std::uint64_t job = preparing_ != 0 && preparingName_ == name
                                  ? preparing_
                                  : worker_.decode(name, devicePixels());
    pending_ = Pending{job, name, {}};
}

void PhotoFrame::whenSettled(std::function<void(std::exception_ptr)> handler) {
    if (pending_) pending_->settled.push_back(std::move(handler));
}

void PhotoFrame::settle(std::exception_ptr failure) {
    if (!pending_) return;
    const Pending pending = std::move(*pending_);
    pending_.reset();
    for (const auto& handler : pending.settled) handler(failure);
}

void PhotoFrame::preparePhoto(const std::string& name) {
    if (name.empty()) return;
    try {
        if (graphics::pictureKindOf(name) == graphics::PictureKind::SystemPicture) return;
        if (worker_.kept(name, graphics::PictureFile(name), devicePixels())) return;
    } catch (const base::Exception&) {
        return;  // for showPhoto to report
    }
    if (preparing_ != 0 && preparingName_ == name) return;
    preparingName_ = name;
    preparing_ = worker_.decode(name, devicePixels());
}

void PhotoFrame::decoded(DecodedPhoto photo) {
    if (photo.job == preparing_) preparing_ = 0;
    if (!pending_ || pending_->job != photo.job) return;
    std::exception_ptr failure;
    if (!photo.changedWhileRead) {
        try {
            showDecoded(photo);
        } catch (...) {
            failure = std::current_exception();
        }
    }
    settle(failure);
}

void PhotoFrame::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRect frame = rect();
    if (!photo_.isNull()) {
        // The worker drew it at the frame's device pixels: a plain copy.
        if (photo_.size() == devicePixels())
            painter.drawImage(frame, photo_);
        else
            graphics::drawStretched(painter, frame, photo_);
        return;
    }
    if (!picture_ || !picture_->coversOpaquely(frame)) painter.fillRect(frame, Qt::white);
    if (!picture_) return;
    try {
        picture_->draw(painter, frame);
    } catch (...) {
        // A picture that fails only once decoded leaves the frame white;
        // the failure is shown once control is back in the event loop.
        painter.fillRect(frame, Qt::white);
        base::reportFailureLater(std::current_exception());
    }
}

}  // namespace controls
