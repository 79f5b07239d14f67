// The Draw command: the picture of the request's size at the display's depth, painted from the
// run's random source as the reference walk paints it, the progress held at the maximum, the
// picture shown once the walk is over, also after a failure.
#include "draw.h"
#include "draw_command.h"
#include "fake_front_end.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>

namespace dappleorb::window {
namespace {

using testing::FakeFrontEnd;

SettingPositions positionsOf(int step, int seeds, ChannelPositions channels) {
    SettingPositions positions = initialPositions();
    positions[static_cast<std::size_t>(Setting::step)] = step;
    positions[static_cast<std::size_t>(Setting::seedCount)] = seeds;
    positions[static_cast<std::size_t>(Setting::redChannel)] = channels.r;
    positions[static_cast<std::size_t>(Setting::greenChannel)] = channels.g;
    positions[static_cast<std::size_t>(Setting::blueChannel)] = channels.b;
    return positions;
}

Picture referencePicture(int width, int height, int step, int seeds, ChannelPositions channels,
                         RandomSource& random) {
    const DrawJob job = prepareDraw(width, height, step, seeds, channels, random);
    Picture picture(width, height);
    drawReference(job, picture, nullptr);
    return picture;
}

struct DrawCase {
    const char* name;
    int width;
    int height;
    int step;
    int seeds;
    ChannelPositions channels;
    int maximum;      // (width div step) x (height div step)
    int lastPosition; // where the walk leaves the bar
};

// The bar's maximum, and its last position: 10 for every tenth block, held at the maximum.
constexpr DrawCase kDrawCases[] = {
    // 166 x 121 blocks, all within the maximum: the bar stops short at 20080.
    {"multiple of the step", 498, 363, 3, 3, {1, 4, 2}, 20086, 20080},
    // 167 x 122 = 20374 blocks against 166 x 121: the bar ends full.
    {"not a multiple of the step", 500, 364, 3, 7, {6, 1, 3}, 20086, 20086},
    {"step 1", 40, 35, 1, 2, {2, 5, 6}, 1400, 1400},
    // 56 x 41 = 2296 blocks against 55 x 40.
    {"step 9, 99 seeds", 500, 361, 9, 99, {3, 3, 3}, 2200, 2200},
    // 3 x 2 = 6 blocks: no tenth block, the bar stays at 0 of 6.
    {"fewer than ten blocks", 25, 11, 9, 1, {1, 1, 1}, 2, 0},
};

TEST(DrawCommand, PaintsTheReferencePictureAndHoldsTheBarAtItsMaximum) {
    for (const DrawCase& c : kDrawCases) {
        SCOPED_TRACE(c.name);
        FakeFrontEnd frontEnd;
        DrawCommand draw(2026);
        RandomSource random(2026);
        draw.run({c.width, c.height, positionsOf(c.step, c.seeds, c.channels), 24}, frontEnd,
                 frontEnd);

        const Picture expected =
            referencePicture(c.width, c.height, c.step, c.seeds, c.channels, random);
        ASSERT_NE(draw.picture(), nullptr);
        EXPECT_TRUE(*draw.picture() == expected);
        EXPECT_EQ(draw.pictureDepth(), 32);
        // Shown once, when the walk was over, as the core holds it.
        ASSERT_EQ(frontEnd.shown.size(), 1u);
        EXPECT_EQ(frontEnd.shown[0].picture, draw.picture());
        EXPECT_EQ(frontEnd.shown[0].depth, 32);
        EXPECT_TRUE(frontEnd.shown[0].copy == expected);
        EXPECT_EQ(frontEnd.shown[0].description,
                  std::to_string(c.width) + "x" + std::to_string(c.height) +
                      ", Шаг: " + std::to_string(c.step) + ", Кол-во: " + std::to_string(c.seeds));

        // Position 0, then the maximum, then positions that only grow and never pass it.
        const std::vector<int>& log = frontEnd.progressLog;
        ASSERT_GE(log.size(), 2u);
        EXPECT_EQ(log[0], 0);
        EXPECT_EQ(log[1], -1);
        EXPECT_EQ(frontEnd.progressMaximum, c.maximum);
        EXPECT_TRUE(std::is_sorted(log.begin() + 2, log.end()));
        EXPECT_TRUE(std::all_of(log.begin() + 2, log.end(), [&](int position) {
            return position > 0 && position <= c.maximum;
        }));
        EXPECT_EQ(log.size() == 2 ? log[0] : log.back(), c.lastPosition);
        // The draws the Draw used up: the next one is the reference's next.
        EXPECT_EQ(draw.randomSource().next(), random.next());
    }
}

// Seeded once: the second Draw goes on with the draws after the first one's.
TEST(DrawCommand, TheRandomSourceRunsOnFromOneDrawToTheNext) {
    FakeFrontEnd frontEnd;
    DrawCommand draw(77);
    RandomSource random(77);
    const ChannelPositions channels{1, 4, 2};
    for (const int seeds : {3, 5, 99}) {
        draw.run({120, 90, positionsOf(2, seeds, channels), 32}, frontEnd, frontEnd);
        EXPECT_TRUE(*draw.picture() == referencePicture(120, 90, 2, seeds, channels, random))
            << seeds << " seeds";
    }
    EXPECT_EQ(frontEnd.shown.size(), 3u);
}

// The picture has the display's depth: true colour is held at 32 bits, fewer at the least depth
// that holds them.
TEST(DrawCommand, ThePictureTakesTheDisplaysDepth) {
    const std::pair<int, int> cases[] = {{24, 32}, {32, 32}, {16, 16}, {15, 16}, {8, 8}, {1, 1}};
    for (const auto& [display, picture] : cases) {
        FakeFrontEnd frontEnd;
        DrawCommand draw(1);
        draw.run({30, 20, initialPositions(), display}, frontEnd, frontEnd);
        EXPECT_EQ(draw.pictureDepth(), picture) << "display depth " << display;
        ASSERT_EQ(frontEnd.shown.size(), 1u);
        EXPECT_EQ(frontEnd.shown[0].depth, picture);
    }
}

TEST(DrawCommand, NothingBeforeTheFirstDraw) {
    const DrawCommand draw(1);
    EXPECT_EQ(draw.picture(), nullptr);
    EXPECT_EQ(draw.pictureDepth(), 0);
}

// A failure in the walk leaves the new picture, white as far as the walk had come, and still
// shows it; the failure goes on to the caller.
TEST(DrawCommand, AFailureStillShowsTheNewPicture) {
    FakeFrontEnd frontEnd;
    DrawCommand draw(5);
    draw.run({64, 48, initialPositions(), 32}, frontEnd, frontEnd);
    const Picture first = *draw.picture();

    // A block side of 0 is outside the step setting's range; the walk refuses it.
    try {
        draw.run({40, 30, positionsOf(0, 3, {1, 4, 2}), 32}, frontEnd, frontEnd);
        ADD_FAILURE() << "a step of 0 was painted";
    } catch (const std::invalid_argument& failure) {
        EXPECT_STREQ(failure.what(), "the block side must be at least 1");
    }
    ASSERT_EQ(frontEnd.shown.size(), 2u);
    const Picture& failed = frontEnd.shown[1].copy;
    // Described as the picture it was asked to be.
    EXPECT_EQ(frontEnd.shown[1].description, "40x30, Шаг: 0, Кол-во: 3");
    EXPECT_EQ(failed.width(), 40);
    EXPECT_EQ(failed.height(), 30);
    EXPECT_TRUE(std::all_of(failed.pixels().begin(), failed.pixels().end(),
                            [](ColourValue c) { return c == kWhite; }));
    EXPECT_TRUE(*draw.picture() == failed);
    EXPECT_FALSE(first == failed);
}

// The front-end's own failure during the walk, here its progress bar's at the first position
// after the maximum: what was painted shows, and the bar's failure is the one that goes on.
TEST(DrawCommand, AFailingProgressBarGoesOnToTheCaller) {
    FakeFrontEnd frontEnd;
    frontEnd.failProgressAfter = 2;
    DrawCommand draw(9);
    try {
        draw.run({800, 600, positionsOf(1, 3, {1, 4, 2}), 32}, frontEnd, frontEnd);
        ADD_FAILURE() << "the bar's failure did not go on";
    } catch (const std::runtime_error& failure) {
        EXPECT_STREQ(failure.what(), "the progress bar has gone");
    }
    ASSERT_EQ(frontEnd.shown.size(), 1u);
    EXPECT_EQ(frontEnd.shown[0].picture, draw.picture());
    EXPECT_EQ(frontEnd.progressLog, (std::vector<int>{0, -1}));
}

} // namespace
} // namespace dappleorb::window
