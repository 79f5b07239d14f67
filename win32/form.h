// The window's form, read from its resource templates. The templates are the system's extended
// dialog templates, but their coordinates are pixels at 96 pixels per inch: the controls are made
// at exactly the places and sizes the templates give, scaled by the screen's pixels per inch
// alone, whatever the font, which no dialog-unit layout promises.
#pragma once

#include "screen_scale.h"

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

namespace dappleorb::win32 {

struct FormControl {
    int id = 0;
    std::wstring className;
    std::wstring text;
    DWORD style = 0;
    DWORD extendedStyle = 0;
    RECT bounds{}; // in the parent's client coordinates
};

struct Form {
    std::wstring title;
    DWORD style = 0;
    RECT bounds{};
    std::wstring fontName;
    int fontPoints = 0;
    std::vector<FormControl> controls; // in the template's order, which is the tab order
};

// The template of the given identifier in this program's resources. Throws std::runtime_error
// when it is missing or malformed.
Form loadForm(int templateId);

// Makes the form's controls as children of parent, in the template's order, each with
// WS_CHILD | WS_VISIBLE added, the given font, and its bounds taken to the screen by scale.
// Throws std::runtime_error when one cannot be made.
void createControls(const Form& form, HWND parent, HFONT font, const ScreenScale& scale);

// The font the form names, at its point size for the scale's pixels per inch.
HFONT createFormFont(const Form& form, const ScreenScale& scale);

// The pairs of a control identifier and a COLORREF in the RCDATA resource of the given
// identifier.
struct ControlColour {
    int id = 0;
    COLORREF colour = 0;
};
std::vector<ControlColour> loadControlColours(int resourceId);

} // namespace dappleorb::win32
