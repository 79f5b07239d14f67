// The window's five settings: one table of the scroll bars' ranges, initial positions, steps and
// readout captions. Every front-end builds its bars from it, and the renderer's options and the
// image editor's operation take their defaults from it.
//
//     for (const SettingRule& rule : kSettingRules) {
//         makeBar(rule.minimum, rule.maximum, rule.initial, rule.lineStep, rule.pageStep);
//         makeLabel(settingReadout(rule.setting, rule.initial));   // readouts.h
//     }
//     const int defaultStep = settingRule(Setting::step).initial;
//
// Plain C++20, constexpr, no dependencies beyond the standard library.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace dappleorb::window {

// The settings, in the window's column order from the top; the index of each in kSettingRules.
enum class Setting : std::uint8_t {
    step,         // the side of the square blocks, in pixels
    seedCount,    // the number of random seeds
    redChannel,   // the colour setting labelled R
    greenChannel, // the colour setting labelled G
    blueChannel,  // the colour setting labelled B
};

inline constexpr std::size_t kSettingCount = 5;

struct SettingRule {
    Setting setting;
    // A short ASCII name for programs that name the settings ("step", "seeds", "r", "g", "b").
    std::string_view name;
    int minimum;
    int maximum;
    int initial;
    // What an arrow (key or button) and a page (trough click, Page Up and Down) move the bar by.
    int lineStep;
    int pageStep;
    // The readout's text before the position, UTF-8.
    std::string_view caption;
};

// The ranges are the window's bars'. Programs that paint pictures of any size (the renderer, the
// image editor's operation) take larger steps and more seeds, because a picture many times the
// window's size needs larger blocks or many more bubbles; their upper limits live with them. The
// lower limits, the channels' whole ranges and every initial position are the same everywhere.
inline constexpr std::array<SettingRule, kSettingCount> kSettingRules{{
    {Setting::step, "step", 1, 9, 3, 1, 1, "Шаг: "},
    {Setting::seedCount, "seeds", 1, 99, 3, 1, 10, "Кол-во: "},
    {Setting::redChannel, "r", 1, 6, 1, 1, 1, "R: "},
    {Setting::greenChannel, "g", 1, 6, 4, 1, 1, "G: "},
    {Setting::blueChannel, "b", 1, 6, 2, 1, 1, "B: "},
}};

constexpr const SettingRule& settingRule(Setting setting) {
    return kSettingRules[static_cast<std::size_t>(setting)];
}

// The five positions, indexed by Setting, as a front-end reads them off its bars.
using SettingPositions = std::array<int, kSettingCount>;

constexpr SettingPositions initialPositions() {
    SettingPositions positions{};
    for (const SettingRule& rule : kSettingRules) {
        positions[static_cast<std::size_t>(rule.setting)] = rule.initial;
    }
    return positions;
}

// The window's first outer size, frame and title bar included, and the width of the column of
// settings along its right edge.
inline constexpr int kFirstOuterWidth = 600;
inline constexpr int kFirstOuterHeight = 400;
inline constexpr int kColumnWidth = 96;

// The picture the first Draw paints in a window without a frame: the first outer size less the
// column. Programs without a window take it as their default picture size (504 x 400).
inline constexpr int kDefaultPictureWidth = kFirstOuterWidth - kColumnWidth;
inline constexpr int kDefaultPictureHeight = kFirstOuterHeight;

// The table is in column order, so that settingRule finds each setting at its own index.
static_assert([] {
    for (std::size_t i = 0; i < kSettingCount; ++i) {
        if (static_cast<std::size_t>(kSettingRules[i].setting) != i) {
            return false;
        }
    }
    return true;
}());

} // namespace dappleorb::window
