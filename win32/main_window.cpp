#include "main_window.h"

#include "draw.h"
#include "draw_fast.h"
#include "message_boxes.h"
#include "resource_ids.h"
#include "settings.h"
#include "text.h"

#include <commctrl.h>

#include <algorithm>
#include <stdexcept>
#include <string>

namespace dappleorb::win32 {
namespace {

constexpr wchar_t kWindowClass[] = L"DappleorbMainWindow";
constexpr wchar_t kColumnClass[] = L"DappleorbControlColumn";
constexpr wchar_t kPictureAreaClass[] = L"DappleorbPictureArea";

// Limits of the window's outer size, frame and title bar included.
constexpr int kMinOuterWidth = 350;
constexpr int kMaxOuterWidth = 800;
constexpr int kMinOuterHeight = 350;
constexpr int kMaxOuterHeight = 600;

// Each setting's bar and the label that reads it out.
struct SettingControls {
    window::Setting setting;
    int barId;
    int readoutId;
};
constexpr std::array<SettingControls, window::kSettingCount> kSettingControls{{
    {window::Setting::step, IDC_STEP_BAR, IDC_STEP_READOUT},
    {window::Setting::seedCount, IDC_SEED_COUNT_BAR, IDC_SEED_COUNT_READOUT},
    {window::Setting::redChannel, IDC_RED_CHANNEL_BAR, IDC_RED_CHANNEL_READOUT},
    {window::Setting::greenChannel, IDC_GREEN_CHANNEL_BAR, IDC_GREEN_CHANNEL_READOUT},
    {window::Setting::blueChannel, IDC_BLUE_CHANNEL_BAR, IDC_BLUE_CHANNEL_READOUT},
}};

const SettingControls* settingOfBar(int barId) {
    for (const SettingControls& controls : kSettingControls) {
        if (controls.barId == barId) {
            return &controls;
        }
    }
    return nullptr;
}

int barPosition(HWND bar) {
    return GetScrollPos(bar, SB_CTL);
}

// The bits per pixel of a picture for a display of displayDepth bits: 32 on a true-colour
// display, otherwise the least depth a bitmap can have that holds the display's colours.
int pictureDepthForDisplay(int displayDepth) {
    for (const int depth : {1, 4, 8, 16}) {
        if (displayDepth <= depth) {
            return depth;
        }
    }
    return 32;
}

int displayDepth() {
    const HDC screen = GetDC(nullptr);
    const int depth = GetDeviceCaps(screen, BITSPIXEL) * GetDeviceCaps(screen, PLANES);
    ReleaseDC(nullptr, screen);
    return depth;
}

// Feeds the walk's progress to the bar. The bar holds a request past its maximum at the
// maximum itself; it is redrawn at once, as the message loop does not run during the walk.
class ProgressBarFeed final : public DrawProgress {
  public:
    explicit ProgressBarFeed(HWND bar) : bar_(bar) {}

    void setPosition(std::int64_t position) override {
        SendMessageW(bar_, PBM_SETPOS, static_cast<WPARAM>(clamped(position)), 0);
        UpdateWindow(bar_);
    }
    void setMaximum(std::int64_t maximum) override {
        SendMessageW(bar_, PBM_SETRANGE32, 0, static_cast<LPARAM>(clamped(maximum)));
        UpdateWindow(bar_);
    }

  private:
    static int clamped(std::int64_t value) {
        return static_cast<int>(std::clamp<std::int64_t>(value, 0, INT32_MAX));
    }
    HWND bar_;
};

MainWindow* windowOf(HWND hwnd) {
    return reinterpret_cast<MainWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
}

} // namespace

void MainWindow::registerClasses(HINSTANCE instance) {
    const HICON icon = LoadIconW(instance, MAKEINTRESOURCEW(IDI_DAPPLEORB));
    const struct {
        LPCWSTR name;
        WNDPROC procedure;
        HBRUSH background;
        HICON icon;
    } classes[] = {
        // The window's background is black, and so is the picture area before the first Draw.
        {kWindowClass, windowProcedure, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)), icon},
        {kPictureAreaClass, pictureProcedure, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)),
         nullptr},
        {kColumnClass, columnProcedure, GetSysColorBrush(COLOR_BTNFACE), nullptr},
    };
    for (const auto& windowClass : classes) {
        WNDCLASSEXW description{};
        description.cbSize = sizeof description;
        description.style = CS_HREDRAW | CS_VREDRAW;
        description.lpfnWndProc = windowClass.procedure;
        description.hInstance = instance;
        description.hIcon = windowClass.icon;
        description.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        description.hbrBackground = windowClass.background;
        description.lpszClassName = windowClass.name;
        if (!RegisterClassExW(&description)) {
            throw std::runtime_error("the window's class cannot be registered");
        }
    }
}

