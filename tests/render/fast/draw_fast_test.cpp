#include "draw_fast.h"
#include "draw_fast_kernel.h"
#include "engine_comparison.h"

#include "job_with.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

namespace dappleorb {
namespace {

struct RecordedProgress : DrawProgress {
    std::vector<std::int64_t> positions;
    std::vector<std::int64_t> maxima;
    std::vector<std::thread::id> callers;
    void setPosition(std::int64_t position) override {
        positions.push_back(position);
        callers.push_back(std::this_thread::get_id());
    }
    void setMaximum(std::int64_t maximum) override {
        maxima.push_back(maximum);
        callers.push_back(std::this_thread::get_id());
    }
};

SeedPoint seed(double x, double y) {
    return seedAt(Extended::fromDouble(x), Extended::fromDouble(y));
}

using testing::jobWith;

Picture reference(const DrawJob& job, std::int32_t width, std::int32_t height) {
    Picture picture(width, height);
    drawReference(job, picture, nullptr);
    return picture;
}

Picture fast(const DrawJob& job, std::int32_t width, std::int32_t height, unsigned threads = 0) {
    Picture picture(width, height);
    drawFast(job, picture, nullptr, threads);
    return picture;
}

void expectSamePicture(const DrawJob& job, std::int32_t width, std::int32_t height,
                       const char* what) {
    const Picture expected = reference(job, width, height);
    const Picture actual = fast(job, width, height);
    for (std::int32_t y = 0; y < height; ++y) {
        for (std::int32_t x = 0; x < width; ++x) {
            ASSERT_EQ(actual.pixel(x, y), expected.pixel(x, y))
                << what << ": pixel " << x << ", " << y;
        }
    }
}

// The differential test: random configurations of every step, channel setting and seed count,
// many laid out to break shortcuts (see engine_comparison.cpp). A mismatch prints the case.
TEST(FastEngine, MatchesTheReferenceOnTenThousandConfigurations) {
    int failures = 0;
    auto run = [&](std::uint64_t id, std::int32_t maxSide) {
        const testing::EngineCase c = testing::makeEngineCase(id, maxSide);
        if (const auto mismatch = testing::compareEngines(c)) {
            ADD_FAILURE() << *mismatch << "\n  " << testing::describe(c)
                          << "\n  repeat with: compare_engines --case " << id << " " << maxSide;
            ++failures;
        }
    };
    for (std::uint64_t id = 0; id < 10000 && failures < 5; ++id) {
        run(id, 40);
    }
    // Larger pictures, so that the cell grid has many cells and buckets.
    for (std::uint64_t id = 100000; id < 100300 && failures < 5; ++id) {
        run(id, 200);
    }
}

// Every form of the corner kernel this processor runs (plain, SSE2, AVX2), not only the one
// the engine picks, against the reference.
TEST(FastEngine, EveryKernelFormMatchesTheReference) {
    fastkernel::NamedShadeRun forms[8];
    const std::size_t count = std::min<std::size_t>(fastkernel::availableShadeRuns(forms, 8), 8);
    ASSERT_GE(count, 1u);
    for (std::size_t form = 0; form < count; ++form) {
        int failures = 0;
        for (std::uint64_t id = 200000; id < 201500 && failures < 3; ++id) {
            const testing::EngineCase c = testing::makeEngineCase(id, 60);
            if (const auto mismatch = testing::compareEngines(c, &forms[form])) {
                ADD_FAILURE() << forms[form].name << ": " << *mismatch << "\n  "
                              << testing::describe(c);
                ++failures;
            }
        }
    }
}

// A plan must paint with the form it is given, or the test above would hold one form only. This
// one marks every corner with a colour no shading gives (the top byte set) and none for
// measuring again.
TEST(FastEngine, APlanPaintsWithTheKernelFormItIsGiven) {
    static constexpr ColourValue kMarker = 0xA5000001;
    const fastkernel::NamedShadeRun marking{
        "marking",
        [](const fastkernel::CandidateGroup*, std::size_t, double, const double*,
           ColourValue* colours) -> std::uint32_t {
            std::fill(colours, colours + fastkernel::kRun, kMarker);
            return 0;
        }};
    const DrawJob job = jobWith(2, {seed(3.5, 4.25), seed(30, 20)}, {1, 4, 2});
    Picture marked(64, 48);
    FastDrawPlan(job, 64, 48, marking).paint(marked, nullptr, 1);
    const std::vector<ColourValue>& pixels = marked.pixels();
    EXPECT_NE(std::find(pixels.begin(), pixels.end(), kMarker), pixels.end());

    // Built without a form, the plan paints the reference's picture, which holds no marker.
    Picture plain(64, 48);
    FastDrawPlan(job, 64, 48).paint(plain, nullptr, 1);
    EXPECT_EQ(plain, reference(job, 64, 48));
}

TEST(FastEngine, ShortcutBreakingLayouts) {
    std::vector<SeedPoint> onCorners;
    for (int x = 0; x < 60; x += 6) {
        for (int y = 0; y < 40; y += 8) {
            onCorners.push_back(seed(x, y));
        }
    }
    // Four seeds at the same distance from many corners, and a fifth at a half-integer offset:
    // corners whose distances to two seeds tie exactly.
    const std::vector<SeedPoint> equidistant{seed(10, 10), seed(30, 10), seed(10, 30), seed(30, 30),
                                             seed(20.5, 20)};
    // Along row 0 the distance to (0.5, 0) is x - 0.5: at channel 1 every shade is an exact tie.
    const std::vector<SeedPoint> ties{seed(0.5, 0), seed(200, 300)};
    // The six-byte neighbours of 2.5 and 3.5 on either side, on the corner row.
    std::vector<SeedPoint> besideRounding;
    for (const double centre : {2.5, 3.5, 7.5}) {
        for (const double offset : {-0x1p-37, -0x1p-38, 0x1p-38, 0x1p-37}) {
            besideRounding.push_back(seed(centre + offset, 0));
        }
    }
    const std::vector<SeedPoint> tiny{seed(std::ldexp(1.0, -128), 0),
                                      seed(0, std::ldexp(1.5, -100)),
                                      seed(std::ldexp(1.0, -60), std::ldexp(1.0, -61))};

    expectSamePicture(jobWith(1, onCorners), 61, 41, "seeds on corners");
    expectSamePicture(jobWith(2, onCorners, {6, 5, 4}), 61, 41, "seeds on corners, step 2");
    expectSamePicture(jobWith(1, equidistant, {1, 3, 6}), 41, 41, "equal distances");
    expectSamePicture(jobWith(1, ties, {1, 1, 1}), 300, 3, "exact ties");
    expectSamePicture(jobWith(1, besideRounding, {1, 2, 1}), 40, 2, "beside rounding boundaries");
    expectSamePicture(jobWith(1, tiny, {2, 4, 6}), 30, 30, "tiny coordinates");
    expectSamePicture(jobWith(3, {seed(0.25, 17)}), 1, 40, "one pixel wide");
    expectSamePicture(jobWith(1, {seed(17, 0.75), seed(3, 0)}), 50, 1, "one pixel high");
    expectSamePicture(jobWith(9, {seed(4, 4)}), 5, 5, "a block larger than the picture");
    expectSamePicture(jobWith(INT32_MAX, {seed(4, 4), seed(30, 2)}), 40, 30,
                      "the largest step the renderer takes");
    expectSamePicture(jobWith(4, {}), 9, 7, "no seeds at all: 32767 everywhere");
    expectSamePicture(jobWith(1, {seed(-500, 3), seed(900, -40), seed(20, 1e6)}), 64, 48,
                      "seeds far outside");
}

TEST(FastEngine, DistancesAroundTheStartingMinimum) {
    // Distances run through 32767, where the starting minimum takes over; with a small
    // coefficient the shade still changes there.
    DrawJob job = jobWith(1, {seed(0, 0)});
    job.coefficients.r = toReal6(Extended::fromDouble(0x1p-8));
    job.coefficients.b = toReal6(Extended::fromDouble(0x1p-7));
    const Picture expected = reference(job, 33000, 1);
    EXPECT_EQ(fast(job, 33000, 1), expected);
    EXPECT_NE(expected.pixel(32000, 0), expected.pixel(32767, 0));
    EXPECT_EQ(expected.pixel(32767, 0), expected.pixel(32999, 0));
}

TEST(FastEngine, CoefficientsBeyondTheWindowsRange) {
    // Coefficients the window cannot make take the exact colour path; the picture is the same.
    for (const double coefficient : {0.0, 0x1p-20, 16.0, 17.0, 1000.0}) {
        DrawJob job = jobWith(1, {seed(3.25, 4), seed(20, 9.5)});
        job.coefficients.g = toReal6(Extended::fromDouble(coefficient));
        expectSamePicture(job, 33, 17, "unusual coefficient");
    }
}

TEST(FastEngine, HugeCoordinatesFailAsTheReferenceDoes) {
    // Beyond 2^62 the reference walk itself paints; near 2^127 its distance store overflows.
    const DrawJob far = jobWith(2, {seed(std::ldexp(1.0, 100), 5), seed(3, 4)});
    expectSamePicture(far, 20, 12, "beyond the proven range");

    const DrawJob overflowing =
        jobWith(1, {seed(3, 4), seed(std::ldexp(1.9, 126), std::ldexp(1.9, 126))});
    Picture expected(8, 8);
    Picture actual(8, 8);
    RecordedProgress expectedProgress;
    RecordedProgress actualProgress;
    EXPECT_THROW(drawReference(overflowing, expected, &expectedProgress), FloatingPointOverflow);
    EXPECT_THROW(drawFast(overflowing, actual, &actualProgress, 4), FloatingPointOverflow);
    EXPECT_EQ(actual, expected);
    EXPECT_EQ(actualProgress.positions, expectedProgress.positions);
    EXPECT_EQ(actualProgress.maxima, expectedProgress.maxima);
}

TEST(FastEngine, TheThreadCountNeverChangesThePicture) {
    RandomSource random(2024);
    const DrawJob job = prepareDraw(301, 203, 1, 99, {2, 5, 3}, random);
    const Picture expected = reference(job, 301, 203);
    for (const unsigned threads : {1u, 2u, 3u, 7u, 16u, 0u}) {
        EXPECT_EQ(fast(job, 301, 203, threads), expected) << threads << " threads";
    }
}

TEST(FastEngine, ManySeeds) {
    // Far more seeds than the window offers, dense enough for many to a cell.
    RandomSource random(77);
    for (const std::int32_t step : {1, 4}) {
        const DrawJob job = prepareDraw(100, 80, step, 1500, {1, 4, 2}, random);
        EXPECT_EQ(fast(job, 100, 80), reference(job, 100, 80)) << "step " << step;
    }
    // A tight cluster seen from across the picture: hundreds of seeds at almost one distance.
    std::vector<SeedPoint> cluster;
    for (int i = 0; i < 600; ++i) {
        cluster.push_back(seed(90 + (i % 25) * 0.125, 70 + (i / 25) * 0.0625));
    }
    expectSamePicture(jobWith(1, cluster), 100, 80, "cluster");
}

TEST(FastEngine, ProgressIsTheReferencesOnTheCallingThread) {
    RandomSource random(5);
    // Not multiples of the step, so the bar fills before the walk ends.
    const DrawJob job = prepareDraw(1203, 707, 2, 40, {1, 4, 2}, random);
    Picture expectedPicture(1203, 707);
    RecordedProgress expected;
    drawReference(job, expectedPicture, &expected);

    for (const unsigned threads : {1u, 2u, 8u}) {
        Picture picture(1203, 707);
        RecordedProgress actual;
        drawFast(job, picture, &actual, threads);
        EXPECT_EQ(picture, expectedPicture);
        EXPECT_EQ(actual.maxima, expected.maxima);
        ASSERT_FALSE(actual.positions.empty());
        EXPECT_EQ(actual.positions.front(), 0);
        EXPECT_EQ(actual.positions.back(), expected.positions.back());
        for (std::size_t i = 1; i < actual.positions.size(); ++i) {
            EXPECT_GT(actual.positions[i], actual.positions[i - 1]);
            EXPECT_TRUE(std::binary_search(expected.positions.begin(), expected.positions.end(),
                                           actual.positions[i]))
                << actual.positions[i];
        }
        for (const std::thread::id caller : actual.callers) {
            EXPECT_EQ(caller, std::this_thread::get_id()) << threads << " threads";
        }
        if (threads == 1) {
            EXPECT_GT(actual.positions.size(), 10u) << "the bar should move during the work";
        }
    }
}

TEST(FastEngine, AFailingProgressSinkStopsTheDraw) {
    struct Failing : DrawProgress {
        int calls = 0;
        void setPosition(std::int64_t) override {
            // The second call: after position 0 the walk always reports at least its last request.
            if (++calls == 2) {
                throw std::runtime_error("bar gone");
            }
        }
        void setMaximum(std::int64_t) override {}
    } failing;
    RandomSource random(9);
    const DrawJob job = prepareDraw(900, 700, 1, 30, {1, 4, 2}, random);
    Picture picture(900, 700);
    EXPECT_THROW(drawFast(job, picture, &failing, 4), std::runtime_error);
}

TEST(FastEngine, OnePlanPaintsBandsOfTheSamePicture) {
    RandomSource random(31);
    const DrawJob job = prepareDraw(257, 190, 3, 17, {6, 1, 3}, random);
    const Picture whole = reference(job, 257, 190);
    const FastDrawPlan plan(job, 257, 190);
    std::vector<ColourValue> pixels(257u * 190u);
    for (const auto& [top, bottom] : {std::pair{0, 1}, std::pair{1, 50}, std::pair{50, 50},
                                      std::pair{50, 121}, std::pair{121, 190}}) {
        plan.paintBand(top, bottom, pixels.data() + static_cast<std::size_t>(top) * 257, 3);
    }
    EXPECT_EQ(pixels, whole.pixels());
    Picture painted(257, 190);
    plan.paint(painted, nullptr, 2);
    EXPECT_EQ(painted, whole);
}

TEST(FastEngine, RejectsWhatTheReferenceRejects) {
    const DrawJob stepZero = jobWith(0, {seed(1, 1)});
    Picture picture(5, 5);
    std::vector<ColourValue> out(25);
    EXPECT_THROW(drawFast(stepZero, picture, nullptr), std::invalid_argument);
    EXPECT_THROW(drawFastBand(stepZero, 5, 5, 0, 5, out.data()), std::invalid_argument);
    const DrawJob job = jobWith(1, {seed(1, 1)});
    EXPECT_THROW(drawFastBand(job, 5, 5, -1, 3, out.data()), std::invalid_argument);
    EXPECT_THROW(drawFastBand(job, 5, 5, 3, 6, out.data()), std::invalid_argument);
    EXPECT_THROW(drawFastBand(job, 5, 5, 4, 3, out.data()), std::invalid_argument);
    EXPECT_THROW(FastDrawPlan(job, 5, 5).paint(*std::make_unique<Picture>(6, 5), nullptr),
                 std::invalid_argument);
    EXPECT_THROW(drawFastRegion(job, 5, 5, PictureRegion{1, 0, 5, 5}, out.data()),
                 std::invalid_argument);
    DrawJob tileable = jobWith(2, {seed(1, 1)});
    tileable.tileable = true;
    EXPECT_THROW(FastDrawPlan(tileable, 5, 4), std::invalid_argument);
    Picture empty(0, 4);
    EXPECT_NO_THROW(drawFast(tileable, empty, nullptr));
}

// A region of a picture far larger than memory: only the region is painted, and its pixels are
// the reference's, for a plain and for a tileable picture, the tileable one across its corner.
TEST(FastEngine, ARegionOfAHugePictureIsPaintedAlone) {
    constexpr std::int32_t kSide = 100000;
    RandomSource random(5);
    DrawJob job = prepareDraw(kSide, kSide, 1, 400, {1, 4, 2}, random);
    // Seeds near the region, so that it is not all black.
    for (int i = 0; i < 20; ++i) {
        job.seeds.push_back(seed(50000 + 7 * i, 70000 + 5 * i));
        job.seeds.push_back(seed(kSide - 1 - 3 * i, 2 * i));
    }
    for (const bool tileable : {false, true}) {
        job.tileable = tileable;
        const PictureRegion region = tileable ? PictureRegion{kSide - 40, kSide - 30, 90, 70}
                                              : PictureRegion{50000, 70000, 96, 64};
        const auto pixels =
            static_cast<std::size_t>(region.width) * static_cast<std::size_t>(region.height);
        std::vector<ColourValue> expected(pixels);
        std::vector<ColourValue> actual(pixels);
        drawReferenceRegion(job, kSide, kSide, region, expected.data());
        drawFastRegion(job, kSide, kSide, region, actual.data(), 4);
        EXPECT_EQ(actual, expected) << (tileable ? "tileable" : "plain");
        EXPECT_NE(std::count(expected.begin(), expected.end(), ColourValue{0}),
                  static_cast<std::ptrdiff_t>(pixels));
    }
}

} // namespace
} // namespace dappleorb
