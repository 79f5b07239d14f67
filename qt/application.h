// What the window program sets up for the application as a whole before its window is made.
#pragma once

#include <optional>
#include <string>

// Keeps Qt's stored settings out of the run (settings_redirect.h). Called once, after the
// QApplication exists and before any window is made.
void setUpApplication();

// Qt cannot paint on a display of 8 bits per pixel or fewer (its windows would stay blank and its
// dialogs crash): the message that refuses such a display, or nothing for one it can paint on.
std::optional<std::string> unpaintableDisplayMessage(int displayDepth);
