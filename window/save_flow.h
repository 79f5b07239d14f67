// The Save command's flow: the dialog, the target name (export/file_names.h), the question
// before an existing file is replaced, the writing (export/replacing_file.h, bmp_writer.h) and
// the report of a file that cannot be opened for writing. The front-end implements the dialog
// and the two boxes:
//
//     class MyDialogs : public SaveDialogs { ... };
//     runSaveFlow(dialogs, draw.picture(), draw.pictureDepth());
//
// WindowCore (window_core.h) runs it on the Save button.
#pragma once

#include "render/picture.h"

#include <optional>
#include <string>
#include <string_view>

namespace dappleorb::window {

// Names are UTF-8 with the system's own separators (a backslash or colon on Windows, a slash
// elsewhere); texts are UTF-8.
class SaveDialogs {
  public:
    virtual ~SaveDialogs() = default;
    // Runs the save dialog modally: one file type, kBitmapFilterName listing
    // kBitmapFilterPattern (texts.h); no extension added to a typed name and no question of its
    // own about replacing a file. It offers the name it returned last time, or an empty name
    // before any. The chosen name, or nothing when the user cancelled or no dialog could be
    // shown.
    virtual std::optional<std::string> chooseFileName() = 0;
    // The question under kConfirmTitle with a question mark, kYesButton then kNoButton, Yes the
    // default and No the answer to Escape. True only for Yes; a box closed otherwise is not Yes.
    virtual bool askToConfirm(std::string_view question) = 0;
    // The text under kApplicationTitle, no icon, one kOkButton for Enter and Escape alike.
    virtual void showMessage(std::string_view text) = 0;
};

// The Save command. picture is null before the first Draw; depth is its bits per pixel.
//  1. The dialog; a cancel ends the command.
//  2. The target name: the chosen name with the extension .bmp, or dappleorb.bmp in the current
//     folder when nothing but the extension is left.
//  3. An existing file of that name (a folder does not count) is replaced only after Yes to
//     replaceQuestion(its file part).
//  4. Without a picture nothing is written and nothing shown.
//  5. The picture is written as a bitmap at its depth; a target that cannot be opened for
//     writing or replaced is reported with cannotOpenMessage(the target name) and leaves any
//     existing file as it was. Every other failure (StreamWriteError on a full disk, ...) is
//     thrown to the caller. The file is written as a WatchedReplacingFile (interrupts.h): in
//     a program that handles interrupts, a signal that ends it waits for a copy over the old
//     file and removes an unfinished new one.
void runSaveFlow(SaveDialogs& dialogs, const Picture* picture, int depth);

} // namespace dappleorb::window
