// The scroll bar of one setting. It behaves as the desktop's own horizontal scroll bar does,
// where Qt's differs: Up and Left move it one line towards the minimum, Down and Right one line
// towards the maximum, Page Up and Page Down one page towards the minimum and the maximum, Home
// and End to the ends; and its thumb has one fixed, square size, however the range and the page
// step compare, so that a trough is left to click on either side of it but at the very ends.
// Its thumb is drawn as a raised block unlike the arrow buttons, in the selection colour while the
// bar has the focus. Everything else (the look, the mouse, the wheel) is the application style's
// and Qt's.
#pragma once

#include <QScrollBar>

class SettingBar : public QScrollBar {
    Q_OBJECT

  public:
    explicit SettingBar(QWidget* parent = nullptr);

  protected:
    void keyPressEvent(QKeyEvent* event) override;
};
