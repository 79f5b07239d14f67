// The texts of the window's readouts: each setting's label and the picture-size label.
//
//     label.setText(settingReadout(Setting::seedCount, bar.position()));   // "Кол-во: 42"
//     sizeLabel.setText(pictureSizeReadout(area.width(), area.height()));  // "496x366"
//
// UTF-8 texts; no state.
#pragma once

#include "settings.h"

#include <string>

namespace dappleorb::window {

// The setting's caption followed by the position in plain decimal.
std::string settingReadout(Setting setting, int position);

// The width, the letter x and the height, in plain decimal, nothing between them.
std::string pictureSizeReadout(int width, int height);

} // namespace dappleorb::window
