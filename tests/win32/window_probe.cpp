// A Windows program that reads another program's windows, run beside the window program under
// Wine by window_test.py. It takes one command per line on its standard input and answers each
// with one line of JSON on its standard output:
//
//   main            the main window, its column and every control, the focus
//   windows         every visible top-level window with its controls (boxes and dialogs)
//   resize W H      sets the main window's outer size the way a program would, then as main
//   icon HWND       which of the system's message-box icons the icon control HWND shows
//   accessible      what a screen reader reads of the main window and each of its controls
//
// Nothing is changed in the program except by resize.
#include <windows.h>

#include <commctrl.h>
#include <oleacc.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string quoted(const std::wstring& text) {
    std::string out = "\"";
    for (const wchar_t c : text) {
        if (c == L'"' || c == L'\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c >= 0x20 && c < 0x7F) {
            out += static_cast<char>(c);
        } else {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(c));
            out += escaped;
        }
    }
    return out + "\"";
}

// Asked of the window itself: GetWindowText gives only the caption the system keeps, which for
// another program's edit field is empty. A program busy in a handler answers once it is done.
std::wstring textOf(HWND window) {
    wchar_t text[1024] = L"";
    DWORD_PTR copied = 0;
    if (!SendMessageTimeoutW(window, WM_GETTEXT, 1024, reinterpret_cast<LPARAM>(text), SMTO_NORMAL,
                             20000, &copied)) {
        GetWindowTextW(window, text, 1024);
    }
    return text;
}

std::wstring classOf(HWND window) {
    wchar_t name[256] = L"";
    GetClassNameW(window, name, 256);
    return name;
}

std::string rectangle(const RECT& r) {
    std::ostringstream out;
    out << "[" << r.left << "," << r.top << "," << r.right << "," << r.bottom << "]";
    return out.str();
}

std::string handleText(HWND window) {
    return std::to_string(reinterpret_cast<std::uintptr_t>(window));
}

// One window and, recursively, its children in their order (the tab order).
std::string describe(HWND window) {
    std::ostringstream out;
    RECT screen;
    GetWindowRect(window, &screen);
    RECT inParent = screen;
    if (const HWND parent = GetParent(window);
        parent && (GetWindowLongW(window, GWL_STYLE) & WS_CHILD)) {
        MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&inParent), 2);
    }
    RECT client;
    GetClientRect(window, &client);
    const std::wstring className = classOf(window);
    out << "{\"hwnd\":" << handleText(window) << ",\"id\":" << GetDlgCtrlID(window)
        << ",\"class\":" << quoted(className) << ",\"text\":" << quoted(textOf(window))
        << ",\"style\":" << static_cast<unsigned long>(GetWindowLongW(window, GWL_STYLE))
        << ",\"exstyle\":" << static_cast<unsigned long>(GetWindowLongW(window, GWL_EXSTYLE))
        << ",\"visible\":" << (IsWindowVisible(window) ? "true" : "false")
        << ",\"screen\":" << rectangle(screen) << ",\"rect\":" << rectangle(inParent)
        << ",\"client\":[" << client.right << "," << client.bottom << "]";
    if (_wcsicmp(className.c_str(), L"ScrollBar") == 0) {
        SCROLLINFO info{};
        info.cbSize = sizeof info;
        info.fMask = SIF_ALL;
        SendMessageW(window, SBM_GETSCROLLINFO, 0, reinterpret_cast<LPARAM>(&info));
        out << ",\"scroll\":[" << info.nMin << "," << info.nMax << "," << info.nPos << "]";
        SCROLLBARINFO parts{};
        parts.cbSize = sizeof parts;
        if (GetScrollBarInfo(window, OBJID_CLIENT, &parts)) {
            // The thumb's ends and the arrows' width, in pixels from the bar's left edge.
            out << ",\"thumb\":[" << parts.xyThumbTop << "," << parts.xyThumbBottom << ","
                << parts.dxyLineButton << "]";
        }
    }
    if (_wcsicmp(className.c_str(), PROGRESS_CLASSW) == 0) {
        out << ",\"progress\":[" << SendMessageW(window, PBM_GETRANGE, TRUE, 0) << ","
            << SendMessageW(window, PBM_GETRANGE, FALSE, 0) << ","
            << SendMessageW(window, PBM_GETPOS, 0, 0) << "]";
    }
    out << ",\"children\":[";
    bool first = true;
    for (HWND child = GetWindow(window, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        out << (first ? "" : ",") << describe(child);
        first = false;
    }
    out << "]}";
    return out.str();
}

