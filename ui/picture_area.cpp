#include "picture_area.h"

#include <QPainter>

void PictureArea::showPicture(const dappleorb::Picture& picture) {
    QImage image(picture.width(), picture.height(), QImage::Format_RGB32);
    if (image.isNull()) {
        // No memory for the screen's copy: the picture itself is kept; the area shows nothing.
        shown_ = QImage();
        update();
        return;
    }
    for (int y = 0; y < picture.height(); ++y) {
        const dappleorb::ColourValue* source = picture.row(y);
        auto* target = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < picture.width(); ++x) {
            const dappleorb::ColourValue colour = source[x];
            target[x] = qRgb(dappleorb::redOf(colour), dappleorb::greenOf(colour),
                             dappleorb::blueOf(colour));
        }
    }
    shown_ = std::move(image);
    update();
}

void PictureArea::paintEvent(QPaintEvent*) {
    if (shown_.isNull()) {
        return;
    }
    // Each axis by its own factor, pixels repeated or dropped as they fall.
    QPainter painter(this);
    painter.drawImage(rect(), shown_);
}
