// The program's three message boxes: the question before a file is replaced, the plain report of
// a file that cannot be written, and the stop box of a failure. Each is modal over its parent and
// returns once it is answered. Their texts are shown exactly as given, never read as markup, so
// that a file name such as "x<b>y.bmp" is named as it is; their titles and buttons are the window
// core's (window/texts.h), exactly, as long as no application display name is set (Qt would
// append it).
#pragma once

#include "window/failure_report.h"

#include <string_view>

class QString;
class QWidget;

namespace dappleorb {

// Asks the question under the title "Confirm" with a question mark and the buttons "&Yes" then
// "&No", in that order on every desktop; Enter answers Yes, Escape No. True only for Yes.
bool askToConfirm(QWidget* parent, const QString& question);

// The text under the application's title, no icon, one "OK" button for Enter and Escape alike.
void showPlainMessage(QWidget* parent, const QString& text);

// The failure's message under the application's title, with the stop icon and one OK button.
void showFailureMessage(QWidget* parent, const QString& message);

// The failure box over parent (null for a failure before there is a window), for the window
// core's report.
class FailureBoxOnQt final : public window::FailureBox {
  public:
    explicit FailureBoxOnQt(QWidget* parent) : parent_(parent) {}
    void showFailure(std::string_view message) override;

  private:
    QWidget* parent_;
};

} // namespace dappleorb
