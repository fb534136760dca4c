#pragma once
// A picture stretched to the control, by plain pixel selection: every
// control pixel takes the nearest picture pixel, no smoothing.

#include <QImage>
#include <QWidget>

namespace controls {

class Image : public QWidget {
    Q_OBJECT

public:
    explicit Image(QWidget* parent = nullptr);

    const QImage& picture() const noexcept { return picture_; }
    void setPicture(QImage picture);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QImage picture_;
    QImage stretched_;  // picture_ at the control's size, made on demand
};

}  // namespace controls
