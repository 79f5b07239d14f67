// The Draw command on screen: the picture it paints, the progress bar, what shows when, and
// the report of a failure inside it.
#include "draw.h"
#include "picture_area.h"
#include "window_test_support.h"

#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTimer>

Q_DECLARE_METATYPE(dappleorb::ChannelPositions)

namespace {

// Paint events of the watched widgets, with the bar's position at each.
class PaintLog : public QObject {
  public:
    PaintLog(QWidget& bar, QWidget& area) : bar_(bar), area_(area) {
        bar.installEventFilter(this);
        area.installEventFilter(this);
    }
    QList<int> barPositions;
    int areaPaints = 0;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            if (watched == &bar_) {
                barPositions << static_cast<QProgressBar&>(bar_).value();
            } else if (watched == &area_) {
                ++areaPaints;
            }
        }
        return false;
    }

  private:
    QWidget& bar_;
    QWidget& area_;
};

QRgb shownColour(dappleorb::ColourValue colour) {
    return qRgb(dappleorb::redOf(colour), dappleorb::greenOf(colour), dappleorb::blueOf(colour));
}

QSize readoutSize(const QLabel& label) {
    const QStringList parts = label.text().split(QLatin1Char('x'));
    return parts.size() == 2 ? QSize(parts[0].toInt(), parts[1].toInt()) : QSize();
}

} // namespace

class DrawTest : public MainWindowFixture {
    Q_OBJECT

  private:
    QProgressBar& bar() { return control<QProgressBar>(*form, "progressBar"); }
    QScrollBar& scrollBar(const char* name) { return control<QScrollBar>(*form, name); }

    // Resizes the window so that the picture area gets the given size.
    bool setAreaSize(QSize size) {
        form->resize(size + QSize(96, 0));
        return QTest::qWaitFor([&] { return area().size() == size; }, 5000);
    }

  private slots:
    // A Draw paints, at the settings of the moment, a picture of exactly the size that the
    // readout shows, and leaves the bar at the walk's last position, held at the maximum.
    void drawPaintsTheReadoutsSize_data() {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<int>("step");
        QTest::addColumn<int>("seeds");
        QTest::addColumn<dappleorb::ChannelPositions>("channels");
        QTest::addColumn<int>("maximum");
        QTest::addColumn<int>("position");
        // 166 x 121 blocks, all within the maximum: the bar stops short, at 20080 of 20086.
        QTest::newRow("multiple of the step")
            << QSize(498, 363) << 3 << 3 << dappleorb::ChannelPositions{1, 4, 2} << 20086 << 20080;
        // 167 x 122 = 20374 blocks, more than the maximum 166 x 121: the bar ends full.
        QTest::newRow("not a multiple of the step")
            << QSize(500, 364) << 3 << 7 << dappleorb::ChannelPositions{6, 1, 3} << 20086 << 20086;
        QTest::newRow("step 1") << QSize(400, 351) << 1 << 2 << dappleorb::ChannelPositions{2, 5, 6}
                                << 140400 << 140400;
        // 56 x 41 = 2296 blocks against a maximum of 55 x 40.
        QTest::newRow("step 9, 99 seeds")
            << QSize(500, 361) << 9 << 99 << dappleorb::ChannelPositions{3, 3, 3} << 2200 << 2200;
    }
    void drawPaintsTheReadoutsSize() {
        QFETCH(QSize, size);
        QFETCH(int, step);
        QFETCH(int, seeds);
        QFETCH(dappleorb::ChannelPositions, channels);
        QFETCH(int, maximum);
        QFETCH(int, position);
        QVERIFY(setAreaSize(size));
        scrollBar("stepBar").setValue(step);
        scrollBar("seedCountBar").setValue(seeds);
        scrollBar("redChannelBar").setValue(channels.r);
        scrollBar("greenChannelBar").setValue(channels.g);
        scrollBar("blueChannelBar").setValue(channels.b);
        QCOMPARE(readoutSize(control<QLabel>(*form, "sizeReadout")), size);
        // A window of its own for the case, whose source has not drawn yet.
        dappleorb::RandomSource random(kWindowTestDrawSeed);

        clickDraw();

        QCOMPARE(bar().maximum(), maximum);
        QCOMPARE(bar().value(), position);
        QVERIFY2(form->screen()->depth() >= 24, "the window tests expect a true-colour display");

        // The very picture that the core paints from the same draws of the random source, which
        // the Draw has used up.
        const dappleorb::DrawJob job =
            dappleorb::prepareDraw(size.width(), size.height(), step, seeds, channels, random);
        dappleorb::Picture expected(size.width(), size.height());
        dappleorb::drawReference(job, expected, nullptr);
        // On screen at the size the readout showed, pixel for pixel.
        QVERIFY(shownPicture(area()) == expected);

        // The Draw used up exactly those draws: the next one paints from where they end.
        clickDraw();
        const dappleorb::DrawJob next =
            dappleorb::prepareDraw(size.width(), size.height(), step, seeds, channels, random);
        dappleorb::Picture expectedNext(size.width(), size.height());
        dappleorb::drawReference(next, expectedNext, nullptr);
        QVERIFY(shownPicture(area()) == expectedNext);
        QVERIFY(expectedNext != expected);
    }

