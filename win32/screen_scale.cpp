/*
 * Takes the vertical density from the screen's device context, or 96 when there is no context or
 * no positive value.
 */
#include "screen_scale.h"

namespace dappleorb::win32 {

ScreenScale ScreenScale::ofSystem() {
    const HDC screen = GetDC(nullptr);
    const int pixelsPerInch = screen ? GetDeviceCaps(screen, LOGPIXELSY) : 0;
    if (screen) {
        ReleaseDC(nullptr, screen);
    }
    return ScreenScale(pixelsPerInch > 0 ? pixelsPerInch : kLayoutPixelsPerInch);
}

} // namespace dappleorb::win32
