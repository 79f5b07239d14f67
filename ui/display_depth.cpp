#include "display_depth.h"

#include <initializer_list>

namespace dappleorb {

int pictureDepthForDisplay(int displayDepth) {
    for (const int depth : {1, 4, 8, 16}) {
        if (displayDepth <= depth) {
            return depth;
        }
    }
    return 32;
}

} // namespace dappleorb