HWND mainWindow() {
    return FindWindowW(L"DappleorbMainWindow", nullptr);
}

std::string describeMain() {
    const HWND window = mainWindow();
    if (!window) {
        return "{\"found\":false}";
    }
    GUITHREADINFO thread{};
    thread.cbSize = sizeof thread;
    GetGUIThreadInfo(GetWindowThreadProcessId(window, nullptr), &thread);
    std::ostringstream out;
    out << "{\"found\":true,\"focus\":" << (thread.hwndFocus ? GetDlgCtrlID(thread.hwndFocus) : -1)
        << ",\"focusClass\":" << quoted(thread.hwndFocus ? classOf(thread.hwndFocus) : L"")
        << ",\"active\":" << handleText(thread.hwndActive)
        << ",\"foreground\":" << handleText(GetForegroundWindow())
        << ",\"iconic\":" << (IsIconic(window) ? "true" : "false")
        << ",\"zoomed\":" << (IsZoomed(window) ? "true" : "false") << ",\"screenSize\":["
        << GetSystemMetrics(SM_CXSCREEN) << "," << GetSystemMetrics(SM_CYSCREEN) << "]"
        << ",\"window\":" << describe(window) << "}";
    return out.str();
}

BOOL CALLBACK collectVisible(HWND window, LPARAM list) {
    if (IsWindowVisible(window)) {
        reinterpret_cast<std::vector<HWND>*>(list)->push_back(window);
    }
    return TRUE;
}

std::string describeTopLevel() {
    std::vector<HWND> windows;
    EnumWindows(collectVisible, reinterpret_cast<LPARAM>(&windows));
    std::ostringstream out;
    out << "[";
    for (std::size_t i = 0; i < windows.size(); ++i) {
        out << (i ? "," : "") << describe(windows[i]);
    }
    out << "]";
    return out.str();
}

// The icon control's pixels against each system icon drawn on the control's own background:
// the name of the icon whose every pixel matches, or "none".
std::string identifyIcon(HWND control) {
    RECT r;
    GetWindowRect(control, &r);
    const int width = GetSystemMetrics(SM_CXICON);
    const int height = GetSystemMetrics(SM_CYICON);
    const HDC screen = GetDC(nullptr);
    const HDC shown = CreateCompatibleDC(screen);
    const HBITMAP shownBitmap = CreateCompatibleBitmap(screen, width, height);
    SelectObject(shown, shownBitmap);
    BitBlt(shown, 0, 0, width, height, screen, r.left, r.top, SRCCOPY);
    const COLORREF background = GetPixel(shown, 0, 0);
    const HDC drawn = CreateCompatibleDC(screen);
    const HBITMAP drawnBitmap = CreateCompatibleBitmap(screen, width, height);
    SelectObject(drawn, drawnBitmap);
    const struct {
        const char* name;
        LPCWSTR icon;
    } candidates[] = {{"stop", IDI_HAND},
                      {"question", IDI_QUESTION},
                      {"exclamation", IDI_EXCLAMATION},
                      {"information", IDI_ASTERISK}};
    std::string found = "none";
    for (const auto& candidate : candidates) {
        const HBRUSH brush = CreateSolidBrush(background);
        RECT all{0, 0, width, height};
        FillRect(drawn, &all, brush);
        DeleteObject(brush);
        DrawIconEx(drawn, 0, 0, LoadIconW(nullptr, candidate.icon), width, height, 0, nullptr,
                   DI_NORMAL);
        bool same = true;
        for (int y = 0; y < height && same; ++y) {
            for (int x = 0; x < width && same; ++x) {
                same = GetPixel(drawn, x, y) == GetPixel(shown, x, y);
            }
        }
        if (same) {
            found = candidate.name;
            break;
        }
    }
    DeleteDC(drawn);
    DeleteObject(drawnBitmap);
    DeleteDC(shown);
    DeleteObject(shownBitmap);
    ReleaseDC(nullptr, screen);
    return "{\"icon\":\"" + found + "\"}";
}

