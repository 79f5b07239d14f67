// The window's size limits and the rule that holds its outer size within them after every
// resize. The rule talks to the window's outer frame through OuterFrame, which the front-end
// implements over its platform window:
//
//     class MyFrame : public OuterFrame { ... };   // outer = frame and title bar included
//     void onResized() { holdWithinLimits(frame); showSize(...); }
//
// A platform that reports a size change inside the call that sets it runs the resize handler
// again from within setOuterWidth or setOuterHeight; the rule is written for that nesting: each
// run changes a dimension only when it lies outside its limits, so the nesting ends at most two
// runs deep, and the outermost run reads the height anew after any width correction.
#pragma once

#include "window/settings.h"

namespace dappleorb::window {

// Limits of the outer size, frame and title bar included; both ends belong to the range.
inline constexpr int kMinOuterWidth = 350;
inline constexpr int kMaxOuterWidth = 800;
inline constexpr int kMinOuterHeight = 350;
inline constexpr int kMaxOuterHeight = 600;

// The window's outer size as the front-end's platform knows it.
class OuterFrame {
  public:
    virtual ~OuterFrame() = default;
    virtual int outerWidth() const = 0;
    virtual int outerHeight() const = 0;
    // Each sets one dimension, keeping the window's left and top edges and the other dimension.
    virtual void setOuterWidth(int width) = 0;
    virtual void setOuterHeight(int height) = 0;
};

// A dimension held within its limits, the upper limit tested first.
constexpr int heldWithin(int value, int least, int greatest) {
    if (value > greatest) {
        return greatest;
    }
    return value < least ? least : value;
}

// The resize rule: the outer width set to its limit when it lies outside, then the outer height,
// read anew after the width's correction and all it set off, set likewise. A dimension within
// its limits is never set.
void holdWithinLimits(OuterFrame& frame);

} // namespace dappleorb::window
