// The texts of the window's readouts: each setting's label and the picture-size label; and the
// names and descriptions that a screen reader reads for the bars and the picture.
//
//     label.setText(settingReadout(Setting::seedCount, bar.position()));   // "Кол-во: 42"
//     sizeLabel.setText(pictureSizeReadout(area.width(), area.height()));  // "496x366"
//     bar.setAccessibleName(settingName(Setting::seedCount));             // "Кол-во"
//
// UTF-8 texts; no state.
#pragma once

#include "settings.h"

#include <string>
#include <string_view>

namespace dappleorb::window {

// The setting's caption followed by the position in plain decimal.
std::string settingReadout(Setting setting, int position);

// The width, the letter x and the height, in plain decimal, nothing between them.
std::string pictureSizeReadout(int width, int height);

// The setting's caption without the colon and blank that end it: its bar's name.
std::string_view settingName(Setting setting);

// What the picture of a Draw shows: its size as the size readout writes it, then its step and
// seed count as their readouts write them, each after a comma and a blank
// ("496x366, Шаг: 3, Кол-во: 3").
std::string pictureDescription(int width, int height, const SettingPositions& positions);

} // namespace dappleorb::window
