// The window's sizes on the screen. The form, its font, the window's limits and its first size
// are made for 96 pixels per inch (layout pixels); the program tells the system that it scales
// itself (its manifest), so that the system neither stretches its picture nor blurs its text,
// and takes them to the screen's pixels per inch here. The window core's limits stay in layout
// pixels; the picture is painted in the screen's.
#pragma once

#include <windows.h>

namespace dappleorb::win32 {

class ScreenScale {
  public:
    static constexpr int kLayoutPixelsPerInch = 96;

    explicit ScreenScale(int pixelsPerInch) : pixelsPerInch_(pixelsPerInch) {}
    // The system's pixels per inch, the one density of a program that scales itself once.
    static ScreenScale ofSystem();

    int pixelsPerInch() const { return pixelsPerInch_; }
    // Rounded to the nearest pixel; on a screen of 96 pixels per inch or more, a layout size
    // taken to the screen and back is the same size.
    int toScreen(int layoutPixels) const {
        return MulDiv(layoutPixels, pixelsPerInch_, kLayoutPixelsPerInch);
    }
    int toLayout(int screenPixels) const {
        return MulDiv(screenPixels, kLayoutPixelsPerInch, pixelsPerInch_);
    }
    // Each edge on its own, so that controls that touch in the form touch on the screen.
    RECT toScreen(const RECT& layout) const {
        return RECT{toScreen(layout.left), toScreen(layout.top), toScreen(layout.right),
                    toScreen(layout.bottom)};
    }

  private:
    int pixelsPerInch_;
};

} // namespace dappleorb::win32
