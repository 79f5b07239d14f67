// The settings' scroll bars, moved by keys and by the mouse, and their readouts.
#include "window_test_support.h"

#include <QLabel>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStyle>
#include <QStyleOptionSlider>

namespace {

struct Setting {
    const char* scrollBar;
    const char* label;
    const char* prefix;
};

const Setting kSettings[] = {
    {"ScrollBar1", "Label1", "Шаг: "}, {"ScrollBar2", "Label2", "Кол-во: "},
    {"ScrollBar3", "Label4", "R: "},   {"ScrollBar4", "Label5", "G: "},
    {"ScrollBar5", "Label6", "B: "},
};

const Setting& settingOf(const QString& scrollBar) {
    for (const Setting& setting : kSettings) {
        if (scrollBar == QLatin1String(setting.scrollBar)) {
            return setting;
        }
    }
    qFatal("no setting %s", qPrintable(scrollBar));
}

QString readout(const Setting& setting, int position) {
    return QString::fromUtf8(setting.prefix) + QString::number(position);
}

// Where a part of a horizontal scroll bar lies at its present position.
QRect partOf(const QScrollBar& bar, QStyle::SubControl part) {
    QStyleOptionSlider option;
    option.initFrom(&bar);
    option.subControls = QStyle::SC_All;
    option.orientation = bar.orientation();
    option.minimum = bar.minimum();
    option.maximum = bar.maximum();
    option.sliderPosition = bar.sliderPosition();
    option.sliderValue = bar.value();
    option.singleStep = bar.singleStep();
    option.pageStep = bar.pageStep();
    option.state |= QStyle::State_Horizontal;
    return bar.style()->subControlRect(QStyle::CC_ScrollBar, &option, part, &bar);
}

} // namespace

class SettingsTest : public QObject {
    Q_OBJECT

  private:
    std::unique_ptr<TForm1> form;

    // Puts a scroll bar at a position (its readout follows) and watches it from there.
    QScrollBar& prepare(const QString& name, int start) {
        auto& bar = control<QScrollBar>(*form, qPrintable(name));
        bar.setValue(start);
        bar.setFocus(Qt::OtherFocusReason);
        return bar;
    }

