// The readouts' texts, the settings table they come from, and the handler that writes them.
#include "fake_front_end.h"
#include "readouts.h"
#include "settings.h"

#include <gtest/gtest.h>

#include <iterator>
#include <set>
#include <string>

namespace dappleorb::window {
namespace {

struct ReadoutCase {
    Setting setting;
    int position;
    const char* text;
};

// The captions end in one blank after the colon; R, G and B are Latin capitals and the hyphen is
// the plain hyphen-minus.
constexpr ReadoutCase kReadoutCases[] = {
    {Setting::step, 3, "Шаг: 3"},         {Setting::step, 1, "Шаг: 1"},
    {Setting::step, 9, "Шаг: 9"},         {Setting::seedCount, 3, "Кол-во: 3"},
    {Setting::seedCount, 1, "Кол-во: 1"}, {Setting::seedCount, 99, "Кол-во: 99"},
    {Setting::redChannel, 1, "R: 1"},     {Setting::redChannel, 6, "R: 6"},
    {Setting::greenChannel, 4, "G: 4"},   {Setting::greenChannel, 1, "G: 1"},
    {Setting::blueChannel, 2, "B: 2"},    {Setting::blueChannel, 6, "B: 6"},
};

TEST(SettingReadout, CaptionThenPlainDecimal) {
    for (const ReadoutCase& c : kReadoutCases) {
        EXPECT_EQ(settingReadout(c.setting, c.position), c.text);
    }
}

TEST(SettingReadout, TheFirstTextsNameTheInitialPositions) {
    const std::pair<Setting, const char*> firstTexts[] = {
        {Setting::step, "Шаг: 3"},      {Setting::seedCount, "Кол-во: 3"},
        {Setting::redChannel, "R: 1"},  {Setting::greenChannel, "G: 4"},
        {Setting::blueChannel, "B: 2"},
    };
    for (const auto& [setting, text] : firstTexts) {
        EXPECT_EQ(settingReadout(setting, settingRule(setting).initial), text);
    }
}

TEST(PictureSizeReadout, WidthXHeightWithNothingBetween) {
    const struct {
        int width;
        int height;
        const char* text;
    } cases[] = {
        {496, 366, "496x366"},           {1, 1, "1x1"}, {704, 570, "704x570"}, {10, 100, "10x100"},
        {2147483647, 7, "2147483647x7"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(pictureSizeReadout(c.width, c.height), c.text);
    }
}

// A bar's name is its readout's caption without the colon and blank; the picture's description
// is its size and its step and seed count, each as its readout writes it.
TEST(AccessibleTexts, BarNamesAndThePicturesDescription) {
    const std::pair<Setting, const char*> names[] = {
        {Setting::step, "Шаг"},       {Setting::seedCount, "Кол-во"}, {Setting::redChannel, "R"},
        {Setting::greenChannel, "G"}, {Setting::blueChannel, "B"},
    };
    for (const auto& [setting, name] : names) {
        EXPECT_EQ(settingName(setting), name);
    }
    const struct {
        int width;
        int height;
        int step;
        int seeds;
        const char* description;
    } pictures[] = {
        {496, 366, 3, 3, "496x366, Шаг: 3, Кол-во: 3"},
        {1, 1, 1, 1, "1x1, Шаг: 1, Кол-во: 1"},
        {704, 570, 9, 99, "704x570, Шаг: 9, Кол-во: 99"},
    };
    for (const auto& c : pictures) {
        SettingPositions positions = initialPositions();
        positions[static_cast<std::size_t>(Setting::step)] = c.step;
        positions[static_cast<std::size_t>(Setting::seedCount)] = c.seeds;
        // The channels do not show in the description.
        positions[static_cast<std::size_t>(Setting::redChannel)] = 6;
        EXPECT_EQ(pictureDescription(c.width, c.height, positions), c.description);
    }
}

// The window's bars as they are: ranges, first positions, steps, names and captions.
TEST(SettingsTable, HoldsTheWindowsBars) {
    const struct {
        Setting setting;
        std::string_view name;
        int minimum, maximum, initial, lineStep, pageStep;
        std::string_view caption;
    } expected[] = {
        {Setting::step, "step", 1, 9, 3, 1, 1, "Шаг: "},
        {Setting::seedCount, "seeds", 1, 99, 3, 1, 10, "Кол-во: "},
        {Setting::redChannel, "r", 1, 6, 1, 1, 1, "R: "},
        {Setting::greenChannel, "g", 1, 6, 4, 1, 1, "G: "},
        {Setting::blueChannel, "b", 1, 6, 2, 1, 1, "B: "},
    };
    ASSERT_EQ(std::size(expected), kSettingRules.size());
    for (const auto& e : expected) {
        SCOPED_TRACE(std::string(e.name));
        const SettingRule& rule = settingRule(e.setting);
        EXPECT_EQ(rule.name, e.name);
        EXPECT_EQ(rule.minimum, e.minimum);
        EXPECT_EQ(rule.maximum, e.maximum);
        EXPECT_EQ(rule.initial, e.initial);
        EXPECT_EQ(rule.lineStep, e.lineStep);
        EXPECT_EQ(rule.pageStep, e.pageStep);
        EXPECT_EQ(rule.caption, e.caption);
    }
    EXPECT_EQ(initialPositions(), (SettingPositions{3, 3, 1, 4, 2}));
    EXPECT_EQ(kDefaultPictureWidth, 504);
    EXPECT_EQ(kDefaultPictureHeight, 400);
}

// Every bar a front-end builds from the table can reach its initial position and move.
TEST(SettingsTable, EveryRuleMakesAWorkingBar) {
    std::set<std::string_view> names;
    for (const SettingRule& rule : kSettingRules) {
        SCOPED_TRACE(std::string(rule.name));
        EXPECT_LT(rule.minimum, rule.maximum);
        EXPECT_GE(rule.initial, rule.minimum);
        EXPECT_LE(rule.initial, rule.maximum);
        EXPECT_GE(rule.lineStep, 1);
        EXPECT_GE(rule.pageStep, rule.lineStep);
        EXPECT_LE(rule.pageStep, rule.maximum - rule.minimum);
        EXPECT_EQ(&settingRule(rule.setting), &rule);
        EXPECT_EQ(initialPositions()[static_cast<std::size_t>(rule.setting)], rule.initial);
        EXPECT_TRUE(names.insert(rule.name).second);
        EXPECT_EQ(rule.caption.substr(rule.caption.size() - 2), ": ");
    }
}

// The handler reads the bar when it runs and writes its own readout only.
TEST(SettingChanged, WritesThePositionOfTheMomentIntoItsOwnReadout) {
    for (const ReadoutCase& c : kReadoutCases) {
        testing::FakeFrontEnd frontEnd;
        WindowCore core(frontEnd, 1);
        frontEnd.positions[static_cast<std::size_t>(c.setting)] = c.position;
        core.settingChanged(c.setting);
        for (const SettingRule& rule : kSettingRules) {
            const std::string& shown = frontEnd.readouts[static_cast<std::size_t>(rule.setting)];
            EXPECT_EQ(shown, rule.setting == c.setting ? c.text : "") << c.text;
        }
        EXPECT_TRUE(frontEnd.failures.empty());
    }
}

} // namespace
} // namespace dappleorb::window
