// The Save command: the save dialog, the target name, the question before an existing file is
// replaced, and the writing of the picture as a bitmap file.
#pragma once

class QFileDialog;
class QWidget;

namespace dappleorb {

class Picture;

// Sets up the window's save dialog: one filter, shown as "Файлы Bitmap", listing only *.bmp;
// no extension added to a typed name and no question of its own about replacing a file (the
// command asks once it has fixed the name); Qt's own dialog on every platform; modal.
void configureSaveDialog(QFileDialog& SaveDialog1);

// The Save button's work. picture is null until the first Draw; depth is the picture's bits per
// pixel (32, 24, 16, 8, 4 or 1). The dialog offers the name it returned last time. A file that
// cannot be opened for writing is reported here in a message box; every other failure, such as
// StreamWriteError on a full disk, is thrown to the caller, and a failure never costs an existing
// file its old contents.
void runSaveCommand(QWidget* parent, QFileDialog& SaveDialog1, const Picture* picture, int depth);

} // namespace dappleorb
