// The main window: the picture area on the left, the column of settings and commands on the
// right. Its layout and the controls' initial values live in main_window.ui.
#pragma once

#include "random.h"

#include <QFileDialog>
#include <QMargins>
#include <QWidget>

#include <memory>
#include <optional>

class FrameExtentsWatch;

namespace Ui {
class MainWindow;
}

class MainWindow : public QWidget {
    Q_OBJECT

  public:
    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    // The Draw command's random source, seeded from the clock when the window is made.
    dappleorb::RandomSource& randomSource() { return *random_; }

  private slots:
    // The buttons' commands.
    void draw();
    void save();
    void exitProgram();

  protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    void connectHandlers();
    void seedRandomSource();
    // After every resize: the outer size back within the window's limits, then the size
    // readout naming the picture area's size.
    void holdSizeWithinLimits();
    void showPictureSize();
    void checkFrame();
    void fitToFrame();
    void centreOnScreen();
    // The frame and title bar round the window, and the size with them; no margins until the
    // window manager has announced the frame or framed the window (or ever, without one).
    QMargins frameMargins() const;
    // The frame as the platform window knows it, which lags behind an announced frame.
    QMargins platformFrameMargins() const;
    QSize outerSize() const;
    void setOuterWidth(int width);
    void setOuterHeight(int height);

    std::unique_ptr<Ui::MainWindow> ui;
    // The Save command's dialog, kept with the window so that it offers its last name again.
    QFileDialog* saveDialog_ = nullptr;
    std::optional<dappleorb::RandomSource> random_;
    // Size reports before the form is loaded do not reach holdSizeWithinLimits.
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
