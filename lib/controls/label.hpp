#pragma once
// A caption drawn straight over whatever lies behind it: no background of
// its own, no wrapping, no clipping to a box of its own choosing. The label
// is exactly as large as its caption.

#include <QString>
#include <QWidget>

namespace controls {

class Label : public QWidget {
    Q_OBJECT

public:
    explicit Label(QWidget* parent = nullptr);

    const QString& caption() const noexcept { return caption_; }
    // Replaces the caption only when it differs; the area the old caption
    // covered is repainted, so nothing of a longer one stays behind.
    void setCaption(const QString& caption);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void fitToCaption();

    QString caption_;
};

}  // namespace controls
