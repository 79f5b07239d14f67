#include "win32/message_boxes.h"

#include "win32/text.h"
#include "window/texts.h"

namespace dappleorb::win32 {
namespace {

// The system's Yes/No box has no cancel button, so Escape would leave it open; while the
// question is up, Escape presses No.
HHOOK questionHook = nullptr;

LRESULT CALLBACK escapeAnswersNo(int code, WPARAM wParam, LPARAM lParam) {
    const auto* message = reinterpret_cast<const MSG*>(lParam);
    if (code == MSGF_DIALOGBOX && message->message == WM_KEYDOWN && message->wParam == VK_ESCAPE) {
        const HWND box = GetAncestor(message->hwnd, GA_ROOT);
        PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDNO, BN_CLICKED),
                     reinterpret_cast<LPARAM>(GetDlgItem(box, IDNO)));
        return 1;
    }
    return CallNextHookEx(questionHook, code, wParam, lParam);
}

void showBox(HWND owner, std::string_view text, UINT kind) {
    MessageBoxW(owner, widened(text).c_str(), widened(window::kApplicationTitle).c_str(), kind);
}

} // namespace

bool askToConfirm(HWND owner, std::string_view question) {
    questionHook = SetWindowsHookExW(WH_MSGFILTER, escapeAnswersNo, nullptr, GetCurrentThreadId());
    const int answer =
        MessageBoxW(owner, widened(question).c_str(), widened(window::kConfirmTitle).c_str(),
                    MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON1);
    if (questionHook) {
        UnhookWindowsHookEx(questionHook);
        questionHook = nullptr;
    }
    return answer == IDYES;
}

void showPlainMessage(HWND owner, std::string_view text) {
    showBox(owner, text, MB_OK);
}

void showFailureMessage(HWND owner, std::string_view message) {
    showBox(owner, message, MB_OK | MB_ICONSTOP);
}

} // namespace dappleorb::win32
