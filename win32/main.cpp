// The window program's entry routine: the window classes, the main window, the message loop.
#include "draw_seed.h"
#include "failure_report.h"
#include "main_window.h"
#include "message_boxes.h"

#include <windows.h>

#include <commctrl.h>

#include <memory>

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int showCommand) {
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_PROGRESS_CLASS | ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&controls);

    std::unique_ptr<dappleorb::win32::MainWindow> window;
    try {
        dappleorb::win32::MainWindow::registerClasses(instance);
        window = std::make_unique<dappleorb::win32::MainWindow>(dappleorb::win32::drawSeedForRun());
    } catch (...) {
        // No window to go on with.
        dappleorb::win32::showFailureMessage(nullptr, dappleorb::window::currentFailureMessage());
        return 1;
    }
    window->show(showCommand);

    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        // The dialog manager's keys: Tab and Shift+Tab walk the tab stops, Space and Enter click
        // the focused button.
        if (window->handle() && IsDialogMessageW(window->handle(), &message)) {
            continue;
        }
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return 0;
}
