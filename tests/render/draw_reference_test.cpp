#include "draw.h"

#include "draw_job.h"

#include <gtest/gtest.h>

#include <ostream>

#include <stdexcept>
#include <vector>

namespace dappleorb {
namespace {

struct RecordedProgress : DrawProgress {
    std::vector<std::int64_t> positions;
    std::vector<std::int64_t> maxima;
    void setPosition(std::int64_t position) override { positions.push_back(position); }
    void setMaximum(std::int64_t maximum) override { maxima.push_back(maximum); }
};

SeedPoint seed(std::int64_t x, std::int64_t y) {
    return seedAt(Extended::fromInt(x), Extended::fromInt(y));
}

using test::jobWith;

// What the bar is told, as the walk must tell it: 0, the maximum, then held + 10 every tenth block.
std::vector<std::int64_t> expectedRequests(std::int64_t blocks, std::int64_t maximum) {
    std::vector<std::int64_t> requests{0};
    std::int64_t held = 0;
    for (std::int64_t block = 1; block <= blocks; ++block) {
        if (block % 10 == 0) {
            requests.push_back(held + 10);
            held = std::min(held + 10, maximum);
        }
    }
    return requests;
}

struct WalkCase {
    const char* name;
    std::int32_t width;
    std::int32_t height;
    std::int32_t step;
    std::int64_t blocks;
    std::int64_t maximum;
    std::int64_t lastRequest;
};

// Test names carry the case; ctest lists it by that name alone.
void PrintTo(const WalkCase& c, std::ostream* os) {
    *os << c.name;
}

class ReferenceWalk : public ::testing::TestWithParam<WalkCase> {};

TEST_P(ReferenceWalk, PaintsEveryPixelAndReportsTheBar) {
    const WalkCase& c = GetParam();
    EXPECT_EQ(blockCount(c.width, c.height, c.step), c.blocks);
    EXPECT_EQ(progressMaximum(c.width, c.height, c.step), c.maximum);

    Picture picture(c.width, c.height);
    RecordedProgress progress;
    RandomSource random(7);
    const DrawJob job = jobWith(c.step, placeSeeds(random, 3, c.width, c.height));
    drawReference(job, picture, &progress);

    EXPECT_EQ(progress.maxima, std::vector<std::int64_t>{c.maximum});
    EXPECT_EQ(progress.positions, expectedRequests(c.blocks, c.maximum));
    EXPECT_EQ(progress.positions.back(), c.lastRequest);

    // Every pixel carries the colour of the corner of its block, clipped blocks included.
    for (std::int32_t y = 0; y < c.height; ++y) {
        for (std::int32_t x = 0; x < c.width; ++x) {
            const std::int32_t cornerX = x - x % c.step;
            const std::int32_t cornerY = y - y % c.step;
            ASSERT_EQ(picture.pixel(x, y), picture.pixel(cornerX, cornerY)) << x << "," << y;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, ReferenceWalk,
    ::testing::Values(
        // Step 1: every pixel on its own; the maximum is W * H.
        WalkCase{"step_one", 13, 7, 1, 91, 91, 90},
        // Multiples of the step: blocks equal the maximum; the last request rounds it down to tens.
        WalkCase{"multiples", 12, 9, 3, 12, 12, 10},
        WalkCase{"multiples_larger", 45, 27, 3, 135, 135, 130},
        // Not multiples: the last column and row are cut off; the bar is full before the end and
        // the requests then stay at maximum + 10.
        WalkCase{"not_multiples", 37, 22, 3, 13 * 8, 12 * 7, 94},
        // A step wider than the picture: maximum 0, one clipped column.
        WalkCase{"step_wider_than_picture", 2, 95, 5, 19, 0, 10},
        WalkCase{"step_taller_than_picture", 40, 3, 9, 5, 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ReferenceWalk, ClippedBlocksAreColouredFromTheirCorner) {
    // One seed at (9, 6): the clipped block at (9, 6) holds it and is white; its neighbours are
    // not.
    Picture picture(10, 7);
    drawReference(jobWith(3, {seed(9, 6)}), picture, nullptr);
    EXPECT_EQ(picture.pixel(9, 6), kWhite);
    EXPECT_NE(picture.pixel(8, 6), kWhite);
    EXPECT_NE(picture.pixel(9, 5), kWhite);
}

TEST(ReferenceWalk, OneSeedShadesByItsDistance) {
    // Seed at (3, 4): the corner (0, 0) is 5 away, the corner (3, 0) 4 away, with the window's
    // default channels 1, 4, 2.
    Picture picture(7, 5);
    drawReference(jobWith(1, {seed(3, 4)}), picture, nullptr);
    EXPECT_EQ(picture.pixel(3, 4), kWhite) << "a corner on the seed is white";
    EXPECT_EQ(picture.pixel(0, 0), 0x00FAF9F9u); // 250, 249 (q = 248.5000...036), 249
    EXPECT_EQ(picture.pixel(6, 0), 0x00FAF9F9u); // the mirror corner
    EXPECT_EQ(picture.pixel(3, 0),
              0x00FBFAFBu); // 251, 250 (q = 249.80...029), 251 (q = 250.59...985)
}

TEST(ReferenceWalk, LeastDistanceWinsWhateverTheSeedOrder) {
    const std::vector<SeedPoint> seeds{seed(50, 50), seed(2, 1), seed(0, 40)};
    const std::vector<SeedPoint> reversed(seeds.rbegin(), seeds.rend());
    Picture a(60, 60);
    Picture b(60, 60);
    drawReference(jobWith(2, seeds), a, nullptr);
    drawReference(jobWith(2, reversed), b, nullptr);
    EXPECT_EQ(a, b);
    EXPECT_EQ(minDistReference(0, 0, seeds), toReal6(sqrt(Extended::fromInt(5))));
}

TEST(Seeds, TwoDrawsPerSeedWithinThePicture) {
    RandomSource random(42);
    const std::vector<SeedPoint> seeds = placeSeeds(random, 99, 704, 600);
    ASSERT_EQ(seeds.size(), 99u);

    RandomSource replay(42);
    for (const SeedPoint& s : seeds) {
        const double drawX = replay.next();
        const double drawY = replay.next();
        EXPECT_EQ(s.x, toReal6(Extended::fromDouble(drawX) * Extended::fromInt(704)));
        EXPECT_EQ(s.y, toReal6(Extended::fromDouble(drawY) * Extended::fromInt(600)));
        EXPECT_GE(toDouble(s.x), 0.0);
        EXPECT_LT(toDouble(s.x), 704.0);
        EXPECT_GE(toDouble(s.y), 0.0);
        EXPECT_LT(toDouble(s.y), 600.0);
    }
    // The next draw follows the 198 the seeds used.
    EXPECT_EQ(random.next(), replay.next());
}

TEST(Seeds, TheSameDrawsGiveTheSamePicture) {
    auto paint = [](std::uint64_t seedValue) {
        RandomSource random(seedValue);
        Picture picture(80, 50);
        drawReference(prepareDraw(80, 50, 2, 5, {3, 5, 6}, random), picture, nullptr);
        return picture;
    };
    EXPECT_EQ(paint(1234), paint(1234));
    EXPECT_NE(paint(1234), paint(1235));
}

TEST(ReferenceWalk, AFailureKeepsThePaintedBlocksAndTheRestWhite) {
    struct FailingProgress : DrawProgress {
        int positionsLeft = 3; // 0, then two block reports
        void setMaximum(std::int64_t) override {}
        void setPosition(std::int64_t) override {
            if (positionsLeft-- == 0) {
                throw std::runtime_error("out of resources");
            }
        }
    } progress;
    Picture picture(5, 20); // step 1, columns of 20 pixels: the third report comes at block 30
    EXPECT_THROW(drawReference(jobWith(1, {seed(100, 100)}), picture, &progress),
                 std::runtime_error);
    for (std::int32_t x = 0; x < 5; ++x) {
        for (std::int32_t y = 0; y < 20; ++y) {
            const bool painted = x * 20 + y < 30;
            EXPECT_EQ(picture.pixel(x, y) != kWhite, painted) << x << "," << y;
        }
    }
}

} // namespace
} // namespace dappleorb

namespace dappleorb {
namespace {

TEST(ReferenceBand, BandsPutTogetherGiveTheWholePicture) {
    for (std::int32_t step : {1, 3, 7}) {
        RandomSource random(99);
        const std::int32_t width = 31;
        const std::int32_t height = 23;
        const DrawJob job = prepareDraw(width, height, step, 4, {2, 5, 3}, random);
        Picture whole(width, height);
        drawReference(job, whole, nullptr);
        // Bands that start and end off the block grid.
        std::vector<TColor> pixels;
        for (std::int32_t top = 0; top < height; top += 5) {
            const std::int32_t bottom = std::min(top + 5, height);
            std::vector<TColor> band(static_cast<std::size_t>(width) * (bottom - top));
            drawReferenceBand(job, width, height, top, bottom, band.data());
            pixels.insert(pixels.end(), band.begin(), band.end());
        }
        EXPECT_EQ(pixels, whole.pixels()) << "step " << step;
    }
}

} // namespace
} // namespace dappleorb
