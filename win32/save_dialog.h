// The system's save dialog for the Save command.
#pragma once

#include <windows.h>

#include <optional>
#include <string>

namespace dappleorb::win32 {

class SaveDialog {
  public:
    // Runs the dialog modally over owner: one file type, bitmap files; no extension added to a
    // typed name, no question of its own about replacing a file. It offers the name it returned
    // last time. The chosen name, or nothing when the user cancelled or no dialog could be shown.
    std::optional<std::wstring> choose(HWND owner);

  private:
    std::wstring lastChosen_;
};

} // namespace dappleorb::win32
