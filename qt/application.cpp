#include "qt/application.h"

#include "qt/settings_redirect.h"

void setUpApplication() {
    dappleorb::redirectQtSettingsToNowhere();
}

std::optional<std::string> unpaintableDisplayMessage(int displayDepth) {
    if (displayDepth > 8) {
        return std::nullopt;
    }
    return "dappleorb: the display has " + std::to_string(displayDepth) +
           " bits per pixel; the window needs a display of more than 8 (16-bit or true colour)";
}
