// The picture area: shows the picture of the last Draw stretched over the whole area. The
// picture itself belongs to the window core; the area keeps the screen's copy of it. Before the
// first Draw it shows nothing, so the window's background shows through. To a screen reader it
// is an image (main_window.cpp), named and described by the window.
#pragma once

#include "picture.h"

#include <QImage>
#include <QWidget>

class PictureArea : public QWidget {
    Q_OBJECT

  public:
    using QWidget::QWidget;

    // Shows the picture as it now is, made at the given colour depth in bits per pixel. The
    // picture must stay alive while the area names it; the window core keeps it until the next
    // Draw replaces it.
    void showPicture(const dappleorb::Picture& picture, int depth);

    // The picture last shown, or null before the first Draw.
    const dappleorb::Picture* picture() const { return picture_; }
    // Bits per pixel of that picture (32, 16 or 8); 0 before the first Draw.
    int pictureDepth() const { return depth_; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    const dappleorb::Picture* picture_ = nullptr;
    int depth_ = 0;
    QImage shown_;
};
