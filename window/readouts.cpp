#include "readouts.h"

namespace dappleorb::window {
namespace {

constexpr std::string_view kCaptionEnd = ": ";

static_assert(
    [] {
        for (const SettingRule& rule : kSettingRules) {
            if (!rule.caption.ends_with(kCaptionEnd) || rule.caption.size() == kCaptionEnd.size()) {
                return false;
            }
        }
        return true;
    }(),
    "every caption is a name followed by a colon and a blank");

} // namespace

std::string settingReadout(Setting setting, int position) {
    return std::string(settingRule(setting).caption) + std::to_string(position);
}

std::string pictureSizeReadout(int width, int height) {
    return std::to_string(width) + 'x' + std::to_string(height);
}

std::string_view settingName(Setting setting) {
    std::string_view caption = settingRule(setting).caption;
    caption.remove_suffix(kCaptionEnd.size());
    return caption;
}

std::string pictureDescription(int width, int height, const SettingPositions& positions) {
    std::string description = pictureSizeReadout(width, height);
    for (const Setting setting : {Setting::step, Setting::seedCount}) {
        description += ", " + settingReadout(setting, positions[static_cast<std::size_t>(setting)]);
    }
    return description;
}

} // namespace dappleorb::window