MainWindow::MainWindow(std::uint64_t seed)
    : windowForm_(loadForm(IDD_MAIN_WINDOW)), columnForm_(loadForm(IDD_CONTROL_COLUMN)),
      textColours_(loadControlColours(IDR_TEXT_COLOURS)), random_(seed) {
    const RECT& bounds = windowForm_.bounds;
    // The template's low style bits are the form's own; the window takes the window styles.
    CreateWindowExW(0, kWindowClass, windowForm_.title.c_str(), windowForm_.style & 0xFFFF0000u,
                    bounds.left, bounds.top, bounds.right - bounds.left, bounds.bottom - bounds.top,
                    nullptr, nullptr, GetModuleHandleW(nullptr), this);
    if (!window_) {
        throw std::runtime_error("the main window cannot be made");
    }
}

MainWindow::~MainWindow() {
    if (window_) {
        DestroyWindow(window_);
    }
    if (pictureBitmap_) {
        DeleteObject(pictureBitmap_);
    }
    if (font_) {
        DeleteObject(font_);
    }
}

void MainWindow::show(int showCommand) {
    const SIZE outer = outerSize();
    const int left = (GetSystemMetrics(SM_CXSCREEN) - outer.cx) / 2;
    const int top = (GetSystemMetrics(SM_CYSCREEN) - outer.cy) / 2;
    SetWindowPos(window_, nullptr, left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    runReportingFailures(window_, [this] { showPictureSize(); });
    ShowWindow(window_, showCommand);
    UpdateWindow(window_);
}

LRESULT CALLBACK MainWindow::windowProcedure(HWND hwnd, UINT message, WPARAM wParam,
                                             LPARAM lParam) {
    if (message == WM_NCCREATE) {
        auto* self =
            static_cast<MainWindow*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
        self->window_ = hwnd;
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    }
    MainWindow* self = windowOf(hwnd);
    if (!self) {
        return DefWindowProcW(hwnd, message, wParam, lParam);
    }
    const LRESULT result = self->handleWindowMessage(message, wParam, lParam);
    if (message == WM_NCDESTROY) {
        self->window_ = nullptr;
    }
    return result;
}

LRESULT MainWindow::handleWindowMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_CREATE: {
        bool made = false;
        runReportingFailures(window_, [this, &made] {
            createContents();
            made = true;
        });
        if (!made) {
            return -1;
        }
        loaded_ = true;
        return 0;
    }
    case WM_SIZE:
        if (wParam != SIZE_MINIMIZED) {
            layOut();
            if (loaded_) {
                runReportingFailures(window_, [this] {
                    holdSizeWithinLimits();
                    showPictureSize();
                });
            }
        }
        return 0;
    case WM_GETMINMAXINFO: {
        auto* limits = reinterpret_cast<MINMAXINFO*>(lParam);
        limits->ptMinTrackSize = POINT{kMinOuterWidth, kMinOuterHeight};
        limits->ptMaxTrackSize = POINT{kMaxOuterWidth, kMaxOuterHeight};
        limits->ptMaxSize = POINT{kMaxOuterWidth, kMaxOuterHeight};
        return 0;
    }
    case WM_ACTIVATE:
        activate(LOWORD(wParam) != WA_INACTIVE);
        return 0;
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(window_, message, wParam, lParam);
}

void MainWindow::activate(bool active) {
    if (!active) {
        const HWND focus = GetFocus();
        if (focus && IsChild(window_, focus)) {
            lastFocus_ = focus;
        }
        return;
    }
    if (!lastFocus_ || !IsWindow(lastFocus_)) {
        lastFocus_ = GetNextDlgTabItem(window_, nullptr, FALSE);
    }
    SetFocus(lastFocus_);
}

