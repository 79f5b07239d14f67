// What a screen reader is told of a control beyond what the system's own object for it says:
// its name, its description and its role, given through the control's answer to WM_GETOBJECT.
//
//     case WM_GETOBJECT:
//         if (const std::optional<LRESULT> answer = answerAccessibleObject(
//                 control, wParam, lParam, {L"Рисунок", L"Пусто", ROLE_SYSTEM_GRAPHIC})) {
//             return *answer;
//         }
//         break; // to the control's own procedure
//
// Everything else (the value, the state, the place, the children) is the system's own object's.
#pragma once

#include <windows.h>

#include <optional>
#include <string>

namespace dappleorb::win32 {

struct AccessibleAnnotation {
    std::wstring name;
    std::wstring description; // empty: the system's own
    long role = 0;            // ROLE_SYSTEM_...; 0: the system's own
};

// The answer to WM_GETOBJECT for the control's client object: the system's standard object for
// the control, with the annotation in place of its own name, description and role. Nothing for
// other objects, or when no object can be made: the caller then passes the message on.
std::optional<LRESULT> answerAccessibleObject(HWND control, WPARAM wParam, LPARAM lParam,
                                              const AccessibleAnnotation& annotation);

// Tells listening screen readers that the control's description has changed, so that they ask
// for its object again.
void announceDescriptionChange(HWND control);

} // namespace dappleorb::win32
