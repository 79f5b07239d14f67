// The main window: the picture area on the left, the column of settings and commands on the
// right. Its layout lives in main_window.ui; the settings' ranges and first positions, the
// texts and every rule of what the window does come from the window core (window/), which
// this class serves as its front-end over Qt's widgets.
#pragma once

#include "window_core.h"

#include <QFileDialog>
#include <QMargins>
#include <QWidget>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>

class FrameExtentsWatch;
class QLabel;
class QScrollBar;

namespace dappleorb {
class SaveDialogsOnQt;
}

namespace Ui {
class MainWindow;
}

class MainWindow : public QWidget, private dappleorb::window::WindowFrontEnd {
    Q_OBJECT

  public:
    // drawSeed seeds the Draw command's random source, once for the run; the program takes it
    // from the clock.
    explicit MainWindow(std::uint64_t drawSeed, QWidget* parent = nullptr);
    ~MainWindow() override;

  protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    using Setting = dappleorb::window::Setting;

    void setUpControls();
    void connectHandlers();
    void checkFrame();
    void fitToFrame();
    void centreOnScreen();
    // The frame and title bar round the window, and the size with them; no margins until the
    // window manager has announced the frame or framed the window (or ever, without one).
    QMargins frameMargins() const;
    // The frame as the platform window knows it, which lags behind an announced frame.
    QMargins platformFrameMargins() const;
    QSize outerSize() const;

    // The window core's front-end.
    int outerWidth() const override;
    int outerHeight() const override;
    void setOuterWidth(int width) override;
    void setOuterHeight(int height) override;
    void setProgressMaximum(int maximum) override;
    void setProgressPosition(int position) override;
    void showPicture(const dappleorb::Picture& picture, int depth,
                     std::string_view description) override;
    std::optional<std::string> chooseFileName() override;
    bool askToConfirm(std::string_view question) override;
    void showMessage(std::string_view text) override;
    void showFailure(std::string_view message) override;
    int settingPosition(Setting setting) const override;
    void showSettingReadout(Setting setting, std::string_view text) override;
    int pictureAreaWidth() const override;
    int pictureAreaHeight() const override;
    void showPictureSize(std::string_view text) override;
    int displayDepth() const override;
    void closeWindow() override;

    struct SettingControls {
        QScrollBar* bar = nullptr;
        QLabel* readout = nullptr;
    };
    SettingControls& controlsOf(Setting setting);
    const SettingControls& controlsOf(Setting setting) const;

    std::unique_ptr<Ui::MainWindow> ui;
    std::array<SettingControls, dappleorb::window::kSettingCount> settings_;
    // The Save command's dialog, kept with the window so that it offers its last name again.
    QFileDialog* saveDialog_ = nullptr;
    std::unique_ptr<dappleorb::SaveDialogsOnQt> saveDialogs_;
    std::optional<dappleorb::window::WindowCore> core_;
    // Size reports before the form is loaded do not reach the core.
    bool loaded_ = false;
    // The first showing centres the window; its outer size and limits wait for the window
    // manager's frame, which may be announced before the showing, come later or never.
    bool shownBefore_ = false;
    bool fittedFirstSize_ = false;
    // The frame that the window's limits were last fitted to.
    QMargins limitsFrame_;
    bool fitPending_ = false;
    // The frame the window manager announced before the first showing, taken until the platform
    // window has read it too (which it does only once the answer's event reaches it).
    std::optional<QMargins> announcedFrame_;
    std::unique_ptr<FrameExtentsWatch> frameWatch_;
};
