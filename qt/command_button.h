// A push button of the window's column. As on the desktop the window is made for, Enter (the
// main key or the keypad's) clicks the focused button, as Space does; the window has no default
// button, so Enter does nothing elsewhere.
#pragma once

#include <QPushButton>

class CommandButton : public QPushButton {
    Q_OBJECT

  public:
    using QPushButton::QPushButton;

  protected:
    void keyPressEvent(QKeyEvent* event) override;
};
