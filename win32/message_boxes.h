// The program's message boxes, each modal to the main window.
#pragma once

#include <windows.h>

#include <string>

namespace dappleorb::win32 {

inline constexpr wchar_t kApplicationTitle[] = L"Dappleorb";

// The question before an existing file is replaced: "Confirm", Yes and No, Yes the default.
// Escape and the close box answer No. True for Yes.
bool askToConfirm(HWND owner, const std::wstring& question);

// A plain box under the application's title with one OK button.
void showPlainMessage(HWND owner, const std::wstring& text);

// The report of a failure that no handler caught: its message under the application's title,
// the stop icon, one OK button.
void showFailureMessage(HWND owner, const std::wstring& message);

// A failure's message, UTF-8 as the core gives it, for a box.
std::wstring widenedMessage(const char* utf8);

// Runs a handler; a failure that escapes it is reported, and the program goes on with whatever
// state the handler left.
template <typename Handler> void runReportingFailures(HWND owner, Handler&& handler) noexcept {
    try {
        handler();
    } catch (const std::exception& failure) {
        showFailureMessage(owner, widenedMessage(failure.what()));
    } catch (...) {
        showFailureMessage(owner, L"Unknown failure");
    }
}

} // namespace dappleorb::win32
