// The window's outer size held within 350 to 800 by 350 to 600, and the size readout.
#include "qt/picture_area.h"
#include "tests/qt/window_test_support.h"

#include <QLabel>
#include <QProcess>
#include <QWindow>

class WindowLimitsTest : public MainWindowFixture {
    Q_OBJECT

  private:
    // The readout names the picture area, which is the client area less the panel.
    void checkReadout() {
        const auto& area = control<PictureArea>(*form, "pictureArea");
        QCOMPARE(area.size(), form->size() - QSize(96, 0));
        QCOMPARE(control<QLabel>(*form, "sizeReadout").text(), sizeReadout(area.size()));
    }

    // Waits until the outer size is the expected one and the window has gone quiet, and checks
    // that it still is: the window manager's late reports must not undo a correction.
    bool settlesAt(QSize expected) {
        if (!QTest::qWaitFor([&] { return outerSize(*form) == expected; }, 5000)) {
            return false;
        }
        return waitUntilQuiet({form.get()}) && outerSize(*form) == expected;
    }

    QString describe() const {
        const QMargins m = form->windowHandle()->frameMargins();
        return QStringLiteral(
                   "outer %1x%2 client %3x%4 frame %5,%6,%7,%8 min %9x%10 max %11x%12 state %13")
            .arg(outerSize(*form).width())
            .arg(outerSize(*form).height())
            .arg(form->width())
            .arg(form->height())
            .arg(m.left())
            .arg(m.top())
            .arg(m.right())
            .arg(m.bottom())
            .arg(form->minimumWidth())
            .arg(form->minimumHeight())
            .arg(form->maximumWidth())
            .arg(form->maximumHeight())
            .arg(int(form->windowState()));
    }

  private slots:
    // Each case twice: with the limits that the window declares to the window manager, and
    // with the window's own resize handler alone holding them, as where a window manager
    // ignores declared limits.
    void resize_data() {
        QTest::addColumn<QSize>("requested");
        QTest::addColumn<QSize>("expected");
        QTest::addColumn<bool>("declaredLimits");
        const struct {
            const char* name;
            QSize requested;
            QSize expected;
        } cases[] = {
            {"801 wide", {801, 400}, {800, 400}},  {"800 wide", {800, 400}, {800, 400}},
            {"350 wide", {350, 400}, {350, 400}},  {"349 wide", {349, 400}, {350, 400}},
            {"601 high", {600, 601}, {600, 600}},  {"600 high", {600, 600}, {600, 600}},
            {"350 high", {600, 350}, {600, 350}},  {"349 high", {600, 349}, {600, 350}},
            {"900 x 700", {900, 700}, {800, 600}}, {"900 x 300", {900, 300}, {800, 350}},
            {"300 x 700", {300, 700}, {350, 600}}, {"400 x 500", {400, 500}, {400, 500}},
        };
        for (const auto& c : cases) {
            QTest::addRow("%s, declared limits", c.name) << c.requested << c.expected << true;
            QTest::addRow("%s, handler alone", c.name) << c.requested << c.expected << false;
        }
    }
    void resize() {
        QFETCH(QSize, requested);
        QFETCH(QSize, expected);
        QFETCH(bool, declaredLimits);
        if (!declaredLimits) {
            form->setMinimumSize(0, 0);
            form->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        }
        requestOuterSize(*form, requested);
        QVERIFY2(settlesAt(expected), qPrintable(QStringLiteral("outer size %1 x %2")
                                                     .arg(outerSize(*form).width())
                                                     .arg(outerSize(*form).height())));
        checkReadout();
    }

    // A window manager may announce a new frame after the window's last move or resize, with
    // nothing else following; the limits must follow it all the same. The announcement is
    // made here by hand, as the window manager makes it, once the window has gone quiet, so
    // that nothing else comes with it.
    void limitsFollowAFrameAnnouncedAlone() {
        QVERIFY(waitUntilQuiet({form.get()}));
        const QMargins frame(3, 30, 5, 7);
        QVERIFY(form->windowHandle()->frameMargins() != frame);
        QProcess xprop;
        xprop.start(QStringLiteral("xprop"),
                    {"-id", QString::number(form->winId()), "-f", "_NET_FRAME_EXTENTS", "32c",
                     "-set", "_NET_FRAME_EXTENTS",
                     QStringLiteral("%1,%2,%3,%4")
                         .arg(frame.left())
                         .arg(frame.right())
                         .arg(frame.top())
                         .arg(frame.bottom())});
        QVERIFY(xprop.waitForFinished(10000));
        QCOMPARE(xprop.exitCode(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(form->maximumSize(), QSize(800 - 8, 600 - 37), 5000);
        QCOMPARE(form->minimumSize(), QSize(350 - 8, 350 - 37));
    }

    // The resize handler holds its own window within the limits, not the window made last.
    void eachWindowHoldsItsOwnSize() {
        const std::unique_ptr<MainWindow> other = showMainWindow();
        QVERIFY(other);
        form->setMinimumSize(0, 0);
        form->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        requestOuterSize(*form, QSize(900, 300));
        QVERIFY2(settlesAt(QSize(800, 350)), qPrintable(describe()));
        checkReadout();
        QCOMPARE(outerSize(*other), QSize(600, 400));
    }

    void maximiseStopsAt800By600() {
        form->showMaximized();
        QVERIFY2(settlesAt(QSize(800, 600)), qPrintable(describe()));
        checkReadout();
        form->showNormal();
        QVERIFY2(settlesAt(QSize(600, 400)), qPrintable(describe()));
        checkReadout();
    }
};

DAPPLEORB_WINDOW_TEST_MAIN(WindowLimitsTest)
#include "window_limits_test.moc"
