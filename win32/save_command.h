// The Save command: the system's save dialog, the target name, the question before an existing
// file is replaced, and the picture written as a bitmap file.
#pragma once

#include <windows.h>

#include <string>

namespace dappleorb {
class Picture;
}

namespace dappleorb::win32 {

class SaveCommand {
  public:
    // The Save button's work. picture is null until the first Draw; depth is its bits per pixel.
    // A target that cannot be opened for writing is reported here; every other failure, such as
    // StreamWriteError on a full disk, is thrown to the caller.
    void run(HWND owner, const Picture* picture, int depth);

  private:
    // What the dialog returned last, offered again by the next run; a cancelled run's name is not.
    std::wstring lastChosen_;
};

} // namespace dappleorb::win32