    // While the walk runs only the bar is redrawn; the picture shows once the command is over.
    void progressShowsAtOncePictureAfterwards() {
        QVERIFY(setAreaSize(QSize(500, 360)));
        scrollBar("stepBar").setValue(1);
        // The resize's own repaints out of the way: the window system's reports handled, and
        // whatever they left to paint painted now.
        QVERIFY(waitUntilQuiet({form.get(), &area(), &bar()}));
        form->repaint();
        PaintLog log(bar(), area());

        clickDraw();

        // However quickly the walk runs, the bar was painted during the command, each time further
        // on, the last time at the position the walk ended with.
        QVERIFY2(!log.barPositions.isEmpty(), "the bar was not painted during the Draw");
        QVERIFY(std::is_sorted(log.barPositions.begin(), log.barPositions.end()));
        QCOMPARE(log.barPositions.last(), bar().value());
        QCOMPARE(log.areaPaints, 0);
        QTRY_VERIFY(log.areaPaints > 0);

        // The window's first Draw at these settings: step 1, three seeds, channels 1, 4, 2.
        dappleorb::RandomSource random(kWindowTestDrawSeed);
        dappleorb::Picture picture(500, 360);
        dappleorb::drawReference(dappleorb::prepareDraw(500, 360, 1, 3, {1, 4, 2}, random), picture,
                                 nullptr);
        const QImage shown = area().grab().toImage();
        QCOMPARE(shown.size(), QSize(500, 360));
        for (int y = 0; y < 360; y += 13) {
            for (int x = 0; x < 500; x += 11) {
                QCOMPARE(shown.pixel(x, y), shownColour(picture.pixel(x, y)));
            }
        }
    }

    // A later resize stretches the old picture over the new area; the next Draw paints one of
    // the new size.
    void resizeStretchesTheOldPicture() {
        QVERIFY(setAreaSize(QSize(400, 360)));
        clickDraw();
        const dappleorb::Picture before = shownPicture(area());

        QVERIFY(setAreaSize(QSize(600, 500)));
        QCOMPARE(readoutSize(control<QLabel>(*form, "sizeReadout")), QSize(600, 500));
        const QImage shown = area().grab().toImage();
        QCOMPARE(shown.size(), QSize(600, 500));
        QCOMPARE(shown.pixel(0, 0), shownColour(before.pixel(0, 0)));
        QCOMPARE(shown.pixel(599, 499), shownColour(before.pixel(399, 359)));
        QCOMPARE(shown.pixel(599, 0), shownColour(before.pixel(399, 0)));
        QCOMPARE(shown.pixel(0, 499), shownColour(before.pixel(0, 359)));
        QCOMPARE(shown.pixel(300, 250), shownColour(before.pixel(200, 180)));

        // The window's second picture, at the new size.
        clickDraw();
        dappleorb::RandomSource random(kWindowTestDrawSeed);
        dappleorb::prepareDraw(400, 360, 3, 3, {1, 4, 2}, random);
        dappleorb::Picture second(600, 500);
        dappleorb::drawReference(dappleorb::prepareDraw(600, 500, 3, 3, {1, 4, 2}, random), second,
                                 nullptr);
        QVERIFY(shownPicture(area()) == second);
    }

    // A failure inside the handler is reported in the stop box; the program goes on.
    void failureIsReportedAndTheProgramGoesOn() {
        // A block side of 0 is outside the step setting's range; the walk refuses it.
        QScrollBar& step = scrollBar("stepBar");
        step.setMinimum(0);
        step.setValue(0);
        QString title;
        QString text;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        QStringList buttons;
        const QWidget* owner = nullptr;
        QTimer answer;
        answer.setInterval(20);
        connect(&answer, &QTimer::timeout, this, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || !box->isVisible()) {
                return;
            }
            answer.stop();
            title = box->windowTitle();
            text = box->text();
            icon = box->icon();
            owner = box->parentWidget();
            for (const QAbstractButton* button : box->buttons()) {
                buttons << button->text();
            }
            if (QAbstractButton* first = box->buttons().value(0)) {
                first->click();
            } else {
                box->reject();
            }
        });
        answer.start();

        clickDraw();

        QCOMPARE(title, QStringLiteral("Dappleorb"));
        QCOMPARE(text, QStringLiteral("the block side must be at least 1"));
        QCOMPARE(icon, QMessageBox::Critical);
        QCOMPARE(buttons, QStringList{QStringLiteral("OK")});
        // A child of the main window, as the other boxes are.
        QCOMPARE(owner, form.get());
        // The new picture stays, white, as far as the walk had come (the area is black before
        // any picture).
        const dappleorb::Picture failed = shownPicture(area());
        QVERIFY(std::all_of(failed.pixels().begin(), failed.pixels().end(),
                            [](dappleorb::ColourValue c) { return c == dappleorb::kWhite; }));

        step.setMinimum(1);
        step.setValue(3);
        clickDraw();
        const dappleorb::Picture painted = shownPicture(area());
        QVERIFY(std::any_of(painted.pixels().begin(), painted.pixels().end(),
                            [](dappleorb::ColourValue c) { return c != dappleorb::kWhite; }));
        QVERIFY(form->isVisible());
    }
};

DAPPLEORB_WINDOW_TEST_MAIN(DrawTest)
#include "draw_test.moc"
