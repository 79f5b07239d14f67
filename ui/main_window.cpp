#include "main_window.h"

#include "frame_extents_watch.h"
#include "message_boxes.h"
#include "picture_area.h"
#include "readouts.h"
#include "save_command.h"
#include "texts.h"
#include "ui_main_window.h"
#include "utf8_text.h"

#include <QAccessibleWidget>
#include <QLabel>
#include <QProgressBar>
#include <QResizeEvent>
#include <QScreen>
#include <QWindow>

namespace {

namespace window = dappleorb::window;

constexpr QSize kFirstOuterSize(window::kFirstOuterWidth, window::kFirstOuterHeight);
constexpr QSize kMinOuterSize(window::kMinOuterWidth, window::kMinOuterHeight);
constexpr QSize kMaxOuterSize(window::kMaxOuterWidth, window::kMaxOuterHeight);

// What the window's own parts are to assistive technology, where Qt would take them for plain
// widgets: the window is a frame that carries the title, the picture area an image, and the
// column a panel that holds the controls (for Qt a framed widget, a frame like the window).
// Other widgets keep Qt's interfaces.
QAccessibleInterface* accessibleWindowPart(const QString& className, QObject* object) {
    if (!object->isWidgetType()) {
        return nullptr;
    }
    auto* widget = static_cast<QWidget*>(object);
    if (className == QLatin1String(MainWindow::staticMetaObject.className())) {
        return new QAccessibleWidget(widget, QAccessible::Window);
    }
    if (className == QLatin1String(PictureArea::staticMetaObject.className())) {
        return new QAccessibleWidget(widget, QAccessible::Graphic);
    }
    if (className == QLatin1String(QFrame::staticMetaObject.className()) &&
        qobject_cast<MainWindow*>(widget->window()) && widget->objectName() == "controlPanel") {
        return new QAccessibleWidget(widget, QAccessible::Pane);
    }
    return nullptr;
}

} // namespace

MainWindow::MainWindow(std::uint64_t drawSeed, QWidget* parent)
    : QWidget(parent), ui(std::make_unique<Ui::MainWindow>()) {
    // Once, before any part of a window is asked for its interface.
    static const bool accessiblePartsKnown = [] {
        QAccessible::installFactory(accessibleWindowPart);
        return true;
    }();
    static_cast<void>(accessiblePartsKnown);
    ui->setupUi(this);
    setUpControls();
    saveDialog_ = new QFileDialog(this);
    dappleorb::configureSaveDialog(*saveDialog_);
    saveDialogs_ = std::make_unique<dappleorb::SaveDialogsOnQt>(this, *saveDialog_);
    core_.emplace(static_cast<dappleorb::window::WindowFrontEnd&>(*this), drawSeed);
    connectHandlers();
    loaded_ = true;
}

MainWindow::~MainWindow() = default;

void MainWindow::setUpControls() {
    // The form file holds fixed colours only; the panel takes the system's button face.
    QPalette panelPalette = ui->controlPanel->palette();
    panelPalette.setBrush(QPalette::Window, QApplication::palette().button());
    ui->controlPanel->setPalette(panelPalette);
    setWindowTitle(qtText(window::kApplicationTitle));
    ui->drawButton->setText(qtText(window::kDrawCaption));
    ui->saveButton->setText(qtText(window::kSaveCaption));
    ui->exitButton->setText(qtText(window::kExitCaption));
    // What a screen reader names the controls by that show no caption of their own.
    ui->progressBar->setAccessibleName(qtText(window::kProgressName));
    ui->sizeReadout->setAccessibleName(qtText(window::kPictureSizeName));
    ui->pictureArea->setAccessibleName(qtText(window::kPictureName));
    ui->pictureArea->setAccessibleDescription(qtText(window::kNoPictureDescription));
    controlsOf(Setting::step) = {ui->stepBar, ui->stepReadout};
    controlsOf(Setting::seedCount) = {ui->seedCountBar, ui->seedCountReadout};
    controlsOf(Setting::redChannel) = {ui->redChannelBar, ui->redChannelReadout};
    controlsOf(Setting::greenChannel) = {ui->greenChannelBar, ui->greenChannelReadout};
    controlsOf(Setting::blueChannel) = {ui->blueChannelBar, ui->blueChannelReadout};
    // Before any handler is connected, so that none runs while the window is built.
    for (const window::SettingRule& rule : window::kSettingRules) {
        const SettingControls& controls = controlsOf(rule.setting);
        controls.bar->setRange(rule.minimum, rule.maximum);
        controls.bar->setValue(rule.initial);
        controls.bar->setSingleStep(rule.lineStep);
        controls.bar->setPageStep(rule.pageStep);
        controls.bar->setAccessibleName(qtText(window::settingName(rule.setting)));
        controls.readout->setText(qtText(window::settingReadout(rule.setting, rule.initial)));
    }
}

