#include "window/draw_command.h"

#include "export/bmp_writer.h"

#include <gtest/gtest.h>

#include <utility>

namespace dappleorb::window {
namespace {

TEST(DisplayDepth, PicturesFollowTheDisplay) {
    const std::pair<int, int> cases[] = {{1, 1},   {2, 4},   {4, 4},   {5, 8},   {8, 8}, {15, 16},
                                         {16, 16}, {24, 32}, {30, 32}, {32, 32}, {0, 1}};
    for (const auto& [display, bitmap] : cases) {
        EXPECT_EQ(pictureDepthForDisplay(display), bitmap) << "display depth " << display;
        EXPECT_TRUE(isSupportedBmpDepth(pictureDepthForDisplay(display)));
    }
}

} // namespace
} // namespace dappleorb::window
