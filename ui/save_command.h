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

class Picture;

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

// The Save button's work through the dialog and boxes over parent (window::runSaveFlow).
// picture is null until the first Draw; depth is the picture's bits per pixel (32, 24, 16, 8, 4
// or 1). Failures other than a file that cannot be opened for writing or replaced, such as
// StreamWriteError on a full disk, are thrown to the caller.
void runSaveCommand(QWidget* parent, QFileDialog& saveDialog, const Picture* picture, int depth);

} // namespace dappleorb
