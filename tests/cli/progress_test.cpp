/*
 * Checks the text that ProgressBar::line builds from pixels done, pixels in all, seconds spent,
 * picture number and picture count.
 */
#include "cli/progress.h"

#include <gtest/gtest.h>

namespace dappleorb::cli {
namespace {

TEST(Progress, LineShowsPercentageRateAndTimeLeft) {
    EXPECT_EQ(ProgressBar::line(0, 1000, 0.0, 1, 1),
              "[..............................]   0%  -- Mpixel/s  --:-- left");
    // 75 million pixels left at 2.5 million a second take 30 s; 7.5 of 30 cells show as 7.
    EXPECT_EQ(ProgressBar::line(25'000'000, 100'000'000, 10.0, 1, 1),
              "[#######.......................]  25%  2.5 Mpixel/s  0:30 left");
    EXPECT_EQ(ProgressBar::line(100, 100, 2.0, 3, 3),
              "[##############################] 100%  0.0 Mpixel/s  0:00 left  picture 3/3");
    EXPECT_EQ(ProgressBar::line(1'000'000, 8'200'000'000, 1.0, 2, 5),
              "[..............................]   0%  1.0 Mpixel/s  2:16:39 left  picture 2/5");
}

} // namespace
} // namespace dappleorb::cli