std::string bstrText(BSTR text) {
    const std::string quotedText = quoted(text ? std::wstring(text, SysStringLen(text)) : L"");
    SysFreeString(text);
    return quotedText;
}

// The object the system gives a screen reader for the window (OBJID_CLIENT for a control, or
// OBJID_WINDOW for the frame of a top-level window): its name, role, description and value, as
// JSON, the role as the ROLE_SYSTEM_ number; null for a question it does not answer.
std::string describeAccessible(HWND window, LONG object) {
    IAccessible* accessible = nullptr;
    const HRESULT found =
        AccessibleObjectFromWindow(window, static_cast<DWORD>(object), __uuidof(IAccessible),
                                   reinterpret_cast<void**>(&accessible));
    std::ostringstream out;
    out << "{\"hwnd\":" << handleText(window) << ",\"id\":" << GetDlgCtrlID(window)
        << ",\"class\":" << quoted(classOf(window));
    if (FAILED(found) || !accessible) {
        out << ",\"error\":" << static_cast<unsigned long>(found) << "}";
        return out.str();
    }
    VARIANT self{};
    self.vt = VT_I4;
    self.lVal = CHILDID_SELF;
    const struct {
        const char* key;
        HRESULT (STDMETHODCALLTYPE IAccessible::*get)(VARIANT, BSTR*);
    } texts[] = {{"name", &IAccessible::get_accName},
                 {"description", &IAccessible::get_accDescription},
                 {"value", &IAccessible::get_accValue}};
    for (const auto& text : texts) {
        BSTR answer = nullptr;
        out << ",\"" << text.key << "\":";
        if ((accessible->*text.get)(self, &answer) == S_OK) {
            out << bstrText(answer);
        } else {
            SysFreeString(answer);
            out << "null";
        }
    }
    VARIANT role{};
    out << ",\"role\":";
    if (accessible->get_accRole(self, &role) == S_OK && role.vt == VT_I4) {
        out << role.lVal;
    } else {
        out << "null";
    }
    VariantClear(&role);
    accessible->Release();
    out << "}";
    return out.str();
}

// The main window's frame, then its client area and every control within, in their order.
std::string describeAccessibleMain() {
    const HWND window = mainWindow();
    if (!window) {
        return "{\"found\":false}";
    }
    std::ostringstream out;
    out << "{\"found\":true,\"frame\":" << describeAccessible(window, OBJID_WINDOW)
        << ",\"controls\":[";
    std::vector<HWND> controls{window};
    for (std::size_t i = 0; i < controls.size(); ++i) {
        for (HWND child = GetWindow(controls[i], GW_CHILD); child;
             child = GetWindow(child, GW_HWNDNEXT)) {
            controls.push_back(child);
        }
    }
    for (std::size_t i = 0; i < controls.size(); ++i) {
        out << (i ? "," : "") << describeAccessible(controls[i], OBJID_CLIENT);
    }
    out << "]}";
    return out.str();
}

} // namespace

int main() {
    // The objects of another program come through COM.
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    char line[256];
    while (std::fgets(line, sizeof line, stdin)) {
        std::istringstream command(line);
        std::string verb;
        command >> verb;
        std::string answer;
        if (verb == "main") {
            answer = describeMain();
        } else if (verb == "windows") {
            answer = describeTopLevel();
        } else if (verb == "resize") {
            int width = 0;
            int height = 0;
            command >> width >> height;
            SetWindowPos(mainWindow(), nullptr, 0, 0, width, height,
                         SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
            answer = describeMain();
        } else if (verb == "icon") {
            unsigned long long handle = 0;
            command >> handle;
            answer = identifyIcon(reinterpret_cast<HWND>(static_cast<std::uintptr_t>(handle)));
        } else if (verb == "accessible") {
            answer = describeAccessibleMain();
        } else if (verb == "quit") {
            break;
        } else {
            answer = "{\"error\":\"unknown command\"}";
        }
        std::fputs(answer.c_str(), stdout);
        std::fputc('\n', stdout);
        std::fflush(stdout);
    }
    return 0;
}
