// What the main window does, apart from its widgets. A front-end implements WindowFrontEnd over
// its widgets and calls WindowCore's handlers from its events:
//
//     class MainWindow : public WindowFrontEnd { ... core_{*this}; };
//     bar.onChange    -> core_.settingChanged(Setting::step);
//     window.onResize -> core_.resized();      // from the end of loading on
//     draw.onClick    -> core_.drawClicked();
//     save.onClick    -> core_.saveClicked();
//     exit.onClick    -> core_.exitClicked();
//
// Every handler runs through the failure report (failure_report.h): what escapes it is shown in
// the front-end's failure box and the program goes on. The bars are built from the settings
// table (settings.h), the texts come from texts.h, and the readouts' first texts from
// settingReadout(rule.setting, rule.initial); no handler runs while the window is being built.
#pragma once

#include "draw_command.h"
#include "failure_report.h"
#include "random.h"
#include "save_flow.h"
#include "settings.h"
#include "window_limits.h"

#include <cstdint>
#include <string_view>

namespace dappleorb::window {

// Everything the core asks of a front-end's main window.
class WindowFrontEnd : public OuterFrame,
                       public ProgressBar,
                       public PictureView,
                       public SaveDialogs,
                       public FailureBox {
  public:
    // A setting's bar position, read at the moment of use.
    virtual int settingPosition(Setting setting) const = 0;
    // Sets the text of a setting's readout label.
    virtual void showSettingReadout(Setting setting, std::string_view text) = 0;
    // The picture area's size, laid out for the window's present size.
    virtual int pictureAreaWidth() const = 0;
    virtual int pictureAreaHeight() const = 0;
    // Sets the text of the picture-size readout.
    virtual void showPictureSize(std::string_view text) = 0;
    // Bits per pixel of the display the window is on.
    virtual int displayDepth() const = 0;
    // Closes the main window, which ends the program with status 0, without a question.
    virtual void closeWindow() = 0;
};

class WindowCore {
  public:
    // randomSeed seeds the run's random source, once.
    explicit WindowCore(WindowFrontEnd& frontEnd,
                        std::uint64_t randomSeed = RandomSource::clockSeed());

    // After every change of a setting's position: its readout.
    void settingChanged(Setting setting) noexcept;
    // After every change of the window's size, once its controls are laid out: the outer size
    // held within its limits (holdWithinLimits, which may run this handler again from within
    // the front-end's setOuterWidth or setOuterHeight), then the picture-size readout.
    void resized() noexcept;
    // The Draw button: a new picture of the picture area's size (DrawCommand).
    void drawClicked() noexcept;
    // The Save button: the picture of the last Draw through the front-end's dialogs
    // (runSaveFlow).
    void saveClicked() noexcept;
    // The Exit button: closes the window.
    void exitClicked() noexcept;

    // The picture of the last Draw (null before the first) and its bits per pixel (0 before).
    const Picture* picture() const { return draw_.picture(); }
    int pictureDepth() const { return draw_.pictureDepth(); }

    // The settings as the front-end's bars hold them now.
    SettingPositions settingPositions() const;

  private:
    WindowFrontEnd& frontEnd_;
    DrawCommand draw_;
};

} // namespace dappleorb::window
