#include "main_window.h"

#include "message_boxes.h"
#include "readouts.h"
#include "resource_ids.h"
#include "text.h"
#include "texts.h"

#include <commctrl.h>
#include <oleacc.h>

#include <algorithm>
#include <array>
#include <stdexcept>
#include <string>

namespace dappleorb::win32 {
namespace {

constexpr wchar_t kWindowClass[] = L"DappleorbMainWindow";
constexpr wchar_t kColumnClass[] = L"DappleorbControlColumn";
constexpr wchar_t kPictureAreaClass[] = L"DappleorbPictureArea";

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

// The system's controls that show no text of their own to name them by (the bars and the
// progress bar), and the size readout, whose text alone does not say what it is.
constexpr int kAnnotatedControls[] = {
    IDC_STEP_BAR,         IDC_SEED_COUNT_BAR, IDC_RED_CHANNEL_BAR, IDC_GREEN_CHANNEL_BAR,
    IDC_BLUE_CHANNEL_BAR, IDC_PROGRESS_BAR,   IDC_SIZE_READOUT};

const SettingControls& controlsOf(window::Setting setting) {
    return kSettingControls[static_cast<std::size_t>(setting)];
}

const SettingControls* settingOfBar(int barId) {
    for (const SettingControls& controls : kSettingControls) {
        if (controls.barId == barId) {
            return &controls;
        }
    }
    return nullptr;
}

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
    : scale_(ScreenScale::ofSystem()), windowForm_(loadForm(IDD_MAIN_WINDOW)),
      columnForm_(loadForm(IDD_CONTROL_COLUMN)), textColours_(loadControlColours(IDR_TEXT_COLOURS)),
      core_(*this, seed) {
    const RECT bounds = scale_.toScreen(windowForm_.bounds);
    // The template's low style bits are the form's own; the window takes the window styles.
    CreateWindowExW(0, kWindowClass, widened(window::kApplicationTitle).c_str(),
                    windowForm_.style & 0xFFFF0000u, bounds.left, bounds.top,
                    bounds.right - bounds.left, bounds.bottom - bounds.top, nullptr, nullptr,
                    GetModuleHandleW(nullptr), this);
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
    // The size readout names the picture area's size from the first showing on, whether or not
    // the showing brings a size report.
    core_.resized();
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
        window::runReportingFailures(*this, [this, &made] {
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
        // Minimising keeps the window's own size.
        if (wParam != SIZE_MINIMIZED) {
            layOut();
            if (loaded_) {
                core_.resized();
            }
        }
        return 0;
    case WM_GETMINMAXINFO: {
        // The same limits for the frame, as far as the platform enforces them there.
        auto* limits = reinterpret_cast<MINMAXINFO*>(lParam);
        const POINT least{scale_.toScreen(window::kMinOuterWidth),
                          scale_.toScreen(window::kMinOuterHeight)};
        const POINT greatest{scale_.toScreen(window::kMaxOuterWidth),
                             scale_.toScreen(window::kMaxOuterHeight)};
        limits->ptMinTrackSize = least;
        limits->ptMaxTrackSize = greatest;
        limits->ptMaxSize = greatest;
        return 0;
    }
    case WM_ACTIVATE:
        activate(LOWORD(wParam) != WA_INACTIVE);
        return 0;
    case DM_GETDEFID: {
        // The dialog manager asks for the default button on Enter. As in the platform's dialogs,
        // the push button that has the focus is the default one, whether the keys or the mouse
        // gave it the focus; the window has no default button of its own, so Enter does nothing
        // on a bar.
        const HWND focus = GetFocus();
        if (focus && IsChild(column_, focus) &&
            (SendMessageW(focus, WM_GETDLGCODE, 0, 0) &
             (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON))) {
            return MAKELRESULT(GetDlgCtrlID(focus), DC_HASDEFID);
        }
        return 0;
    }
    case WM_COMMAND:
        // The dialog manager's Enter clicks the default button with a command to the window it
        // manages, this one, not to the column that holds the buttons.
        return handleColumnMessage(column_, message, wParam, lParam);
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
    font_ = createFormFont(windowForm_, scale_);
    createControls(windowForm_, window_, font_, scale_);
    pictureArea_ = GetDlgItem(window_, IDC_PICTURE_AREA);
    column_ = GetDlgItem(window_, IDC_CONTROL_COLUMN);
    SetWindowLongPtrW(pictureArea_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    SetWindowLongPtrW(column_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    createControls(columnForm_, column_, font_, scale_);
    pictureDescription_ = widened(window::kNoPictureDescription);
    for (const int id : kAnnotatedControls) {
        SetWindowSubclass(control(id), annotatedControlProcedure, 0,
                          reinterpret_cast<DWORD_PTR>(this));
    }
    const struct {
        int id;
        std::string_view caption;
    } buttons[] = {{IDC_DRAW_BUTTON, window::kDrawCaption},
                   {IDC_SAVE_BUTTON, window::kSaveCaption},
                   {IDC_EXIT_BUTTON, window::kExitCaption}};
    for (const auto& button : buttons) {
        SetWindowTextW(control(button.id), widened(button.caption).c_str());
    }
    // The bars' ranges and first positions, and the readouts' first texts, from the settings
    // table. No change handler runs while the window is being built.
    for (const SettingControls& controls : kSettingControls) {
        const window::SettingRule& rule = window::settingRule(controls.setting);
        SCROLLINFO range{};
        range.cbSize = sizeof range;
        range.fMask = SIF_RANGE | SIF_POS | SIF_PAGE;
        range.nMin = rule.minimum;
        range.nMax = rule.maximum;
        range.nPos = rule.initial;
        SetScrollInfo(control(controls.barId), SB_CTL, &range, FALSE);
        showSettingReadout(controls.setting, window::settingReadout(rule.setting, rule.initial));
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
    const RECT columnBounds = scale_.toScreen(windowForm_.controls.at(1).bounds);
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

int MainWindow::outerWidth() const {
    return scale_.toLayout(outerSize().cx);
}

int MainWindow::outerHeight() const {
    return scale_.toLayout(outerSize().cy);
}

// The platform reports the new size inside the call, which runs the resize handler again.
void MainWindow::setOuterWidth(int width) {
    SetWindowPos(window_, nullptr, 0, 0, scale_.toScreen(width), outerSize().cy,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void MainWindow::setOuterHeight(int height) {
    SetWindowPos(window_, nullptr, 0, 0, outerSize().cx, scale_.toScreen(height),
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

RECT MainWindow::pictureAreaClient() const {
    RECT area;
    GetClientRect(pictureArea_, &area);
    return area;
}

int MainWindow::pictureAreaWidth() const {
    return pictureAreaClient().right;
}

int MainWindow::pictureAreaHeight() const {
    return pictureAreaClient().bottom;
}

void MainWindow::showPictureSize(std::string_view text) {
    SetWindowTextW(control(IDC_SIZE_READOUT), widened(text).c_str());
    announceDescriptionChange(control(IDC_SIZE_READOUT));
}

int MainWindow::settingPosition(window::Setting setting) const {
    return GetScrollPos(control(controlsOf(setting).barId), SB_CTL);
}

void MainWindow::showSettingReadout(window::Setting setting, std::string_view text) {
    SetWindowTextW(control(controlsOf(setting).readoutId), widened(text).c_str());
}

int MainWindow::displayDepth() const {
    const HDC screen = GetDC(nullptr);
    const int depth = GetDeviceCaps(screen, BITSPIXEL) * GetDeviceCaps(screen, PLANES);
    ReleaseDC(nullptr, screen);
    return depth;
}

// The progress control redraws at once: the message loop does not run during the walk.
void MainWindow::setProgressMaximum(int maximum) {
    const HWND bar = control(IDC_PROGRESS_BAR);
    SendMessageW(bar, PBM_SETRANGE32, 0, maximum);
    UpdateWindow(bar);
}

void MainWindow::setProgressPosition(int position) {
    const HWND bar = control(IDC_PROGRESS_BAR);
    SendMessageW(bar, PBM_SETPOS, static_cast<WPARAM>(position), 0);
    UpdateWindow(bar);
}

std::optional<std::string> MainWindow::chooseFileName() {
    const std::optional<std::wstring> chosen = saveDialog_.choose(window_);
    if (!chosen) {
        return std::nullopt;
    }
    return narrowed(*chosen);
}

bool MainWindow::askToConfirm(std::string_view question) {
    return win32::askToConfirm(window_, question);
}

void MainWindow::showMessage(std::string_view text) {
    showPlainMessage(window_, text);
}

void MainWindow::showFailure(std::string_view message) {
    showFailureMessage(window_, message);
}

void MainWindow::closeWindow() {
    SendMessageW(window_, WM_CLOSE, 0, 0);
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
    // A request that leaves the position as it was changes nothing.
    position = std::clamp(position, rule.minimum, rule.maximum);
    if (position != state.nPos) {
        SetScrollPos(bar, SB_CTL, position, TRUE);
        core_.settingChanged(controls->setting);
    }
}

void MainWindow::showPicture(const Picture& picture, int, std::string_view description) {
    pictureDescription_ = widened(description);
    announceDescriptionChange(pictureArea_);
    if (pictureBitmap_) {
        DeleteObject(pictureBitmap_);
        pictureBitmap_ = nullptr;
        pictureBits_ = nullptr;
    }
    InvalidateRect(pictureArea_, nullptr, TRUE);
    if (picture.empty()) {
        return;
    }
    pictureSize_ = SIZE{picture.width(), picture.height()};
    const BITMAPINFO format = bitmapFormat();
    pictureBitmap_ = CreateDIBSection(nullptr, &format, DIB_RGB_COLORS, &pictureBits_, nullptr, 0);
    if (!pictureBitmap_) {
        throw std::runtime_error("Out of system resources");
    }
    // The picture's colour values have red in the low byte; the bitmap's pixels have blue there.
    auto* pixels = static_cast<std::uint32_t*>(pictureBits_);
    for (const ColourValue colour : picture.pixels()) {
        *pixels++ = static_cast<std::uint32_t>(blueOf(colour)) |
                    static_cast<std::uint32_t>(greenOf(colour)) << 8 |
                    static_cast<std::uint32_t>(redOf(colour)) << 16;
    }
    GdiFlush();
}

BITMAPINFO MainWindow::bitmapFormat() const {
    BITMAPINFO format{};
    format.bmiHeader.biSize = sizeof format.bmiHeader;
    format.bmiHeader.biWidth = pictureSize_.cx;
    format.bmiHeader.biHeight = -pictureSize_.cy; // rows top to bottom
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
        const BITMAPINFO format = bitmapFormat();
        SetStretchBltMode(dc, COLORONCOLOR);
        StretchDIBits(dc, 0, 0, client.right, client.bottom, 0, 0, pictureSize_.cx, pictureSize_.cy,
                      pictureBits_, &format, DIB_RGB_COLORS, SRCCOPY);
    } else {
        FillRect(dc, &client, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    }
    EndPaint(area, &paint);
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
    if (self && message == WM_GETOBJECT) {
        if (const std::optional<LRESULT> answer =
                answerAccessibleObject(hwnd, wParam, lParam, self->annotationOf(hwnd))) {
            return *answer;
        }
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

LRESULT CALLBACK MainWindow::annotatedControlProcedure(HWND hwnd, UINT message, WPARAM wParam,
                                                       LPARAM lParam, UINT_PTR, DWORD_PTR window) {
    if (message == WM_GETOBJECT) {
        const auto* self = reinterpret_cast<const MainWindow*>(window);
        if (const std::optional<LRESULT> answer =
                answerAccessibleObject(hwnd, wParam, lParam, self->annotationOf(hwnd))) {
            return *answer;
        }
    } else if (message == WM_NCDESTROY) {
        RemoveWindowSubclass(hwnd, annotatedControlProcedure, 0);
    }
    return DefSubclassProc(hwnd, message, wParam, lParam);
}

AccessibleAnnotation MainWindow::annotationOf(HWND control) const {
    if (control == pictureArea_) {
        return {widened(window::kPictureName), pictureDescription_, ROLE_SYSTEM_GRAPHIC};
    }
    const int id = GetDlgCtrlID(control);
    if (const SettingControls* setting = settingOfBar(id)) {
        return {widened(window::settingName(setting->setting)), {}, 0};
    }
    if (id == IDC_PROGRESS_BAR) {
        return {widened(window::kProgressName), {}, 0};
    }
    if (id == IDC_SIZE_READOUT) {
        wchar_t text[64] = L"";
        GetWindowTextW(control, text, 64);
        return {widened(window::kPictureSizeName), text, 0};
    }
    return {};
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
        window::runReportingFailures(
            *this, [&] { moveSetting(reinterpret_cast<HWND>(lParam), LOWORD(wParam)); });
        return 0;
    case WM_COMMAND:
        if (HIWORD(wParam) == BN_CLICKED) {
            switch (LOWORD(wParam)) {
            case IDC_DRAW_BUTTON:
                core_.drawClicked();
                break;
            case IDC_SAVE_BUTTON:
                core_.saveClicked();
                break;
            case IDC_EXIT_BUTTON:
                core_.exitClicked();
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
