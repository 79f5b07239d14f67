/*
 * Checks that a plan cache hands out the plan matching the settings it is asked for, and that this
 * plan paints the right pixels. The tests start from one small base picture, get a plan from the
 * cache, paint a region with it and compare the result with the reference walk run on the job of
 * the same settings. Plan handles are also compared, since correct pixels alone cannot show
 * whether a plan was reused or built anew. The later tests vary one setting at a time, ask for a
 * picture that is refused, and call the cache from several threads.
 */
#include "render/plan_cache.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace dappleorb {
namespace {

PictureSettings smallPicture() {
    // Both sides are multiples of the step (60 = 15 * 4, 40 = 10 * 4), so a test can turn tileable
    // on without changing the size. The tests below repeat or alter these values and depend on
    // them.
    return PictureSettings{60, 40, 4, 7, ChannelPositions{1, 4, 2}, 12345, false};
}

std::vector<ColourValue> paintedBy(const FastDrawPlan& plan, const PictureRegion& region) {
    std::vector<ColourValue> pixels(static_cast<std::size_t>(region.width) *
                                    static_cast<std::size_t>(region.height));
    plan.paintRegion(region, pixels.data(), 1);
    return pixels;
}

// Goes from the job straight to the reference walk, with no plan or cache involved, so an error in
// either cannot also appear in the expected pixels.
std::vector<ColourValue> referenceOf(const DrawJob& job, const PictureSettings& settings,
                                     const PictureRegion& region) {
    std::vector<ColourValue> pixels(static_cast<std::size_t>(region.width) *
                                    static_cast<std::size_t>(region.height));
    drawReferenceRegion(job, settings.width, settings.height, region, pixels.data());
    return pixels;
}

TEST(PlanCache, TheJobOfTheSettingsIsTheJobOfTheSeed) {
    for (const bool tileable : {false, true}) {
        PictureSettings settings = smallPicture();
        settings.tileable = tileable;
        // The literals repeat smallPicture() and must change with it.
        const DrawJob expected =
            jobFromSeed(60, 40, 4, 7, ChannelPositions{1, 4, 2}, 12345, tileable);
        const DrawJob job = jobFromSettings(settings);
        EXPECT_EQ(job.step, expected.step);
        EXPECT_EQ(job.seeds, expected.seeds);
        EXPECT_EQ(job.tileable, tileable);
        EXPECT_EQ(job.coefficients.r, expected.coefficients.r);
        EXPECT_EQ(job.coefficients.g, expected.coefficients.g);
        EXPECT_EQ(job.coefficients.b, expected.coefficients.b);
    }
}

TEST(PlanCache, RegionsOfOnePictureComeFromOnePlanAndShowThatPicture) {
    PlanCache cache;
    const PictureSettings settings = smallPicture();
    const DrawJob job = jobFromSettings(settings);
    const auto first = cache.planFor(settings);
    const PictureRegion top{0, 0, 60, 13};
    // The regions meet at row 13 and together cover all 40 rows (13 + 27). As 13 is no multiple of
    // the step 4, the seam runs through a row of blocks.
    const PictureRegion bottom{0, 13, 60, 27};
    EXPECT_EQ(paintedBy(*first, top), referenceOf(job, settings, top));
    const auto second = cache.planFor(settings);
    // Compares the handles: an equal plan built a second time would fail here.
    EXPECT_EQ(second, first);
    EXPECT_EQ(paintedBy(*second, bottom), referenceOf(job, settings, bottom));
}

// Each setting on its own names another picture: a comparison that missed one would paint the
// last picture's plan for the new settings.
struct ChangedSetting {
    const char* name;
    // A plain function pointer is enough because the lambdas passed below capture nothing.
    void (*change)(PictureSettings&);
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ChangedSetting; without it a failure would print the raw bytes of the struct.
void PrintTo(const ChangedSetting& changed, std::ostream* out) {
    *out << changed.name;
}

class PlanCacheChange : public ::testing::TestWithParam<ChangedSetting> {};

TEST_P(PlanCacheChange, AnotherSettingGivesThePlanOfThatPicture) {
    PlanCache cache;
    PictureSettings settings = smallPicture();
    const auto kept = cache.planFor(settings);
    GetParam().change(settings);
    const auto made = cache.planFor(settings);
    EXPECT_NE(made, kept);
    // Measured after the change, so the width case compares 64 * 40 pixels, not 60 * 40.
    const PictureRegion whole = wholePicture(settings.width, settings.height);
    EXPECT_EQ(paintedBy(*made, whole), referenceOf(jobFromSettings(settings), settings, whole));
    // The new plan must itself be kept, not just built for one call.
    EXPECT_EQ(cache.planFor(settings), made);
}

// Each value must differ from the one in smallPicture(), or the cache would rightly return the
// kept plan and the test would fail.
INSTANTIATE_TEST_SUITE_P(
    EachSetting, PlanCacheChange,
    ::testing::Values(ChangedSetting{"width", [](PictureSettings& s) { s.width = 64; }},
                      ChangedSetting{"height", [](PictureSettings& s) { s.height = 44; }},
                      ChangedSetting{"step", [](PictureSettings& s) { s.step = 5; }},
                      ChangedSetting{"seedCount", [](PictureSettings& s) { s.seedCount = 8; }},
                      ChangedSetting{"red", [](PictureSettings& s) { s.channels.r = 2; }},
                      ChangedSetting{"green", [](PictureSettings& s) { s.channels.g = 5; }},
                      ChangedSetting{"blue", [](PictureSettings& s) { s.channels.b = 3; }},
                      ChangedSetting{"seed", [](PictureSettings& s) { s.seed = 12346; }},
                      ChangedSetting{"tileable", [](PictureSettings& s) { s.tileable = true; }}),
    [](const ::testing::TestParamInfo<ChangedSetting>& info) {
        // Becomes part of the test's name, so each name must be unique and hold only letters and
        // digits.
        return std::string(info.param.name);
    });

TEST(PlanCache, SettingsThatNameNoPictureAreRefusedAndTheNextGoodOnesPlanned) {
    PlanCache cache;
    PictureSettings bad = smallPicture();
    bad.tileable = true;
    // 61 = 15 * 4 + 1, so whole blocks no longer fit the width, which a tileable picture requires.
    bad.width = 61;
    EXPECT_THROW(cache.planFor(bad), std::invalid_argument);
    const PictureSettings good = smallPicture();
    const auto plan = cache.planFor(good);
    ASSERT_NE(plan, nullptr);
    const PictureRegion whole = wholePicture(good.width, good.height);
    EXPECT_EQ(paintedBy(*plan, whole), referenceOf(jobFromSettings(good), good, whole));
}

// The image editor asks for tiles of one picture from several threads at once.
TEST(PlanCache, ThreadsAskingAtOnceAllPaintThePicture) {
    PlanCache cache;
    const PictureSettings settings = smallPicture();
    const PictureRegion whole = wholePicture(settings.width, settings.height);
    const std::vector<ColourValue> expected =
        referenceOf(jobFromSettings(settings), settings, whole);
    // Sized before any thread starts: growing it later would move the elements the threads write
    // to. Each thread writes only its own element, so no lock is needed here.
    std::vector<std::vector<ColourValue>> painted(4);
    std::vector<std::thread> threads;
    for (auto& pixels : painted) {
        threads.emplace_back([&] { pixels = paintedBy(*cache.planFor(settings), whole); });
    }
    // Joining comes before the results are read, and a std::thread destroyed while still joinable
    // would end the program.
    for (auto& thread : threads) {
        thread.join();
    }
    for (const auto& pixels : painted) {
        EXPECT_EQ(pixels, expected);
    }
}

} // namespace
} // namespace dappleorb
