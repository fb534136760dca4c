#include "controls/photo_frame.hpp"

#include "base/failure_report.hpp"
#include "graphics/jpeg_graphic.hpp"

#include <QPainter>

namespace controls {

PhotoFrame::PhotoFrame(QWidget* parent) : QWidget(parent) {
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

void PhotoFrame::loadFromFile(const std::string& name) {
    // Decoded for the frame's device pixels, so a photo of any size costs
    // the frame's memory and is drawn without scaling.
    const QSize pixels = (QSizeF(size()) * devicePixelRatioF()).toSize();
    // Nothing, when the file was being written while it was read: the
    // picture on show stays until the next load reads it again.
    if (auto picture = loader_.load(name, pixels)) replacePicture(std::move(picture));
}

void PhotoFrame::loadPhoto(const std::string& name) {
    if (!name.empty()) loadFromFile(name);
}

void PhotoFrame::replacePicture(std::unique_ptr<graphics::Graphic> picture) {
    picture_ = std::move(picture);
    update();
}

void PhotoFrame::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRect frame = rect();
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