void MainWindow::createContents() {
    font_ = createFormFont(windowForm_);
    createControls(windowForm_, window_, font_);
    pictureArea_ = GetDlgItem(window_, IDC_PICTURE_AREA);
    column_ = GetDlgItem(window_, IDC_CONTROL_COLUMN);
    SetWindowLongPtrW(pictureArea_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    SetWindowLongPtrW(column_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    createControls(columnForm_, column_, font_);
    // The bars' ranges and first positions come from the settings table; the readouts' first
    // texts from the form, which names the same positions. Nothing is read out yet.
    for (const SettingControls& controls : kSettingControls) {
        const window::SettingRule& rule = window::settingRule(controls.setting);
        SCROLLINFO range{};
        range.cbSize = sizeof range;
        range.fMask = SIF_RANGE | SIF_POS | SIF_PAGE;
        range.nMin = rule.minimum;
        range.nMax = rule.maximum;
        range.nPos = rule.initial;
        SetScrollInfo(control(controls.barId), SB_CTL, &range, FALSE);
    }
    layOut();
}

HWND MainWindow::control(int id) const {
    return GetDlgItem(column_, id);
}

void MainWindow::layOut() {
    if (!pictureArea_ || !column_) {
        return;
    }
    RECT client;
    GetClientRect(window_, &client);
    const RECT& columnBounds = windowForm_.controls.at(1).bounds;
    const int columnWidth = columnBounds.right - columnBounds.left;
    const int pictureWidth = std::max(0, static_cast<int>(client.right) - columnWidth);
    MoveWindow(pictureArea_, 0, 0, pictureWidth, client.bottom, TRUE);
    MoveWindow(column_, pictureWidth, 0, columnWidth, client.bottom, TRUE);
}

SIZE MainWindow::outerSize() const {
    RECT outer;
    GetWindowRect(window_, &outer);
    return SIZE{outer.right - outer.left, outer.bottom - outer.top};
}

void MainWindow::setOuterSize(int width, int height) {
    SetWindowPos(window_, nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void MainWindow::holdSizeWithinLimits() {
    const SIZE before = outerSize();
    if (before.cx > kMaxOuterWidth) {
        setOuterSize(kMaxOuterWidth, before.cy);
    } else if (before.cx < kMinOuterWidth) {
        setOuterSize(kMinOuterWidth, before.cy);
    }
    const SIZE after = outerSize();
    if (after.cy > kMaxOuterHeight) {
        setOuterSize(after.cx, kMaxOuterHeight);
    } else if (after.cy < kMinOuterHeight) {
        setOuterSize(after.cx, kMinOuterHeight);
    }
}

void MainWindow::showPictureSize() {
    RECT area;
    GetClientRect(pictureArea_, &area);
    const std::wstring text = std::to_wstring(area.right) + L"x" + std::to_wstring(area.bottom);
    SetWindowTextW(control(IDC_SIZE_READOUT), text.c_str());
}

void MainWindow::moveSetting(HWND bar, int request) {
    const SettingControls* controls = settingOfBar(GetDlgCtrlID(bar));
    if (!controls) {
        return;
    }
    const window::SettingRule& rule = window::settingRule(controls->setting);
    SCROLLINFO state{};
    state.cbSize = sizeof state;
    state.fMask = SIF_POS | SIF_TRACKPOS;
    GetScrollInfo(bar, SB_CTL, &state);
    int position = state.nPos;
    switch (request) {
    case SB_LINELEFT:
        position -= rule.lineStep;
        break;
    case SB_LINERIGHT:
        position += rule.lineStep;
        break;
    case SB_PAGELEFT:
        position -= rule.pageStep;
        break;
    case SB_PAGERIGHT:
        position += rule.pageStep;
        break;
    case SB_LEFT:
        position = rule.minimum;
        break;
    case SB_RIGHT:
        position = rule.maximum;
        break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION:
        position = state.nTrackPos;
        break;
    default:
        return;
    }
    position = std::clamp(position, rule.minimum, rule.maximum);
    if (position == state.nPos) {
        return;
    }
    SetScrollPos(bar, SB_CTL, position, TRUE);
    const std::wstring readout = widened(rule.caption) + std::to_wstring(barPosition(bar));
    SetWindowTextW(control(controls->readoutId), readout.c_str());
}

void MainWindow::draw() {
    RECT area;
    GetClientRect(pictureArea_, &area);
    const int width = area.right;
    const int height = area.bottom;
    picture_.emplace(width, height);
    pictureDepth_ = pictureDepthForDisplay(displayDepth());
    // The area is redrawn once the walk is over, with what it painted, also after a failure.
    struct ShowWhenDone {
        MainWindow& window;
        ~ShowWhenDone() {
            runReportingFailures(window.window_, [this] { window.showPicture(); });
        }
    } showWhenDone{*this};

    const ChannelPositions channels{barPosition(control(IDC_RED_CHANNEL_BAR)),
                                    barPosition(control(IDC_GREEN_CHANNEL_BAR)),
                                    barPosition(control(IDC_BLUE_CHANNEL_BAR))};
    const DrawJob job = prepareDraw(width, height, barPosition(control(IDC_STEP_BAR)),
                                    barPosition(control(IDC_SEED_COUNT_BAR)), channels, random_);
    ProgressBarFeed progress(control(IDC_PROGRESS_BAR));
    drawFast(job, *picture_, &progress);
}

void MainWindow::showPicture() {
    if (pictureBitmap_) {
        DeleteObject(pictureBitmap_);
        pictureBitmap_ = nullptr;
        pictureBits_ = nullptr;
    }
    InvalidateRect(pictureArea_, nullptr, TRUE);
    if (!picture_ || picture_->empty()) {
        return;
    }
    const BITMAPINFO format = screenFormat();
    pictureBitmap_ = CreateDIBSection(nullptr, &format, DIB_RGB_COLORS, &pictureBits_, nullptr, 0);
    if (!pictureBitmap_) {
        throw std::runtime_error("Out of system resources");
    }
    // The picture's colour values have red in the low byte; the bitmap's pixels have blue there.
    auto* pixels = static_cast<std::uint32_t*>(pictureBits_);
    for (const ColourValue colour : picture_->pixels()) {
        *pixels++ = static_cast<std::uint32_t>(blueOf(colour)) |
                    static_cast<std::uint32_t>(greenOf(colour)) << 8 |
                    static_cast<std::uint32_t>(redOf(colour)) << 16;
    }
    GdiFlush();
}

BITMAPINFO MainWindow::screenFormat() const {
    BITMAPINFO format{};
    format.bmiHeader.biSize = sizeof format.bmiHeader;
    format.bmiHeader.biWidth = picture_ ? picture_->width() : 0;
    format.bmiHeader.biHeight = picture_ ? -picture_->height() : 0; // rows top to bottom
    format.bmiHeader.biPlanes = 1;
    format.bmiHeader.biBitCount = 32;
    format.bmiHeader.biCompression = BI_RGB;
    return format;
}

void MainWindow::paintPictureArea(HWND area) {
    PAINTSTRUCT paint;
    const HDC dc = BeginPaint(area, &paint);
    RECT client;
    GetClientRect(area, &client);
    if (pictureBits_) {
        // Stretched to the whole area, each dimension by its own factor.
        const BITMAPINFO format = screenFormat();
        SetStretchBltMode(dc, COLORONCOLOR);
        StretchDIBits(dc, 0, 0, client.right, client.bottom, 0, 0, picture_->width(),
                      picture_->height(), pictureBits_, &format, DIB_RGB_COLORS, SRCCOPY);
    } else {
        FillRect(dc, &client, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    }
    EndPaint(area, &paint);
}

void MainWindow::save() {
    saveCommand_.run(window_, picture_ ? &*picture_ : nullptr, pictureDepth_);
}

void MainWindow::exitProgram() {
    SendMessageW(window_, WM_CLOSE, 0, 0);
}

LRESULT CALLBACK MainWindow::pictureProcedure(HWND hwnd, UINT message, WPARAM wParam,
                                              LPARAM lParam) {
    MainWindow* self = windowOf(hwnd);
    if (self && message == WM_PAINT) {
        self->paintPictureArea(hwnd);
        return 0;
    }
    if (self && message == WM_ERASEBKGND && self->pictureBits_) {
        return 1; // the picture covers the whole area
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

LRESULT CALLBACK MainWindow::columnProcedure(HWND hwnd, UINT message, WPARAM wParam,
                                             LPARAM lParam) {
    MainWindow* self = windowOf(hwnd);
    return self ? self->handleColumnMessage(hwnd, message, wParam, lParam)
                : DefWindowProcW(hwnd, message, wParam, lParam);
}

LRESULT MainWindow::handleColumnMessage(HWND column, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_HSCROLL:
        runReportingFailures(window_,
                             [&] { moveSetting(reinterpret_cast<HWND>(lParam), LOWORD(wParam)); });
        return 0;
    case WM_COMMAND:
        if (HIWORD(wParam) == BN_CLICKED) {
            switch (LOWORD(wParam)) {
            case IDC_DRAW_BUTTON:
                runReportingFailures(window_, [this] { draw(); });
                break;
            case IDC_SAVE_BUTTON:
                runReportingFailures(window_, [this] { save(); });
                break;
            case IDC_EXIT_BUTTON:
                runReportingFailures(window_, [this] { exitProgram(); });
                break;
            }
        }
        return 0;
    case WM_CTLCOLORSTATIC: {
        // The readouts stand on the column's button face; three have text colours of their own.
        const auto dc = reinterpret_cast<HDC>(wParam);
        const int id = GetDlgCtrlID(reinterpret_cast<HWND>(lParam));
        COLORREF text = GetSysColor(COLOR_WINDOWTEXT);
        for (const ControlColour& own : textColours_) {
            if (own.id == id) {
                text = own.colour;
            }
        }
        SetTextColor(dc, text);
        SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
        return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
    }
    case WM_PAINT: {
        // A one-pixel raised bevel round the column.
        PAINTSTRUCT paint;
        const HDC dc = BeginPaint(column, &paint);
        RECT bounds;
        GetClientRect(column, &bounds);
        DrawEdge(dc, &bounds, BDR_RAISEDINNER, BF_RECT);
        EndPaint(column, &paint);
        return 0;
    }
    }
    return DefWindowProcW(column, message, wParam, lParam);
}

} // namespace dappleorb::win32
