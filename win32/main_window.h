// The main window: the picture area on the left, the column of settings and commands on the
// right, laid out from the form in the program's resources (main_window.rc). What the window
// does is the window core's (window_core.h); this class is its Win32 front-end.
#pragma once

#include "accessible_control.h"
#include "form.h"
#include "save_dialog.h"
#include "screen_scale.h"
#include "window_core.h"

#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace dappleorb::win32 {

class MainWindow final : public window::WindowFrontEnd {
  public:
    // Registers the window classes of the main window, its picture area and its column.
    static void registerClasses(HINSTANCE instance);

    // Makes the window, hidden, with its controls at their initial values; the Draw command's
    // random source is seeded from seed.
    explicit MainWindow(std::uint64_t seed);
    ~MainWindow() override;
    MainWindow(const MainWindow&) = delete;
    MainWindow& operator=(const MainWindow&) = delete;

    // The first showing: centred on the screen at the form's size.
    void show(int showCommand);
    HWND handle() const { return window_; }

    // The front-end's side of the window core. The outer size is in layout pixels (96 per
    // inch), the measure of the core's limits; the picture area's size is in the screen's.
    int outerWidth() const override;
    int outerHeight() const override;
    void setOuterWidth(int width) override;
    void setOuterHeight(int height) override;
    void setProgressMaximum(int maximum) override;
    void setProgressPosition(int position) override;
    void showPicture(const Picture& picture, int depth, std::string_view description) override;
    std::optional<std::string> chooseFileName() override;
    bool askToConfirm(std::string_view question) override;
    void showMessage(std::string_view text) override;
    void showFailure(std::string_view message) override;
    int settingPosition(window::Setting setting) const override;
    void showSettingReadout(window::Setting setting, std::string_view text) override;
    int pictureAreaWidth() const override;
    int pictureAreaHeight() const override;
    void showPictureSize(std::string_view text) override;
    int displayDepth() const override;
    void closeWindow() override;

  private:
    static LRESULT CALLBACK windowProcedure(HWND, UINT, WPARAM, LPARAM);
    static LRESULT CALLBACK columnProcedure(HWND, UINT, WPARAM, LPARAM);
    static LRESULT CALLBACK pictureProcedure(HWND, UINT, WPARAM, LPARAM);
    // The system's controls that a screen reader names from the window core's texts.
    static LRESULT CALLBACK annotatedControlProcedure(HWND, UINT, WPARAM, LPARAM, UINT_PTR,
                                                      DWORD_PTR);

    LRESULT handleWindowMessage(UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT handleColumnMessage(HWND column, UINT message, WPARAM wParam, LPARAM lParam);
    void paintPictureArea(HWND area);
    // What a screen reader is told of a control beyond what the system's object says.
    AccessibleAnnotation annotationOf(HWND control) const;

    void createContents();
    void layOut();
    SIZE outerSize() const;
    RECT pictureAreaClient() const;
    // A scroll request on a setting's bar, as the platform's standard bar handles it.
    void moveSetting(HWND bar, int request);
    void activate(bool active);
    HWND control(int id) const;
    BITMAPINFO bitmapFormat() const;

    HWND window_ = nullptr;
    HWND pictureArea_ = nullptr;
    HWND column_ = nullptr;
    HFONT font_ = nullptr;
    ScreenScale scale_;
    Form windowForm_;
    Form columnForm_;
    std::vector<ControlColour> textColours_;
    window::WindowCore core_;
    SaveDialog saveDialog_;
    // The last Draw's picture as the screen takes it: a top-down 32-bit section.
    HBITMAP pictureBitmap_ = nullptr;
    void* pictureBits_ = nullptr;
    SIZE pictureSize_{};
    // What the picture area shows, for a screen reader.
    std::wstring pictureDescription_;
    // Size reports before the form is loaded do not reach the core.
    bool loaded_ = false;
    // The control that had the focus when the window was last deactivated; none before the
    // first activation, which gives it to the first tab stop.
    HWND lastFocus_ = nullptr;
};

} // namespace dappleorb::win32
