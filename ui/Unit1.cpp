#include "Unit1.h"

#include "Application.h"
#include "FrameExtentsWatch.h"
#include "PictureArea.h"
#include "SaveCommand.h"
#include "bmp_writer.h"
#include "draw.h"
#include "draw_fast.h"
#include "ui_Unit1.h"

#include <QProgressBar>
#include <QResizeEvent>
#include <QScopeGuard>
#include <QScreen>
#include <QWindow>

#include <algorithm>

TForm1* Form1 = nullptr;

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

TForm1::TForm1(QWidget* parent) : QWidget(parent) {
    Form1 = this;
    try {
        ui = std::make_unique<Ui::TForm1>();
        ui->setupUi(this);
        // The form file holds fixed colours only; the panel takes the system's button face.
        QPalette panelPalette = ui->Panel1->palette();
        panelPalette.setBrush(QPalette::Window, QApplication::palette().button());
        ui->Panel1->setPalette(panelPalette);
        SaveDialog1 = new QFileDialog(this);
        dappleorb::configureSaveDialog(*SaveDialog1);
        connectHandlers();
        FormCreate();
        loaded_ = true;
    } catch (...) {
        Form1 = nullptr;
        throw;
    }
}

TForm1::~TForm1() {
    if (Form1 == this) {
        Form1 = nullptr;
    }
}

void TForm1::connectHandlers() {
    const auto handle = [this](void (TForm1::*handler)()) {
        return [this, handler] { runReportingFailures([this, handler] { (this->*handler)(); }); };
    };
    connect(ui->Button1, &QPushButton::clicked, this, handle(&TForm1::Button1Click));
    connect(ui->Button2, &QPushButton::clicked, this, handle(&TForm1::Button2Click));
    connect(ui->Button3, &QPushButton::clicked, this, handle(&TForm1::Button3Click));
    connect(ui->ScrollBar1, &QScrollBar::valueChanged, this, handle(&TForm1::ScrollBar1Change));
    connect(ui->ScrollBar2, &QScrollBar::valueChanged, this, handle(&TForm1::ScrollBar2Change));
    connect(ui->ScrollBar3, &QScrollBar::valueChanged, this, handle(&TForm1::ScrollBar3Change));
    connect(ui->ScrollBar4, &QScrollBar::valueChanged, this, handle(&TForm1::ScrollBar4Change));
    connect(ui->ScrollBar5, &QScrollBar::valueChanged, this, handle(&TForm1::ScrollBar5Change));
}

void TForm1::FormCreate() {
    random_.emplace(dappleorb::RandomSource::clockSeed());
}

void TForm1::Button2Click() {
    close();
}

void TForm1::Button1Click() {
    const int width = ui->Image1->width();
    const int height = ui->Image1->height();
    const int depth = dappleorb::bmpDepthForDisplay(screen()->depth());
    dappleorb::Picture& picture = ui->Image1->newPicture(width, height, depth);
    // The area is redrawn once the walk is over, with what it painted, also after a failure.
    const auto showPicture = qScopeGuard([this] { ui->Image1->showPicture(); });

    const dappleorb::ChannelPositions channels{ui->ScrollBar3->value(), ui->ScrollBar4->value(),
                                               ui->ScrollBar5->value()};
    const dappleorb::DrawJob job = dappleorb::prepareDraw(
        width, height, ui->ScrollBar1->value(), ui->ScrollBar2->value(), channels, *random_);
    ProgressBarFeed progress(*ui->ProgressBar1);
    paintPicture(job, picture, progress);
}

void TForm1::Button3Click() {
    dappleorb::runSaveCommand(this, *SaveDialog1, ui->Image1->picture(),
                              ui->Image1->pictureDepth());
}

void TForm1::ScrollBar1Change() {
    ui->Label1->setText(QStringLiteral("Шаг: ") + QString::number(ui->ScrollBar1->value()));
}

void TForm1::ScrollBar2Change() {
    ui->Label2->setText(QStringLiteral("Кол-во: ") + QString::number(ui->ScrollBar2->value()));
}

void TForm1::ScrollBar3Change() {
    ui->Label4->setText(QStringLiteral("R: ") + QString::number(ui->ScrollBar3->value()));
}

void TForm1::ScrollBar4Change() {
    ui->Label5->setText(QStringLiteral("G: ") + QString::number(ui->ScrollBar4->value()));
}

void TForm1::ScrollBar5Change() {
    ui->Label6->setText(QStringLiteral("B: ") + QString::number(ui->ScrollBar5->value()));
}

void TForm1::FormResize() {
    const int outerWidth = Form1->outerSize().width();
    if (outerWidth > kMaxOuterWidth) {
        Form1->setOuterWidth(kMaxOuterWidth);
    } else if (outerWidth < kMinOuterWidth) {
        Form1->setOuterWidth(kMinOuterWidth);
    }
    const int outerHeight = Form1->outerSize().height();
    if (outerHeight > kMaxOuterHeight) {
        Form1->setOuterHeight(kMaxOuterHeight);
    } else if (outerHeight < kMinOuterHeight) {
        Form1->setOuterHeight(kMinOuterHeight);
    }
    ui->Label3->setText(QString::number(ui->Image1->width()) + QLatin1Char('x') +
                        QString::number(ui->Image1->height()));
}

QMargins TForm1::frameMargins() const {
    // The platform window's margins are kept up to date; QWidget's own copy can lag behind
    // while the window manager frames the window.
    const QWindow* window = windowHandle();
    const QMargins margins = window ? window->frameMargins() : QMargins();
    const bool plausible =
        margins.left() >= 0 && margins.top() >= 0 && margins.right() >= 0 && margins.bottom() >= 0;
    return plausible ? margins : QMargins();
}

QSize TForm1::outerSize() const {
    return size().grownBy(frameMargins());
}

void TForm1::setOuterWidth(int width) {
    const QMargins frame = frameMargins();
    resize(width - frame.left() - frame.right(), height());
}

void TForm1::setOuterHeight(int height) {
    const QMargins frame = frameMargins();
    resize(width(), height - frame.top() - frame.bottom());
}

void TForm1::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (loaded_) {
        runReportingFailures([this] { FormResize(); });
    }
}

bool TForm1::event(QEvent* event) {
    const bool handled = QWidget::event(event);
    if (event->type() == QEvent::Show && !shownBefore_) {
        // The frame is not known before the window manager has framed the window: centre what
        // there is now, and again once the frame is known.
        shownBefore_ = true;
        if (const QWindow* window = windowHandle()) {
            frameWatch_ =
                std::make_unique<FrameExtentsWatch>(*this, *window, [this] { checkFrame(); });
        }
        centreOnScreen();
    }
    checkFrame();
    return handled;
}

void TForm1::checkFrame() {
    if (shownBefore_ && frameMargins() != limitsFrame_ && !fitPending_) {
        // Not from within whatever event brought the news (it may be a paint).
        fitPending_ = true;
        QMetaObject::invokeMethod(this, &TForm1::fitToFrame, Qt::QueuedConnection);
    }
}

void TForm1::fitToFrame() {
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

void TForm1::centreOnScreen() {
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
