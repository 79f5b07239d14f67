// The main window: the picture area on the left, the column of settings and commands on the
// right. Its layout and the controls' initial values live in Unit1.ui.
#pragma once

#include "random.h"

#include <QFileDialog>
#include <QMargins>
#include <QWidget>

#include <memory>
#include <optional>

class FrameExtentsWatch;

namespace Ui {
class TForm1;
}

class TForm1 : public QWidget {
    Q_OBJECT

  public:
    explicit TForm1(QWidget* parent = nullptr);
    ~TForm1() override;

    // The Draw command's random source, seeded by FormCreate.
    dappleorb::RandomSource& randomSource() { return *random_; }

  public slots:
    void Button2Click();
    void FormCreate();
    void Button1Click();
    void ScrollBar1Change();
    void ScrollBar2Change();
    void FormResize();
    void Button3Click();
    void ScrollBar3Change();
    void ScrollBar4Change();
    void ScrollBar5Change();

  protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    void connectHandlers();
    void checkFrame();
    void fitToFrame();
    void centreOnScreen();
    // The frame and title bar round the window, and the size with them; no margins until the
    // window manager has framed the window (or ever, without one).
    QMargins frameMargins() const;
    QSize outerSize() const;
    void setOuterWidth(int width);
    void setOuterHeight(int height);

    std::unique_ptr<Ui::TForm1> ui;
    // The Save command's dialog, kept with the window so that it offers its last name again.
    QFileDialog* SaveDialog1 = nullptr;
    std::optional<dappleorb::RandomSource> random_;
    // Size reports before the form is loaded do not reach FormResize.
    bool loaded_ = false;
    // The first showing centres the window; its outer size and limits wait for the window
    // manager's frame, which may come later or never.
    bool shownBefore_ = false;
    bool fittedFirstSize_ = false;
    // The frame that the window's limits were last fitted to.
    QMargins limitsFrame_;
    bool fitPending_ = false;
    std::unique_ptr<FrameExtentsWatch> frameWatch_;
};

// The main window, from the start of its construction on.
extern TForm1* Form1;
