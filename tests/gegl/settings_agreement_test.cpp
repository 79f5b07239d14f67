// The operation's defaults and ranges are the window's settings table's: the same initial
// positions and lower limits everywhere, the channels' whole ranges, and the window's upper
// limits of the step and the seed count as the operation's offered range (it takes more).
#include "window/settings.h"

#include <gegl-paramspecs.h>
#include <gegl.h>
#include <gtest/gtest.h>

#include <string>

namespace {

using dappleorb::window::Setting;
using dappleorb::window::settingRule;

class GeglLibrary : public ::testing::Environment {
  public:
    void SetUp() override { gegl_init(nullptr, nullptr); }
    void TearDown() override { gegl_exit(); }
};
const auto* const kLibrary = ::testing::AddGlobalTestEnvironment(new GeglLibrary);

const GParamSpecInt* intProperty(const char* name) {
    GParamSpec* found = gegl_operation_find_property("dappleorb:bubbles", name);
    return found != nullptr && G_IS_PARAM_SPEC_INT(found) ? G_PARAM_SPEC_INT(found) : nullptr;
}

TEST(GeglSettings, TheOperationTakesTheWindowsDefaultsAndRanges) {
    ASSERT_TRUE(gegl_has_operation("dappleorb:bubbles"));
    const struct {
        const char* property;
        Setting setting;
        bool takesMore; // upper limit of its own, the window's as the offered range
    } cases[] = {
        {"step", Setting::step, true},      {"seeds", Setting::seedCount, true},
        {"r", Setting::redChannel, false},  {"g", Setting::greenChannel, false},
        {"b", Setting::blueChannel, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.property);
        const GParamSpecInt* property = intProperty(c.property);
        ASSERT_NE(property, nullptr);
        const auto& rule = settingRule(c.setting);
        EXPECT_EQ(property->default_value, rule.initial);
        EXPECT_EQ(property->minimum, rule.minimum);
        const auto* offered = GEGL_PARAM_SPEC_INT(property);
        EXPECT_EQ(offered->ui_minimum, rule.minimum);
        EXPECT_EQ(offered->ui_maximum, rule.maximum);
        if (c.takesMore) {
            EXPECT_GT(property->maximum, rule.maximum);
        } else {
            EXPECT_EQ(property->maximum, rule.maximum);
        }
    }
    const GParamSpecInt* width = intProperty("width");
    const GParamSpecInt* height = intProperty("height");
    ASSERT_NE(width, nullptr);
    ASSERT_NE(height, nullptr);
    EXPECT_EQ(width->default_value, dappleorb::window::kDefaultPictureWidth);
    EXPECT_EQ(height->default_value, dappleorb::window::kDefaultPictureHeight);
}

} // namespace
