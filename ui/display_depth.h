// The colour depth at which the window paints a picture, from the depth of the display it is on.
#pragma once

namespace dappleorb {

// The bits per pixel of a picture made for a display of displayDepth bits: 32 on a true-colour
// display (more than 16 bits), as such a display holds its pixels, otherwise the least depth a
// bitmap can have that holds the display's colours.
int pictureDepthForDisplay(int displayDepth);

} // namespace dappleorb
