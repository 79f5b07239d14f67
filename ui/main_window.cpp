#include "main_window.h"

#include "application.h"
#include "display_depth.h"
#include "draw.h"
#include "draw_fast.h"
#include "frame_extents_watch.h"
#include "picture_area.h"
#include "save_command.h"
#include "ui_main_window.h"

#include <QLabel>
#include <QProgressBar>
#include <QResizeEvent>
#include <QScopeGuard>
#include <QScreen>
#include <QWindow>

#include <algorithm>

namespace {

// Limits of the window's outer size, frame and title bar included.
constexpr int kMinOuterWidth = 350;
constexpr int kMaxOuterWidth = 800;
constexpr int kMinOuterHeight = 350;
constexpr int kMaxOuterHeight = 600;
constexpr QSize kFirstOuterSize(600, 400);

// Feeds the walk's progress to the bar. The walk asks for positions past the maximum once the
// bar is full; QProgressBar would ignore those, so they are held at the maximum. The bar
// repaints itself at once whenever the change is visible, even though events wait meanwhile.
class ProgressBarFeed final : public dappleorb::DrawProgress {
  public:
    explicit ProgressBarFeed(QProgressBar& bar) : bar_(bar) {}

    void setPosition(std::int64_t position) override {
        bar_.setValue(
            static_cast<int>(std::clamp<std::int64_t>(position, bar_.minimum(), bar_.maximum())));
    }
    void setMaximum(std::int64_t maximum) override {
        bar_.setMaximum(static_cast<int>(maximum));
        bar_.repaint();
    }

  private:
    QProgressBar& bar_;
};

// The one place where the Draw command's walk is run.
void paintPicture(const dappleorb::DrawJob& job, dappleorb::Picture& picture,
                  dappleorb::DrawProgress& progress) {
    dappleorb::drawFast(job, picture, &progress);
}

} // namespace

MainWindow::MainWindow(QWidget* parent) : QWidget(parent), ui(std::make_unique<Ui::MainWindow>()) {
    ui->setupUi(this);
    // The form file holds fixed colours only; the panel takes the system's button face.
    QPalette panelPalette = ui->controlPanel->palette();
    panelPalette.setBrush(QPalette::Window, QApplication::palette().button());
    ui->controlPanel->setPalette(panelPalette);
    saveDialog_ = new QFileDialog(this);
    dappleorb::configureSaveDialog(*saveDialog_);
    connectHandlers();
    seedRandomSource();
    loaded_ = true;
}

MainWindow::~MainWindow() = default;

void MainWindow::connectHandlers() {
    const auto handle = [this](void (MainWindow::*handler)()) {
        return [this, handler] { runReportingFailures([this, handler] { (this->*handler)(); }); };
    };
    connect(ui->drawButton, &QPushButton::clicked, this, handle(&MainWindow::draw));
    connect(ui->exitButton, &QPushButton::clicked, this, handle(&MainWindow::exitProgram));
    connect(ui->saveButton, &QPushButton::clicked, this, handle(&MainWindow::save));
    // Each setting's readout follows its bar: the setting's caption, then the bar's position.
    const struct {
        QScrollBar* bar;
        QLabel* readout;
        QString caption;
    } settings[] = {
        {ui->stepBar, ui->stepReadout, QStringLiteral("Шаг: ")},
        {ui->seedCountBar, ui->seedCountReadout, QStringLiteral("Кол-во: ")},
        {ui->redChannelBar, ui->redChannelReadout, QStringLiteral("R: ")},
        {ui->greenChannelBar, ui->greenChannelReadout, QStringLiteral("G: ")},
        {ui->blueChannelBar, ui->blueChannelReadout, QStringLiteral("B: ")},
    };
    for (const auto& setting : settings) {
        connect(setting.bar, &QScrollBar::valueChanged, this, [setting] {
            runReportingFailures([&setting] {
                setting.readout->setText(setting.caption + QString::number(setting.bar->value()));
            });
        });
    }
}

void MainWindow::seedRandomSource() {
    random_.emplace(dappleorb::RandomSource::clockSeed());
}

void MainWindow::exitProgram() {
    close();
}

void MainWindow::draw() {
    const int width = ui->pictureArea->width();
    const int height = ui->pictureArea->height();
    const int depth = dappleorb::pictureDepthForDisplay(screen()->depth());
    dappleorb::Picture& picture = ui->pictureArea->newPicture(width, height, depth);
    // The area is redrawn once the walk is over, with what it painted, also after a failure.
    const auto showPicture = qScopeGuard([this] { ui->pictureArea->showPicture(); });

    const dappleorb::ChannelPositions channels{
        ui->redChannelBar->value(), ui->greenChannelBar->value(), ui->blueChannelBar->value()};
    const dappleorb::DrawJob job = dappleorb::prepareDraw(
        width, height, ui->stepBar->value(), ui->seedCountBar->value(), channels, *random_);
    ProgressBarFeed progress(*ui->progressBar);
    paintPicture(job, picture, progress);
}

