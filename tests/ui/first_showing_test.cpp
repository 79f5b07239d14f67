// The main window as it first appears.
#include "picture_area.h"
#include "window_test_support.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSet>

class FirstShowingTest : public QObject {
    Q_OBJECT

  private:
    std::unique_ptr<MainWindow> form;

  private slots:
    void initTestCase() {
        auto created = std::make_unique<MainWindow>(kWindowTestDrawSeed);
        // No handler runs while the form is loaded, nor before it is shown: the size readout
        // still holds the form file's placeholder.
        QCOMPARE(control<QLabel>(*created, "sizeReadout").text(), QStringLiteral("Шаг: 3"));
        form = showMainWindow(std::move(created));
        QVERIFY(form);
    }

    // Checked first, before any test moves the focus.
    void focusStartsOnTheStepSetting() {
        form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(form.get()));
        QCOMPARE(QApplication::focusWidget(), &control<QScrollBar>(*form, "stepBar"));
    }

    void outerSizeAndPlace() {
        QCOMPARE(outerSize(*form), QSize(600, 400));
        const QPoint screenCentre = form->screen()->geometry().center();
        const auto distanceFromCentre = [&] {
            return (screenCentre - outerGeometry(*form).center()).manhattanLength();
        };
        // The window manager may apply the final move a moment after the final size.
        const bool centred = QTest::qWaitFor([&] { return distanceFromCentre() <= 1; }, 3000);
        QVERIFY2(centred, qPrintable(QStringLiteral("window centred at %1,%2, screen at %3,%4")
                                         .arg(outerGeometry(*form).center().x())
                                         .arg(outerGeometry(*form).center().y())
                                         .arg(screenCentre.x())
                                         .arg(screenCentre.y())));
        QCOMPARE(form->windowTitle(), QStringLiteral("Dappleorb"));
    }

    void readoutsAtStart_data() {
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("text");
        QTest::newRow("step") << "stepReadout" << QStringLiteral("Шаг: 3");
        QTest::newRow("seed count") << "seedCountReadout" << QStringLiteral("Кол-во: 3");
        QTest::newRow("R") << "redChannelReadout" << QStringLiteral("R: 1");
        QTest::newRow("G") << "greenChannelReadout" << QStringLiteral("G: 4");
        QTest::newRow("B") << "blueChannelReadout" << QStringLiteral("B: 2");
    }
    void readoutsAtStart() {
        QFETCH(QString, label);
        QFETCH(QString, text);
        QCOMPARE(control<QLabel>(*form, qPrintable(label)).text(), text);
    }

    void pictureAreaFillsAllButThePanel() {
        const auto& area = control<PictureArea>(*form, "pictureArea");
        QCOMPARE(area.geometry(), QRect(0, 0, form->width() - 96, form->height()));
        QCOMPARE(control<QWidget>(*form, "controlPanel").geometry(),
                 QRect(form->width() - 96, 0, 96, form->height()));
        QCOMPARE(control<QLabel>(*form, "sizeReadout").text(), sizeReadout(area.size()));
    }

    void emptyBarAndBlackPictureArea() {
        const auto& bar = control<QProgressBar>(*form, "progressBar");
        QCOMPARE(bar.value(), 0);
        QCOMPARE(bar.minimum(), 0);

        const auto& area = control<PictureArea>(*form, "pictureArea");
        const QImage shown = form->grab(area.geometry()).toImage();
        QCOMPARE(shown.size(), area.size());
        for (int y = 0; y < shown.height(); y += 7) {
            for (int x = 0; x < shown.width(); x += 7) {
                if (shown.pixel(x, y) != qRgb(0, 0, 0)) {
                    QFAIL(qPrintable(QStringLiteral("not black at %1,%2").arg(x).arg(y)));
                }
            }
        }
    }

    void iconIs32PixelsIn16Colours() {
        const QIcon icon = form->windowIcon();
        QVERIFY(icon.availableSizes().contains(QSize(32, 32)));
        const QImage image = icon.pixmap(QSize(32, 32)).toImage();
        QCOMPARE(image.size(), QSize(32, 32));
        QSet<QRgb> colours;
        for (int y = 0; y < 32; ++y) {
            for (int x = 0; x < 32; ++x) {
                colours.insert(image.pixel(x, y));
            }
        }
        QVERIFY(colours.size() > 2);
        QVERIFY(colours.size() <= 16);
    }

    void noDefaultButtonNoAccelerators() {
        for (const char* name : {"drawButton", "exitButton", "saveButton"}) {
            const auto& button = control<QPushButton>(*form, name);
            QVERIFY(!button.isDefault());
            QVERIFY(!button.autoDefault());
            QVERIFY(!button.text().contains(QLatin1Char('&')));
        }
    }

    // Tab and Shift+Tab walk the settings and commands, never the bar.
    void tabCycle_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<QStringList>("order");
        const QStringList forward{"seedCountBar",   "drawButton",    "saveButton",
                                  "exitButton",     "redChannelBar", "greenChannelBar",
                                  "blueChannelBar", "stepBar"};
        QStringList backward{"blueChannelBar", "greenChannelBar", "redChannelBar", "exitButton",
                             "saveButton",     "drawButton",      "seedCountBar",  "stepBar"};
        QTest::newRow("Tab") << int(Qt::Key_Tab) << forward;
        QTest::newRow("Shift+Tab") << int(Qt::Key_Backtab) << backward;
    }
    void tabCycle() {
        QFETCH(int, key);
        QFETCH(QStringList, order);
        control<QScrollBar>(*form, "stepBar").setFocus(Qt::OtherFocusReason);
        QStringList visited;
        for (int i = 0; i < order.size(); ++i) {
            QTest::keyClick(form->focusWidget(), Qt::Key(key),
                            key == Qt::Key_Backtab ? Qt::ShiftModifier : Qt::NoModifier);
            visited << form->focusWidget()->objectName();
        }
        QCOMPARE(visited, order);
    }
};

DAPPLEORB_WINDOW_TEST_MAIN(FirstShowingTest)
#include "first_showing_test.moc"
