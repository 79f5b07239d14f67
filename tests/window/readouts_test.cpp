// The readouts' texts, the settings table they come from, and the handler that writes them.
#include "colour.h"
#include "draw.h"
#include "fake_front_end.h"
#include "readouts.h"
#include "settings.h"

#include <gtest/gtest.h>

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

// Every bar a front-end builds from the table can reach its initial position and move.
TEST(SettingsTable, EveryRuleMakesAWorkingBar) {
    std::set<std::string_view> names;
    for (const SettingRule& rule : kSettingRules) {
        SCOPED_TRACE(std::string(rule.name));
        EXPECT_LT(rule.minimum, rule.maximum);
        EXPECT_TRUE(withinRange(rule.setting, rule.initial));
        EXPECT_FALSE(withinRange(rule.setting, rule.minimum - 1));
        EXPECT_FALSE(withinRange(rule.setting, rule.maximum + 1));
        EXPECT_GE(rule.lineStep, 1);
        EXPECT_GE(rule.pageStep, rule.lineStep);
        EXPECT_LE(rule.pageStep, rule.maximum - rule.minimum);
        EXPECT_EQ(&settingRule(rule.setting), &rule);
        EXPECT_EQ(initialPositions()[static_cast<std::size_t>(rule.setting)], rule.initial);
        EXPECT_TRUE(names.insert(rule.name).second);
        EXPECT_EQ(rule.caption.substr(rule.caption.size() - 2), ": ");
    }
}

// The render core keeps defaults of its own for callers that build a job by hand; they are the
// table's initial positions.
TEST(SettingsTable, TheRenderCoresDefaultsAreTheInitialPositions) {
    EXPECT_EQ(DrawJob{}.step, settingRule(Setting::step).initial);
    const ChannelPositions channels{};
    EXPECT_EQ(channels.r, settingRule(Setting::redChannel).initial);
    EXPECT_EQ(channels.g, settingRule(Setting::greenChannel).initial);
    EXPECT_EQ(channels.b, settingRule(Setting::blueChannel).initial);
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
