// The core's handlers over a front-end: what Draw, Save and Exit read off the window and what
// they give back.
#include "render/draw.h"
#include "tests/window/fake_front_end.h"
#include "window/readouts.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace dappleorb::window {
namespace {

using namespace testing;

// Draw paints the picture area's size at the moment of the click, at the positions the bars
// hold then, and the readout of the size before it names exactly that size.
TEST(WindowCore, DrawPaintsWhatTheReadoutNamesAtTheBarsPositions) {
    const FrameMetrics frame{10, 40};
    FakeFrontEnd frontEnd(frame);
    WindowCore core(frontEnd, 31);
    frontEnd.reenter(&core);
    RandomSource random(31);
    const struct {
        int outerWidth;
        int outerHeight;
        int step;
        int seeds;
    } cases[] = {{600, 400, 3, 3}, {900, 700, 1, 12}, {351, 349, 9, 99}, {777, 555, 4, 1}};
    for (const auto& c : cases) {
        frontEnd.reportOuterSize(c.outerWidth, c.outerHeight);
        frontEnd.positions[static_cast<std::size_t>(Setting::step)] = c.step;
        frontEnd.positions[static_cast<std::size_t>(Setting::seedCount)] = c.seeds;
        core.drawClicked();
        const Picture* picture = core.picture();
        ASSERT_NE(picture, nullptr);
        EXPECT_EQ(pictureSizeReadout(picture->width(), picture->height()), frontEnd.sizeReadout);
        EXPECT_EQ(picture->width(), frontEnd.outerWidth() - frame.horizontal - kColumnWidth);
        const DrawJob job =
            prepareDraw(picture->width(), picture->height(), c.step, c.seeds, {1, 4, 2}, random);
        Picture expected(picture->width(), picture->height());
        drawReference(job, expected, nullptr);
        EXPECT_TRUE(*picture == expected) << frontEnd.sizeReadout;
    }
    EXPECT_TRUE(frontEnd.failures.empty());
}

TEST(WindowCore, SaveWritesTheLastDrawsPictureAtItsDepth) {
    OwnFolder folder;
    FakeFrontEnd frontEnd;
    WindowCore core(frontEnd, 3);
    // Before the first Draw nothing is written.
    frontEnd.dialogs.expect({dialogChooses(folder.name("first"))});
    core.saveClicked();
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "first.bmp"));

    frontEnd.depth = 16;
    core.drawClicked();
    ASSERT_NE(core.picture(), nullptr);
    EXPECT_EQ(core.pictureDepth(), 16);
    frontEnd.dialogs.expect({dialogChooses(folder.name("second"))});
    core.saveClicked();
    EXPECT_TRUE(frontEnd.dialogs.allStepsTaken());
    const auto width = static_cast<std::uintmax_t>(core.picture()->width());
    const auto height = static_cast<std::uintmax_t>(core.picture()->height());
    // 16-bit rows are padded out to whole 32-bit words.
    EXPECT_EQ(std::filesystem::file_size(folder.path() / "second.bmp"),
              54 + ((width * 16 + 31) / 32) * 4 * height);
    EXPECT_TRUE(frontEnd.failures.empty());
}

TEST(WindowCore, ExitClosesTheWindowAndNothingElse) {
    FakeFrontEnd frontEnd;
    WindowCore core(frontEnd, 1);
    core.exitClicked();
    EXPECT_EQ(frontEnd.closes, 1);
    EXPECT_TRUE(frontEnd.shown.empty());
    EXPECT_TRUE(frontEnd.progressLog.empty());
    EXPECT_EQ(core.picture(), nullptr);
}

} // namespace
} // namespace dappleorb::window
