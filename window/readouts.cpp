#include "readouts.h"

namespace dappleorb::window {

std::string settingReadout(Setting setting, int position) {
    return std::string(settingRule(setting).caption) + std::to_string(position);
}

std::string pictureSizeReadout(int width, int height) {
    return std::to_string(width) + 'x' + std::to_string(height);
}

} // namespace dappleorb::window
