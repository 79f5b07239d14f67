#include "window/window_limits.h"

namespace dappleorb::window {

void holdWithinLimits(OuterFrame& frame) {
    const int width = frame.outerWidth();
    if (const int held = heldWithin(width, kMinOuterWidth, kMaxOuterWidth); held != width) {
        frame.setOuterWidth(held);
    }
    // Read anew: the width's correction may have changed the height too, or run this rule again.
    const int height = frame.outerHeight();
    if (const int held = heldWithin(height, kMinOuterHeight, kMaxOuterHeight); held != height) {
        frame.setOuterHeight(held);
    }
}

} // namespace dappleorb::window
