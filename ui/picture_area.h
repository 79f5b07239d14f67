// The picture area: holds the picture of the last Draw with the colour depth it was made at,
// and shows it stretched over the whole area. Before the first Draw it holds nothing and paints
// nothing, so the window's background shows through.
#pragma once

#include "picture.h"

#include <QImage>
#include <QWidget>

#include <optional>

class PictureArea : public QWidget {
    Q_OBJECT

  public:
    using QWidget::QWidget;

    // Replaces the picture by a white one of width x height pixels, made at the given colour
    // depth in bits per pixel, for the caller to paint into. The area goes on showing the old
    // picture until showPicture() is called.
    dappleorb::Picture& newPicture(int width, int height, int depth);
    // Shows the picture as it now is.
    void showPicture();

    // The picture, or null before the first Draw.
    const dappleorb::Picture* picture() const { return picture_ ? &*picture_ : nullptr; }
    // Bits per pixel of the picture (32, 16 or 8); 0 before the first Draw.
    int pictureDepth() const { return depth_; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    std::optional<dappleorb::Picture> picture_;
    int depth_ = 0;
    QImage shown_;
};
