#include "draw.h"

#include "job_with.h"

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

using testing::jobWith;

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
        std::vector<ColourValue> pixels;
        for (std::int32_t top = 0; top < height; top += 5) {
            const std::int32_t bottom = std::min(top + 5, height);
            std::vector<ColourValue> band(static_cast<std::size_t>(width) * (bottom - top));
            drawReferenceBand(job, width, height, top, bottom, band.data());
            pixels.insert(pixels.end(), band.begin(), band.end());
        }
        EXPECT_EQ(pixels, whole.pixels()) << "step " << step;
    }
}

} // namespace
} // namespace dappleorb

namespace dappleorb {
namespace {

struct RegionRule {
    const char* name;
    bool tileable;
    std::int32_t width;
    std::int32_t height;
    std::int32_t step;
    PictureRegion region;
    const char* problem; // empty when the region may be painted
};

void PrintTo(const RegionRule& c, std::ostream* os) {
    *os << c.name;
}

class RegionRules : public ::testing::TestWithParam<RegionRule> {};

TEST_P(RegionRules, SayWhichRegionsAJobCanPaint) {
    const RegionRule& c = GetParam();
    DrawJob job = testing::jobWith(c.step, {seedAt(Extended::fromInt(1), Extended::fromInt(1))});
    job.tileable = c.tileable;
    EXPECT_EQ(regionProblem(job, c.width, c.height, c.region), c.problem);
    std::vector<ColourValue> out(static_cast<std::size_t>(std::max(c.region.width, 0)) *
                                 static_cast<std::size_t>(std::max(c.region.height, 0)));
    if (std::string(c.problem).empty()) {
        EXPECT_NO_THROW(drawReferenceRegion(job, c.width, c.height, c.region, out.data()));
    } else {
        EXPECT_THROW(drawReferenceRegion(job, c.width, c.height, c.region, out.data()),
                     std::invalid_argument);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, RegionRules,
    ::testing::Values(
        RegionRule{"whole", false, 30, 20, 3, {0, 0, 30, 20}, ""},
        RegionRule{"insideTouchingTheCorner", false, 30, 20, 3, {29, 19, 1, 1}, ""},
        RegionRule{"empty", false, 30, 20, 3, {30, 20, 0, 0}, ""},
        RegionRule{
            "pastTheRight", false, 30, 20, 3, {1, 0, 30, 20}, "the region leaves the picture"},
        RegionRule{"aboveTheTop", false, 30, 20, 3, {0, -1, 5, 5}, "the region leaves the picture"},
        RegionRule{"negativeSize",
                   false,
                   30,
                   20,
                   3,
                   {0, 0, -1, 5},
                   "the region's size must not be negative"},
        RegionRule{"tileableAnywhere", true, 30, 21, 3, {-95, 1000, 70, 50}, ""},
        RegionRule{"tileableFarOut",
                   true,
                   30,
                   21,
                   3,
                   {(std::int64_t{1} << 62) + 1, 0, 1, 1},
                   "the region lies too far out (beyond 2^62)"},
        RegionRule{"tileableWidthNotWholeBlocks",
                   true,
                   31,
                   21,
                   3,
                   {0, 0, 1, 1},
                   "a tileable picture's width and height must be multiples of the block side"},
        RegionRule{"tileableHeightNotWholeBlocks",
                   true,
                   30,
                   20,
                   3,
                   {0, 0, 1, 1},
                   "a tileable picture's width and height must be multiples of the block side"},
        RegionRule{"tileableEmptyPicture",
                   true,
                   0,
                   21,
                   3,
                   {0, 0, 1, 1},
                   "an empty tileable picture has no region to show"},
        RegionRule{
            "stepBelowOne", false, 30, 20, 0, {0, 0, 1, 1}, "the block side must be at least 1"}),
    [](const auto& info) { return std::string(info.param.name); });

DrawJob tileableJob(std::int32_t step, std::vector<SeedPoint> seeds) {
    DrawJob job = testing::jobWith(step, std::move(seeds), {2, 5, 3});
    job.tileable = true;
    return job;
}

TEST(Tileable, EachEdgeContinuesIntoTheOpposite) {
    // One seed on the corner (0, 0): its copies sit on all four corners, so the picture is
    // mirrored across its middle both ways; plain, it darkens towards the far corner.
    const std::int32_t width = 48;
    const std::int32_t height = 30;
    for (const std::int32_t step : {1, 3, 6}) {
        SCOPED_TRACE(step);
        Picture tiled(width, height);
        drawReference(tileableJob(step, {seed(0, 0)}), tiled, nullptr);
        for (std::int32_t y = 0; y < height; y += step) {
            for (std::int32_t x = 0; x < width; x += step) {
                ASSERT_EQ(tiled.pixel(x, y), tiled.pixel((width - x) % width, y)) << x << "," << y;
                ASSERT_EQ(tiled.pixel(x, y), tiled.pixel(x, (height - y) % height))
                    << x << "," << y;
            }
        }
        Picture plain(width, height);
        drawReference(testing::jobWith(step, {seed(0, 0)}, {2, 5, 3}), plain, nullptr);
        EXPECT_NE(plain.pixel(step, 0), plain.pixel(width - step, 0));
    }
    // A seed half a pixel inside the right edge lights the left edge as brightly as its own.
    Picture picture(30, 12);
    drawReference(tileableJob(1, {seedAt(Extended::fromDouble(29.5), Extended::fromInt(6))}),
                  picture, nullptr);
    EXPECT_EQ(picture.pixel(0, 6), picture.pixel(29, 6));
    EXPECT_NE(picture.pixel(0, 6), picture.pixel(1, 6));
}

TEST(Tileable, SeedsOutsideCountAsTheirCopyInside) {
    // The same seeds whole periods away, or given as the coordinate just below 0, paint the
    // same picture as the seeds inside.
    const std::int32_t width = 40;
    const std::int32_t height = 24;
    const std::vector<SeedPoint> inside{seed(3, 5), seed(39, 0), seed(20, 12)};
    const std::vector<SeedPoint> away{seed(3 + 2 * width, 5 - 3 * height), seed(-1, 7 * height),
                                      seed(20 - width, 12 + height)};
    Picture a(width, height);
    Picture b(width, height);
    drawReference(tileableJob(2, inside), a, nullptr);
    drawReference(tileableJob(2, away), b, nullptr);
    EXPECT_EQ(a, b);
    EXPECT_EQ(seedInPicture(seed(-1, 7 * height), width, height), seed(39, 0));
    // A negative coordinate so small that width + c rounds to the width comes in as 0.
    const SeedPoint hair = seedAt(-Extended::fromDouble(0x1p-90), Extended::fromInt(1));
    EXPECT_EQ(seedInPicture(hair, width, height), seed(0, 1));
}

TEST(Tileable, SidesThatAreNotWholeBlocksAreRefusedBeforePainting) {
    Picture picture(31, 30);
    EXPECT_THROW(drawReference(tileableJob(3, {seed(1, 1)}), picture, nullptr),
                 std::invalid_argument);
    EXPECT_EQ(picture, Picture(31, 30));
    // An empty tileable picture is painted, as nothing.
    Picture empty(0, 30);
    EXPECT_NO_THROW(drawReference(tileableJob(3, {seed(-1, 1)}), empty, nullptr));
}

} // namespace
} // namespace dappleorb
