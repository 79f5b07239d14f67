// The program's message boxes, each modal to the main window; texts are UTF-8.
#pragma once

#include <windows.h>

#include <string_view>

namespace dappleorb::win32 {

// The question before an existing file is replaced: Yes and No with the question mark, Yes the
// default; Escape answers No. True for Yes.
bool askToConfirm(HWND owner, std::string_view question);

// A plain box under the application's title with one OK button.
void showPlainMessage(HWND owner, std::string_view text);

// The report of a failure that no handler caught: its message under the application's title,
// the stop icon, one OK button.
void showFailureMessage(HWND owner, std::string_view message);

} // namespace dappleorb::win32