  private slots:
    void initTestCase() {
        form = showMainWindow();
        QVERIFY(form);
        form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(form.get()));
    }

    void keys_data() {
        QTest::addColumn<QString>("scrollBar");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("expected");
        QTest::newRow("right arrow") << "ScrollBar1" << int(Qt::Key_Right) << 3 << 4;
        QTest::newRow("left arrow") << "ScrollBar1" << int(Qt::Key_Left) << 3 << 2;
        QTest::newRow("left arrow at 1") << "ScrollBar1" << int(Qt::Key_Left) << 1 << 1;
        QTest::newRow("right arrow at 9") << "ScrollBar1" << int(Qt::Key_Right) << 9 << 9;
        QTest::newRow("seed count right arrow") << "ScrollBar2" << int(Qt::Key_Right) << 3 << 4;
        QTest::newRow("seed count page up") << "ScrollBar2" << int(Qt::Key_PageUp) << 50 << 60;
        QTest::newRow("seed count page down") << "ScrollBar2" << int(Qt::Key_PageDown) << 50 << 40;
        QTest::newRow("seed count page up at 95")
            << "ScrollBar2" << int(Qt::Key_PageUp) << 95 << 99;
        QTest::newRow("seed count page down at 3")
            << "ScrollBar2" << int(Qt::Key_PageDown) << 3 << 1;
        QTest::newRow("R page up") << "ScrollBar3" << int(Qt::Key_PageUp) << 1 << 2;
        QTest::newRow("G page down") << "ScrollBar4" << int(Qt::Key_PageDown) << 4 << 3;
        for (const Setting& setting : kSettings) {
            const auto& bar = control<QScrollBar>(*form, setting.scrollBar);
            QTest::addRow("%s Home", setting.scrollBar)
                << setting.scrollBar << int(Qt::Key_Home) << bar.maximum() - 1 << bar.minimum();
            QTest::addRow("%s End", setting.scrollBar)
                << setting.scrollBar << int(Qt::Key_End) << bar.minimum() + 1 << bar.maximum();
        }
        QTest::newRow("R Home") << "ScrollBar3" << int(Qt::Key_Home) << 4 << 1;
        QTest::newRow("R End") << "ScrollBar3" << int(Qt::Key_End) << 4 << 6;
    }
    void keys() {
        QFETCH(QString, scrollBar);
        QFETCH(int, key);
        QFETCH(int, start);
        QFETCH(int, expected);
        const Setting& setting = settingOf(scrollBar);
        QScrollBar& bar = prepare(scrollBar, start);
        const auto& label = control<QLabel>(*form, setting.label);
        QCOMPARE(label.text(), readout(setting, start));
        QSignalSpy changes(&bar, &QScrollBar::valueChanged);

        QTest::keyClick(&bar, Qt::Key(key));

        QCOMPARE(bar.value(), expected);
        QCOMPARE(changes.size(), start == expected ? 0 : 1);
        QCOMPARE(label.text(), readout(setting, expected));
    }

    // Arrow buttons step by 1, the trough beside the thumb by the large step; both stop at the
    // ends of the range.
    void mouse_data() {
        QTest::addColumn<QString>("scrollBar");
        QTest::addColumn<int>("part");
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("expected");
        QTest::newRow("trough right of thumb at 95")
            << "ScrollBar2" << int(QStyle::SC_ScrollBarAddPage) << 95 << 99;
        QTest::newRow("trough left of thumb at 3")
            << "ScrollBar2" << int(QStyle::SC_ScrollBarSubPage) << 3 << 1;
        QTest::newRow("trough right of thumb at 50")
            << "ScrollBar2" << int(QStyle::SC_ScrollBarAddPage) << 50 << 60;
        QTest::newRow("step trough right of thumb")
            << "ScrollBar1" << int(QStyle::SC_ScrollBarAddPage) << 3 << 4;
        QTest::newRow("step left arrow at 1")
            << "ScrollBar1" << int(QStyle::SC_ScrollBarSubLine) << 1 << 1;
        QTest::newRow("step left arrow at 3")
            << "ScrollBar1" << int(QStyle::SC_ScrollBarSubLine) << 3 << 2;
        QTest::newRow("seed count right arrow")
            << "ScrollBar2" << int(QStyle::SC_ScrollBarAddLine) << 98 << 99;
        QTest::newRow("B right arrow at 6")
            << "ScrollBar5" << int(QStyle::SC_ScrollBarAddLine) << 6 << 6;
    }
    void mouse() {
        QFETCH(QString, scrollBar);
        QFETCH(int, part);
        QFETCH(int, start);
        QFETCH(int, expected);
        const Setting& setting = settingOf(scrollBar);
        QScrollBar& bar = prepare(scrollBar, start);
        const auto& label = control<QLabel>(*form, setting.label);
        const QRect target = partOf(bar, QStyle::SubControl(part));
        QVERIFY(!target.isEmpty());
        QSignalSpy changes(&bar, &QScrollBar::valueChanged);

        QTest::mouseClick(&bar, Qt::LeftButton, Qt::NoModifier, target.center());

        QCOMPARE(bar.value(), expected);
        QCOMPARE(changes.size(), start == expected ? 0 : 1);
        QCOMPARE(label.text(), readout(setting, expected));
    }

    // Dragging the thumb moves the setting, and the readout follows every step of the drag.
    void draggingTheThumbUpdatesTheReadout() {
        QScrollBar& bar = prepare(QStringLiteral("ScrollBar2"), 1);
        const auto& label = control<QLabel>(*form, "Label2");
        const QRect thumb = partOf(bar, QStyle::SC_ScrollBarSlider);
        const QRect groove = partOf(bar, QStyle::SC_ScrollBarGroove);
        QPoint at = thumb.center();
        QTest::mousePress(&bar, Qt::LeftButton, Qt::NoModifier, at);
        QList<int> seen;
        while (at.x() < groove.right()) {
            at.rx() += 3;
            QTest::mouseMove(&bar, at);
            QCOMPARE(label.text(), readout(kSettings[1], bar.value()));
            seen << bar.value();
        }
        QTest::mouseRelease(&bar, Qt::LeftButton, Qt::NoModifier, at);
        QCOMPARE(bar.value(), 99);
        QCOMPARE(label.text(), readout(kSettings[1], 99));
        QVERIFY2(std::adjacent_find(seen.begin(), seen.end(), std::greater<>()) == seen.end(),
                 "the position went back during a drag to the right");
        QVERIFY(seen.size() > 2 && seen.first() < seen.last());
        QVERIFY(std::find_if(seen.begin(), seen.end(), [](int v) { return v > 1 && v < 99; }) !=
                seen.end());
    }
};

DAPPLEORB_WINDOW_TEST_MAIN(SettingsTest)
#include "settings_test.moc"
