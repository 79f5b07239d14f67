// The resize rule with the nesting a platform shows when it reports a size change inside the
// call that sets it: each run of the handler as the front-end saw it, and the readout.
#include "tests/window/fake_front_end.h"
#include "window/readouts.h"
#include "window/window_limits.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace dappleorb::window {
namespace {

using testing::FakeFrontEnd;
using testing::FrameMetrics;

struct Run {
    int depth;
    int seenWidth;
    int seenHeight;
    const char* set;
};

struct LimitCase {
    const char* name;
    int width;
    int height;
    int finalWidth;
    int finalHeight;
    std::vector<Run> runs;
};

const std::vector<LimitCase>& limitCases() {
    static const std::vector<LimitCase> cases = {
        {"801 wide", 801, 400, 800, 400, {{1, 801, 400, "width 800"}, {2, 800, 400, ""}}},
        {"800 wide", 800, 400, 800, 400, {{1, 800, 400, ""}}},
        {"350 wide", 350, 400, 350, 400, {{1, 350, 400, ""}}},
        {"349 wide", 349, 400, 350, 400, {{1, 349, 400, "width 350"}, {2, 350, 400, ""}}},
        {"601 high", 600, 601, 600, 600, {{1, 600, 601, "height 600"}, {2, 600, 600, ""}}},
        {"600 high", 600, 600, 600, 600, {{1, 600, 600, ""}}},
        {"350 high", 600, 350, 600, 350, {{1, 600, 350, ""}}},
        {"349 high", 600, 349, 600, 350, {{1, 600, 349, "height 350"}, {2, 600, 350, ""}}},
        {"900 x 700",
         900,
         700,
         800,
         600,
         {{1, 900, 700, "width 800"}, {2, 800, 700, "height 600"}, {3, 800, 600, ""}}},
        {"900 x 300",
         900,
         300,
         800,
         350,
         {{1, 900, 300, "width 800"}, {2, 800, 300, "height 350"}, {3, 800, 350, ""}}},
        {"300 x 700",
         300,
         700,
         350,
         600,
         {{1, 300, 700, "width 350"}, {2, 350, 700, "height 600"}, {3, 350, 600, ""}}},
        {"349 x 349",
         349,
         349,
         350,
         350,
         {{1, 349, 349, "width 350"}, {2, 350, 349, "height 350"}, {3, 350, 350, ""}}},
        {"within", 400, 500, 400, 500, {{1, 400, 500, ""}}},
    };
    return cases;
}

// A platform that runs the handler again inside each set: at most three runs, the nested one
// correcting the other dimension, and every run writing the readout from the final size.
TEST(ResizeRule, NestedCorrectionsEndWithinTheLimits) {
    const FrameMetrics frame{8, 30};
    for (const LimitCase& c : limitCases()) {
        SCOPED_TRACE(c.name);
        FakeFrontEnd frontEnd(frame);
        WindowCore core(frontEnd, 1);
        frontEnd.reenter(&core);
        frontEnd.reportOuterSize(c.width, c.height);

        EXPECT_EQ(frontEnd.outerWidth(), c.finalWidth);
        EXPECT_EQ(frontEnd.outerHeight(), c.finalHeight);
        const std::string finalReadout = pictureSizeReadout(
            c.finalWidth - frame.horizontal - kColumnWidth, c.finalHeight - frame.vertical);
        EXPECT_EQ(frontEnd.sizeReadout, finalReadout);
        const std::vector<FakeFrontEnd::ResizeRun>& runs = frontEnd.resizeRuns();
        ASSERT_EQ(runs.size(), c.runs.size());
        for (std::size_t i = 0; i < runs.size(); ++i) {
            SCOPED_TRACE("run " + std::to_string(i + 1));
            EXPECT_EQ(runs[i].depth, c.runs[i].depth);
            EXPECT_EQ(runs[i].seenWidth, c.runs[i].seenWidth);
            EXPECT_EQ(runs[i].seenHeight, c.runs[i].seenHeight);
            EXPECT_EQ(runs[i].set, c.runs[i].set);
            EXPECT_EQ(runs[i].readout, finalReadout);
        }
        EXPECT_TRUE(frontEnd.failures.empty());
    }
}

// A platform that reports a set later, not inside the call: one run makes both corrections.
TEST(ResizeRule, WithoutNestingOneRunCorrectsBoth) {
    for (const LimitCase& c : limitCases()) {
        SCOPED_TRACE(c.name);
        FakeFrontEnd frontEnd;
        frontEnd.reportOuterSize(c.width, c.height);
        holdWithinLimits(frontEnd);
        EXPECT_EQ(frontEnd.outerWidth(), c.finalWidth);
        EXPECT_EQ(frontEnd.outerHeight(), c.finalHeight);
    }
}

// The height is read anew after the width's correction: here setting the width also makes the
// window taller, as a platform that keeps some other constraint might.
class TallerWhenNarrowed final : public OuterFrame {
  public:
    int outerWidth() const override { return width; }
    int outerHeight() const override { return height; }
    void setOuterWidth(int w) override {
        width = w;
        height += 100;
        ++sets;
    }
    void setOuterHeight(int h) override {
        height = h;
        ++sets;
    }
    int width = 900;
    int height = 550;
    int sets = 0;
};

TEST(ResizeRule, TheHeightIsReadAfterTheWidthsCorrection) {
    TallerWhenNarrowed frame;
    holdWithinLimits(frame);
    EXPECT_EQ(frame.width, 800);
    EXPECT_EQ(frame.height, 600);
    EXPECT_EQ(frame.sets, 2);
}

TEST(ResizeRule, DimensionsWithinTheirLimitsAreNeverSet) {
    for (const int width : {350, 351, 600, 799, 800}) {
        for (const int height : {350, 351, 400, 599, 600}) {
            TallerWhenNarrowed frame;
            frame.width = width;
            frame.height = height;
            holdWithinLimits(frame);
            EXPECT_EQ(frame.sets, 0) << width << " x " << height;
        }
    }
}

} // namespace
} // namespace dappleorb::window
