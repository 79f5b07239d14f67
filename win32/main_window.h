// The main window: the picture area on the left, the column of settings and commands on the
// right, laid out from the form in the program's resources (main_window.rc).
#pragma once

#include "form.h"
#include "picture.h"
#include "random.h"
#include "save_command.h"

#include <windows.h>

#include <array>
#include <cstdint>
#include <optional>

namespace dappleorb::win32 {

class MainWindow {
  public:
    // Registers the window classes of the main window, its picture area and its column.
    static void registerClasses(HINSTANCE instance);

    // Makes the window, hidden, with its controls at their initial values; the random source is
    // seeded from seed.
    explicit MainWindow(std::uint64_t seed);
    ~MainWindow();
    MainWindow(const MainWindow&) = delete;
    MainWindow& operator=(const MainWindow&) = delete;

    // The first showing: centred on the screen at the form's size.
    void show(int showCommand);
    HWND handle() const { return window_; }

  private:
    static LRESULT CALLBACK windowProcedure(HWND, UINT, WPARAM, LPARAM);
    static LRESULT CALLBACK columnProcedure(HWND, UINT, WPARAM, LPARAM);
    static LRESULT CALLBACK pictureProcedure(HWND, UINT, WPARAM, LPARAM);

    LRESULT handleWindowMessage(UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT handleColumnMessage(HWND column, UINT message, WPARAM wParam, LPARAM lParam);
    void paintPictureArea(HWND area);
    // The last Draw's picture into the bitmap the picture area shows, and the area redrawn.
    void showPicture();
    BITMAPINFO screenFormat() const;

    void createContents();
    void layOut();
    // After every size change: the outer size back within the limits, then the size readout.
    void holdSizeWithinLimits();
    void showPictureSize();
    void setOuterSize(int width, int height);
    SIZE outerSize() const;

    void moveSetting(HWND bar, int request);
    void draw();
    void save();
    void exitProgram();
    void activate(bool active);

    HWND control(int id) const;

    HWND window_ = nullptr;
    HWND pictureArea_ = nullptr;
    HWND column_ = nullptr;
    HFONT font_ = nullptr;
    Form windowForm_;
    Form columnForm_;
    std::vector<ControlColour> textColours_;
    RandomSource random_;
    // The last Draw's picture, its depth, and its pixels as the screen takes them.
    std::optional<Picture> picture_;
    int pictureDepth_ = 32;
    HBITMAP pictureBitmap_ = nullptr;
    void* pictureBits_ = nullptr;
    SaveCommand saveCommand_;
    // Size reports before the form is loaded do not reach holdSizeWithinLimits.
    bool loaded_ = false;
    // The control that had the focus when the window was last deactivated; none before the
    // first activation, which gives it to the first tab stop.
    HWND lastFocus_ = nullptr;
};

} // namespace dappleorb::win32
