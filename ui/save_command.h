// The Save command on Qt: the save dialog and the two message boxes that the window core's Save
// flow (window/save_flow.h) asks for, and the flow run through them.
#pragma once

#include "save_flow.h"

#include <optional>
#include <string>
#include <string_view>

class QFileDialog;
class QWidget;

namespace dappleorb {

// Sets up the window's save dialog: one filter, shown as "Файлы Bitmap", listing only *.bmp;
// no extension added to a typed name and no question of its own about replacing a file (the
// command asks once it has fixed the name); Qt's own dialog on every platform; modal.
void configureSaveDialog(QFileDialog& saveDialog);

// The dialog and boxes of the Save flow, modal over parent.
class SaveDialogsOnQt final : public window::SaveDialogs {
  public:
    SaveDialogsOnQt(QWidget* parent, QFileDialog& saveDialog)
        : parent_(parent), saveDialog_(saveDialog) {}

    // The dialog offers the name it returned last time, never what a cancelled run held. The
    // name comes with the system's own separators.
    std::optional<std::string> chooseFileName() override;
    bool askToConfirm(std::string_view question) override;
    void showMessage(std::string_view text) override;

  private:
    QWidget* parent_;
    QFileDialog& saveDialog_;
};

} // namespace dappleorb
