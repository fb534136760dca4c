#pragma once
// The photo frame: a white child window that shows one picture, stretched
// over the whole frame (icons at their own size in the top-left corner).
// It draws no border of its own.

#include "graphics/graphic.hpp"
#include "graphics/picture_loader.hpp"

#include <QWidget>

#include <memory>
#include <string>
#include <string_view>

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
    // and decoded for the frame's present size, and repaints. Throws the
    // loader's failures; the picture is then kept, and so it is when the
    // file changed while it was read (the next load reads it again).
    void loadFromFile(const std::string& name);

    // The promotion's photo: an empty name (a row without a photo) keeps
    // the picture on show; any other name is loaded with loadFromFile.
    void loadPhoto(const std::string& name);

    // The picture on show; nullptr before any was set.
    const graphics::Graphic* picture() const { return picture_.get(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void replacePicture(std::unique_ptr<graphics::Graphic> picture);

    graphics::PictureLoader loader_;
    std::unique_ptr<graphics::Graphic> picture_;
};

}  // namespace controls
