#include "message_boxes.h"

#include "text.h"

namespace dappleorb::win32 {
namespace {

// The system's Yes/No box has no cancel button, so Escape and the close box would leave it
// open; while the question is up, both are taken as No.
HHOOK questionHook = nullptr;

LRESULT CALLBACK escapeAnswersNo(int code, WPARAM wParam, LPARAM lParam) {
    auto* message = reinterpret_cast<MSG*>(lParam);
    if (code == MSGF_DIALOGBOX && message->message == WM_KEYDOWN && message->wParam == VK_ESCAPE) {
        HWND box = GetAncestor(message->hwnd, GA_ROOT);
        PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDNO, BN_CLICKED),
                     reinterpret_cast<LPARAM>(GetDlgItem(box, IDNO)));
        return 1;
    }
    return CallNextHookEx(questionHook, code, wParam, lParam);
}

} // namespace

bool askToConfirm(HWND owner, const std::wstring& question) {
    questionHook = SetWindowsHookExW(WH_MSGFILTER, escapeAnswersNo, nullptr, GetCurrentThreadId());
    const int answer = MessageBoxW(owner, question.c_str(), L"Confirm",
                                   MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON1);
    if (questionHook) {
        UnhookWindowsHookEx(questionHook);
        questionHook = nullptr;
    }
    return answer == IDYES;
}

void showPlainMessage(HWND owner, const std::wstring& text) {
    MessageBoxW(owner, text.c_str(), kApplicationTitle, MB_OK);
}

void showFailureMessage(HWND owner, const std::wstring& message) {
    MessageBoxW(owner, message.c_str(), kApplicationTitle, MB_OK | MB_ICONSTOP);
}

std::wstring widenedMessage(const char* utf8) {
    return widened(utf8 ? utf8 : "");
}

} // namespace dappleorb::win32
