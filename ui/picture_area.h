// The picture area: shows the picture of the last Draw stretched over the whole area. The
// picture itself belongs to the window core; the area keeps only the screen's copy of it. Before
// the first Draw it shows nothing, so the window's background shows through. To a screen reader
// it is an image (main_window.cpp), named and described by the window.
#pragma once

#include "picture.h"

#include <QImage>
#include <QWidget>

class PictureArea : public QWidget {
    Q_OBJECT

  public:
    using QWidget::QWidget;

    // Shows the picture as it now is, copied for the screen.
    void showPicture(const dappleorb::Picture& picture);

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QImage shown_;
};