void MainWindow::save() {
    dappleorb::runSaveCommand(this, *saveDialog_, ui->pictureArea->picture(),
                              ui->pictureArea->pictureDepth());
}

void MainWindow::holdSizeWithinLimits() {
    const int outerWidth = outerSize().width();
    if (outerWidth > kMaxOuterWidth) {
        setOuterWidth(kMaxOuterWidth);
    } else if (outerWidth < kMinOuterWidth) {
        setOuterWidth(kMinOuterWidth);
    }
    const int outerHeight = outerSize().height();
    if (outerHeight > kMaxOuterHeight) {
        setOuterHeight(kMaxOuterHeight);
    } else if (outerHeight < kMinOuterHeight) {
        setOuterHeight(kMinOuterHeight);
    }
}

void MainWindow::showPictureSize() {
    ui->sizeReadout->setText(QString::number(ui->pictureArea->width()) + QLatin1Char('x') +
                             QString::number(ui->pictureArea->height()));
}

QMargins MainWindow::frameMargins() const {
    return announcedFrame_ ? *announcedFrame_ : platformFrameMargins();
}

QMargins MainWindow::platformFrameMargins() const {
    // The platform window's margins are kept up to date; QWidget's own copy can lag behind
    // while the window manager frames the window.
    const QWindow* window = windowHandle();
    const QMargins margins = window ? window->frameMargins() : QMargins();
    const bool plausible =
        margins.left() >= 0 && margins.top() >= 0 && margins.right() >= 0 && margins.bottom() >= 0;
    return plausible ? margins : QMargins();
}

QSize MainWindow::outerSize() const {
    return size().grownBy(frameMargins());
}

void MainWindow::setOuterWidth(int width) {
    const QMargins frame = frameMargins();
    resize(width - frame.left() - frame.right(), height());
}

void MainWindow::setOuterHeight(int height) {
    const QMargins frame = frameMargins();
    resize(width(), height - frame.top() - frame.bottom());
}

void MainWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (loaded_) {
        runReportingFailures([this] {
            holdSizeWithinLimits();
            showPictureSize();
        });
    }
}

bool MainWindow::event(QEvent* event) {
    const bool handled = QWidget::event(event);
    if (event->type() == QEvent::Show && !shownBefore_) {
        // Told before the window is mapped, the frame lets it appear once, at its first size
        // and centred. Otherwise the frame is not known before the window manager has framed
        // the window: centre what there is now, and fit it again once the frame is known.
        shownBefore_ = true;
        if (const QWindow* window = windowHandle()) {
            frameWatch_ =
                std::make_unique<FrameExtentsWatch>(*this, *window, [this] { checkFrame(); });
            announcedFrame_ = askFrameExtents(*window);
        }
        if (announcedFrame_) {
            fitToFrame();
        } else {
            centreOnScreen();
        }
    }
    checkFrame();
    return handled;
}

void MainWindow::checkFrame() {
    if (announcedFrame_ && !platformFrameMargins().isNull()) {
        // The platform has caught up with the window manager. A frame other than the one it
        // announced fits the first size anew.
        fittedFirstSize_ = fittedFirstSize_ && platformFrameMargins() == *announcedFrame_;
        announcedFrame_.reset();
    }
    if (shownBefore_ && frameMargins() != limitsFrame_ && !fitPending_) {
        // Not from within whatever event brought the news (it may be a paint).
        fitPending_ = true;
        QMetaObject::invokeMethod(this, &MainWindow::fitToFrame, Qt::QueuedConnection);
    }
}

void MainWindow::fitToFrame() {
    fitPending_ = false;
    // The frame may change later, as when a maximised window loses its borders; the limits
    // for the window manager are client sizes, so they follow it.
    limitsFrame_ = frameMargins();
    setMinimumSize(QSize(kMinOuterWidth, kMinOuterHeight).shrunkBy(limitsFrame_));
    setMaximumSize(QSize(kMaxOuterWidth, kMaxOuterHeight).shrunkBy(limitsFrame_));
    if (!fittedFirstSize_) {
        fittedFirstSize_ = true;
        resize(kFirstOuterSize.shrunkBy(limitsFrame_));
        centreOnScreen();
    }
}

void MainWindow::centreOnScreen() {
    const QRect screenArea = screen()->geometry();
    const QSize outer = outerSize();
    const QPoint place(screenArea.x() + (screenArea.width() - outer.width()) / 2,
                       screenArea.y() + (screenArea.height() - outer.height()) / 2);
    // Placed by the client area's corner, as every resize places it: QWidget::move would
    // measure from its own, possibly stale, copy of the frame, and mixing frame-inclusive and
    // client positions races with the window manager.
    if (QWindow* window = windowHandle()) {
        const QMargins frame = frameMargins();
        window->setPosition(place + QPoint(frame.left(), frame.top()));
    } else {
        move(place);
    }
}