MainWindow::SettingControls& MainWindow::controlsOf(Setting setting) {
    return settings_[static_cast<std::size_t>(setting)];
}

const MainWindow::SettingControls& MainWindow::controlsOf(Setting setting) const {
    return settings_[static_cast<std::size_t>(setting)];
}

void MainWindow::connectHandlers() {
    connect(ui->drawButton, &QPushButton::clicked, this, [this] { core_->drawClicked(); });
    connect(ui->exitButton, &QPushButton::clicked, this, [this] { core_->exitClicked(); });
    connect(ui->saveButton, &QPushButton::clicked, this, [this] { core_->saveClicked(); });
    for (const window::SettingRule& rule : window::kSettingRules) {
        connect(controlsOf(rule.setting).bar, &QScrollBar::valueChanged, this,
                [this, setting = rule.setting] { core_->settingChanged(setting); });
    }
}

int MainWindow::settingPosition(Setting setting) const {
    return controlsOf(setting).bar->value();
}

void MainWindow::showSettingReadout(Setting setting, std::string_view text) {
    controlsOf(setting).readout->setText(qtText(text));
}

int MainWindow::pictureAreaWidth() const {
    return ui->pictureArea->width();
}

int MainWindow::pictureAreaHeight() const {
    return ui->pictureArea->height();
}

void MainWindow::showPictureSize(std::string_view text) {
    ui->sizeReadout->setText(qtText(text));
    // Named for what it reads out, the label is described by what it shows.
    ui->sizeReadout->setAccessibleDescription(qtText(text));
}

int MainWindow::displayDepth() const {
    return screen()->depth();
}

void MainWindow::setProgressMaximum(int maximum) {
    ui->progressBar->setMaximum(maximum);
    // The event loop does not run during a Draw: the bar shows each change at once.
    ui->progressBar->repaint();
}

void MainWindow::setProgressPosition(int position) {
    // Repaints at once whenever the change is visible.
    ui->progressBar->setValue(position);
}

// The area shows the picture's own colours; its depth is the one Save writes the file at.
void MainWindow::showPicture(const dappleorb::Picture& picture, int /*depth*/,
                             std::string_view description) {
    ui->pictureArea->showPicture(picture);
    ui->pictureArea->setAccessibleDescription(qtText(description));
}

std::optional<std::string> MainWindow::chooseFileName() {
    return saveDialogs_->chooseFileName();
}

bool MainWindow::askToConfirm(std::string_view question) {
    return saveDialogs_->askToConfirm(question);
}

void MainWindow::showMessage(std::string_view text) {
    saveDialogs_->showMessage(text);
}

void MainWindow::showFailure(std::string_view message) {
    dappleorb::showFailureMessage(this, qtText(message));
}

void MainWindow::closeWindow() {
    close();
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

int MainWindow::outerWidth() const {
    return outerSize().width();
}

int MainWindow::outerHeight() const {
    return outerSize().height();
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
        core_->resized();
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
    setMinimumSize(kMinOuterSize.shrunkBy(limitsFrame_));
    setMaximumSize(kMaxOuterSize.shrunkBy(limitsFrame_));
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
