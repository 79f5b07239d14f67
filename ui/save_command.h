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
void configureSaveDialog(QFileDialog& saveDialog);

// Qt's file dialog reads its folder history, last folder and view from the user's settings when
// it is made and writes them back when it is destroyed, and offers no switch against either. The
// program keeps nothing between runs: where those settings are files (not the registry of
// Windows or the preferences of macOS), they are looked for below the null device, where none
// can be read or made. Called once, before the first dialog is made.
void keepNoFileDialogState();

// The Save button's work. picture is null until the first Draw; depth is the picture's bits per
// pixel (32, 24, 16, 8, 4 or 1). The dialog offers the name it returned last time, never what a
// cancelled run held. A file that cannot be opened for writing or replaced is reported here in a
// message box; every other failure, such as StreamWriteError on a full disk, is thrown to the
// caller. An existing file loses its old contents only to a failure while the new ones are copied
// over it in place (see ReplacingFile).
void runSaveCommand(QWidget* parent, QFileDialog& saveDialog, const Picture* picture, int depth);

} // namespace dappleorb
