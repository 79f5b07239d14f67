// Keeps Qt's own stored settings out of the run. Qt's file dialog reads its folder history, last
// folder and view from the user's settings when it is made and writes them back when it is
// destroyed, and offers no switch against either. The program keeps nothing between runs: where
// those settings are files (not the registry of Windows or the preferences of macOS), they are
// looked for below the null device, where none can be read or made.
#pragma once

namespace dappleorb {

// Called once at start-up, after the QApplication exists and before any window is made.
void redirectQtSettingsToNowhere();

} // namespace dappleorb
