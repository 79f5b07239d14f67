// The settings' scroll bars, moved by keys and by the mouse, and their readouts.
#include "tests/qt/window_test_support.h"

#include <QLabel>
#include <QProxyStyle>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStyle>
#include <QStyleOptionSlider>

#include <cstdlib>

namespace {

// Ties a scroll bar to the label that shows its value. Both names are the ones given to
// control<>(), and the prefix is the fixed text ahead of the number, so one entry is enough to
// find the two widgets and predict the label's text.
struct Setting {
    const char* scrollBar;
    const char* label;
    const char* prefix;
};

// The order matters in one place: draggingTheThumbUpdatesTheReadout() takes the seed count's entry
// as kSettings[1]. The first two prefixes hold Cyrillic text.
const Setting kSettings[] = {
    {"stepBar", "stepReadout", "Шаг: "},
    {"seedCountBar", "seedCountReadout", "Кол-во: "},
    {"redChannelBar", "redChannelReadout", "R: "},
    {"greenChannelBar", "greenChannelReadout", "G: "},
    {"blueChannelBar", "blueChannelReadout", "B: "},
};

// Searches the table by the scroll bar's name, which is how a data row carries its setting. The
// reference points into the static table and stays valid throughout the run. An unknown name ends
// the program in qFatal(), which does not return, so no value is needed after it.
const Setting& settingOf(const QString& scrollBar) {
    for (const Setting& setting : kSettings) {
        if (scrollBar == QLatin1String(setting.scrollBar)) {
            return setting;
        }
    }
    qFatal("no setting %s", qPrintable(scrollBar));
}

// Builds the exact text a label must show, for example "R: 4" for the red channel at 4. The prefix
// goes through fromUtf8() because it may hold letters outside Latin-1.
QString readout(const Setting& setting, int position) {
    return QString::fromUtf8(setting.prefix) + QString::number(position);
}

// Where a part of a horizontal scroll bar lies at its present position, in the bar's own style
// unless another is given.
QRect partOf(const QScrollBar& bar, QStyle::SubControl part, const QStyle* style = nullptr) {
    // QScrollBar's own initStyleOption() is protected, so the option is filled here by hand. A
    // style places the thumb from the range, the page step and the slider position; a field left
    // at its default would give the rectangle of some other bar.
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
    // initFrom() knows nothing of orientation, and a style may look at this state flag as well as
    // at the orientation field.
    option.state |= QStyle::State_Horizontal;
    // The result is in the bar's own coordinates, because initFrom() takes the widget's rectangle.
    // Callers can therefore hand it straight to mouse events and use it on a grabbed image.
    return (style ? style : bar.style())->subControlRect(QStyle::CC_ScrollBar, &option, part, &bar);
}

} // namespace

// The tests share one window, so a bar keeps the position that the last test or row left. Each
// test therefore sets the position it starts from, and those that walk over the whole table put
// the old one back at their end.
class SettingsTest : public QObject {
    Q_OBJECT

  private:
    // Made in initTestCase(), before keys_data() reads the bars' ranges through it, and kept until
    // the test object goes.
    std::unique_ptr<MainWindow> form;

    // Puts a scroll bar at a position (its readout follows) and watches it from there.
    QScrollBar& prepare(const QString& name, int start) {
        auto& bar = control<QScrollBar>(*form, qPrintable(name));
        // Set before the callers create their signal spies, so this move is not counted among the
        // changes they expect.
        bar.setValue(start);
        // keys() sends its key to the window, which passes it on to the widget with the focus;
        // without this line another control would get it.
        bar.setFocus(Qt::OtherFocusReason);
        return bar;
    }

  private slots:
    void initTestCase() {
        form = showMainWindow();
        QVERIFY(form);
        form->activateWindow();
        // Keyboard focus takes effect only in an active window, and activation is up to the window
        // system, so it has to be waited for. A failure here keeps the other tests from running.
        QVERIFY(QTest::qWaitForWindowActive(form.get()));
    }

    // The keys move a bar as the desktop's horizontal scroll bar does: Up and Left one line
    // towards the minimum, Down and Right one line towards the maximum, Page Up and Page Down one
    // page (10 on the seed count, 1 elsewhere) towards the minimum and the maximum, Home and End
    // to the ends. A move that would leave the range stops at its end; one that changes nothing
    // raises nothing.
    void keys_data() {
        // The values streamed into a row must follow the order of these columns. The key travels
        // as an int and keys() casts it back.
        QTest::addColumn<QString>("scrollBar");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("expected");
        struct KeyCase {
            const char* keyName;
            Qt::Key key;
            int start;
            int expected;
        };
        // Adds one row for each case and builds its tag from the bar, the key's name and the
        // start, as in "stepBar Page Up from 3". The key's name serves the tag alone; the start
        // keeps apart the rows that press the same key.
        const auto addRows = [](const char* scrollBar, std::initializer_list<KeyCase> cases) {
            for (const KeyCase& keyCase : cases) {
                QTest::addRow("%s %s from %d", scrollBar, keyCase.keyName, keyCase.start)
                    << scrollBar << int(keyCase.key) << keyCase.start << keyCase.expected;
            }
        };
        // The range is 1 to 9 and a page equals a line here, so Page Up from 3 gives 2 just as Up
        // does. The rows that start at 1 or 9 and press outwards expect no move.
        addRows("stepBar", {{"Up", Qt::Key_Up, 3, 2},
                            {"Left", Qt::Key_Left, 3, 2},
                            {"Down", Qt::Key_Down, 3, 4},
                            {"Right", Qt::Key_Right, 3, 4},
                            {"Page Up", Qt::Key_PageUp, 3, 2},
                            {"Page Down", Qt::Key_PageDown, 3, 4},
                            {"Up", Qt::Key_Up, 1, 1},
                            {"Left", Qt::Key_Left, 1, 1},
                            {"Page Up", Qt::Key_PageUp, 1, 1},
                            {"Down", Qt::Key_Down, 9, 9},
                            {"Right", Qt::Key_Right, 9, 9},
                            {"Page Down", Qt::Key_PageDown, 9, 9},
                            {"Home", Qt::Key_Home, 5, 1},
                            {"End", Qt::Key_End, 5, 9}});
        // Here a page is 10 within 1 to 99. Page Up from 3 would reach -7 and stops at 1; Page
        // Down from 95 would reach 105 and stops at 99.
        addRows("seedCountBar", {{"Up", Qt::Key_Up, 50, 49},
                                 {"Left", Qt::Key_Left, 50, 49},
                                 {"Down", Qt::Key_Down, 50, 51},
                                 {"Right", Qt::Key_Right, 50, 51},
                                 {"Page Up", Qt::Key_PageUp, 50, 40},
                                 {"Page Down", Qt::Key_PageDown, 50, 60},
                                 {"Page Up", Qt::Key_PageUp, 3, 1},
                                 {"Page Down", Qt::Key_PageDown, 95, 99},
                                 {"Page Up", Qt::Key_PageUp, 1, 1},
                                 {"Page Down", Qt::Key_PageDown, 99, 99},
                                 {"Up", Qt::Key_Up, 1, 1},
                                 {"Down", Qt::Key_Down, 99, 99},
                                 {"Home", Qt::Key_Home, 50, 1},
                                 {"End", Qt::Key_End, 50, 99}});
        // The three channel bars share the range 1 to 6 with a page of 1, so the same rows serve
        // each of them.
        for (const char* channel : {"redChannelBar", "greenChannelBar", "blueChannelBar"}) {
            addRows(channel, {{"Up", Qt::Key_Up, 4, 3},
                              {"Left", Qt::Key_Left, 4, 3},
                              {"Down", Qt::Key_Down, 4, 5},
                              {"Right", Qt::Key_Right, 4, 5},
                              {"Page Up", Qt::Key_PageUp, 4, 3},
                              {"Page Down", Qt::Key_PageDown, 4, 5},
                              {"Up", Qt::Key_Up, 1, 1},
                              {"Page Up", Qt::Key_PageUp, 1, 1},
                              {"Down", Qt::Key_Down, 6, 6},
                              {"Page Down", Qt::Key_PageDown, 6, 6},
                              {"Home", Qt::Key_Home, 4, 1},
                              {"End", Qt::Key_End, 4, 6}});
        }
        // These rows take the ends from the bar itself instead of from fixed numbers. Starting one
        // step away covers the shortest real move, which must still raise one change; starting at
        // the end must raise none.
        for (const Setting& setting : kSettings) {
            const auto& bar = control<QScrollBar>(*form, setting.scrollBar);
            QTest::addRow("%s Home next to the minimum", setting.scrollBar)
                << setting.scrollBar << int(Qt::Key_Home) << bar.minimum() + 1 << bar.minimum();
            QTest::addRow("%s End next to the maximum", setting.scrollBar)
                << setting.scrollBar << int(Qt::Key_End) << bar.maximum() - 1 << bar.maximum();
            QTest::addRow("%s Home at the minimum", setting.scrollBar)
                << setting.scrollBar << int(Qt::Key_Home) << bar.minimum() << bar.minimum();
            QTest::addRow("%s End at the maximum", setting.scrollBar)
                << setting.scrollBar << int(Qt::Key_End) << bar.maximum() << bar.maximum();
        }
    }
    void keys() {
        QFETCH(QString, scrollBar);
        QFETCH(int, key);
        QFETCH(int, start);
        QFETCH(int, expected);
        const Setting& setting = settingOf(scrollBar);
        QScrollBar& bar = prepare(scrollBar, start);
        const auto& label = control<QLabel>(*form, setting.label);
        // Checked before the key is pressed, so that a label that missed the move to the start is
        // not mistaken for one that missed the key.
        QCOMPARE(label.text(), readout(setting, start));
        QSignalSpy changes(&bar, &QScrollBar::valueChanged);

        // Pressed on the window, as the keyboard does, and taken by the focused bar.
        QTest::keyClick(form->windowHandle(), Qt::Key(key));

        QCOMPARE(bar.value(), expected);
        // One key press means one signal, even when the move is cut short: Page Up on the seed
        // count from 3 to 1 counts once. A row whose start equals its expected value must stay
        // silent.
        QCOMPARE(changes.size(), start == expected ? 0 : 1);
        QCOMPARE(label.text(), readout(setting, expected));
    }

    // Arrow buttons step by 1, the trough beside the thumb by the large step; both stop at the
    // ends of the range.
    void mouse_data() {
        // As with the keys, the style's part is stored as an int and cast back in mouse().
        QTest::addColumn<QString>("scrollBar");
        QTest::addColumn<int>("part");
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("expected");
        // A click in the trough moves by the page step, so 95 would become 105 and is held at 99.
        // The row below is its mirror: 3 would become -7 and is held at 1.
        QTest::newRow("trough right of thumb at 95")
            << "seedCountBar" << int(QStyle::SC_ScrollBarAddPage) << 95 << 99;
        QTest::newRow("trough left of thumb at 3")
            << "seedCountBar" << int(QStyle::SC_ScrollBarSubPage) << 3 << 1;
        QTest::newRow("trough right of thumb at 50")
            << "seedCountBar" << int(QStyle::SC_ScrollBarAddPage) << 50 << 60;
        QTest::newRow("step trough right of thumb")
            << "stepBar" << int(QStyle::SC_ScrollBarAddPage) << 3 << 4;
        QTest::newRow("step left arrow at 1")
            << "stepBar" << int(QStyle::SC_ScrollBarSubLine) << 1 << 1;
        QTest::newRow("step left arrow at 3")
            << "stepBar" << int(QStyle::SC_ScrollBarSubLine) << 3 << 2;
        QTest::newRow("seed count right arrow")
            << "seedCountBar" << int(QStyle::SC_ScrollBarAddLine) << 98 << 99;
        // The arrow is clicked with the bar already at its maximum, so neither the value nor the
        // label may change and no signal may come.
        QTest::newRow("B right arrow at 6")
            << "blueChannelBar" << int(QStyle::SC_ScrollBarAddLine) << 6 << 6;
        // One step from either end, every bar leaves a trough beside its thumb.
        QTest::newRow("step trough right of thumb at 8")
            << "stepBar" << int(QStyle::SC_ScrollBarAddPage) << 8 << 9;
        QTest::newRow("step trough left of thumb at 2")
            << "stepBar" << int(QStyle::SC_ScrollBarSubPage) << 2 << 1;
        for (const char* channel : {"redChannelBar", "greenChannelBar", "blueChannelBar"}) {
            QTest::addRow("%s trough right of thumb at 5", channel)
                << channel << int(QStyle::SC_ScrollBarAddPage) << 5 << 6;
            QTest::addRow("%s trough left of thumb at 2", channel)
                << channel << int(QStyle::SC_ScrollBarSubPage) << 2 << 1;
            QTest::addRow("%s trough left of thumb at 4", channel)
                << channel << int(QStyle::SC_ScrollBarSubPage) << 4 << 3;
        }
    }
    void mouse() {
        QFETCH(QString, scrollBar);
        QFETCH(int, part);
        QFETCH(int, start);
        QFETCH(int, expected);
        const Setting& setting = settingOf(scrollBar);
        QScrollBar& bar = prepare(scrollBar, start);
        const auto& label = control<QLabel>(*form, setting.label);
        // Worked out after prepare(), because the troughs on both sides of the thumb grow and
        // shrink with the position.
        const QRect target = partOf(bar, QStyle::SubControl(part));
        // An empty part has no point of its own to click; the click would land on a neighbouring
        // part and the row would test something else.
        QVERIFY(!target.isEmpty());
        QSignalSpy changes(&bar, &QScrollBar::valueChanged);

        QTest::mouseClick(&bar, Qt::LeftButton, Qt::NoModifier, target.center());

        QCOMPARE(bar.value(), expected);
        QCOMPARE(changes.size(), start == expected ? 0 : 1);
        QCOMPARE(label.text(), readout(setting, expected));
    }

    // Every bar's thumb is square, as long as the bar is thick, at every position; the arrows
    // and the groove stay where the application style puts them.
    void thumbIsSquare() {
        for (const Setting& setting : kSettings) {
            auto& bar = control<QScrollBar>(*form, setting.scrollBar);
            const int start = bar.value();
            // A bar may carry a proxy style of its own or use the application's directly; the cast
            // gives null in the second case. Either way the style underneath must have the
            // application style's name, so only the thumb is treated differently.
            const auto* ownStyle = qobject_cast<const QProxyStyle*>(bar.style());
            QCOMPARE((ownStyle ? ownStyle->baseStyle() : bar.style())->name(),
                     QApplication::style()->name());
            for (int position = bar.minimum(); position <= bar.maximum(); ++position) {
                bar.setValue(position);
                const QRect thumb = partOf(bar, QStyle::SC_ScrollBarSlider);
                // The bar is horizontal, so its height is its thickness. Holding both sides to it
                // at each position shows that the thumb does not shrink or stretch on the way.
                QCOMPARE(thumb.size(), QSize(bar.height(), bar.height()));
                QVERIFY(partOf(bar, QStyle::SC_ScrollBarGroove).contains(thumb));
            }
            // Asks for the same part twice, once from the bar's style and once from the
            // application's, with an option built from the same bar, so a difference can come only
            // from the style.
            for (const QStyle::SubControl part :
                 {QStyle::SC_ScrollBarSubLine, QStyle::SC_ScrollBarAddLine,
                  QStyle::SC_ScrollBarGroove}) {
                QCOMPARE(partOf(bar, part), partOf(bar, part, QApplication::style()));
            }
            bar.setValue(start);
        }
    }

    // The thumb reads as the thumb, not as a third arrow button or a part of the trough, and a
    // focused bar shows its focus on the thumb.
    void thumbStandsOutAndShowsTheFocus() {
        // Reduces a pixel to a grey level from 0 to 255, so the differences of 24 demanded below
        // are differences in brightness, not in hue.
        const auto faceAt = [](const QImage& image, const QRect& part) {
            // Inside the part, clear of its edges and of an arrow's glyph in its centre.
            return qGray(image.pixel(part.left() + 3, part.top() + 3));
        };
        // The focus needs somewhere else to go, so that the first picture of each bar is taken
        // without it.
        auto& elsewhere = control<QPushButton>(*form, "drawButton");
        for (const Setting& setting : kSettings) {
            auto& bar = control<QScrollBar>(*form, setting.scrollBar);
            const int start = bar.value();
            // At the minimum the thumb lies at the left end, which leaves the trough on its right,
            // sampled below, at its longest.
            bar.setValue(bar.minimum());
            elsewhere.setFocus(Qt::OtherFocusReason);
            QTRY_VERIFY(!bar.hasFocus());
            // The parts' rectangles are used directly as pixel positions in this image, which
            // relies on one image pixel for each unit of the widget's coordinates.
            const QImage unfocused = bar.grab().toImage();
            const QRect thumb = partOf(bar, QStyle::SC_ScrollBarSlider);
            const QRect arrow = partOf(bar, QStyle::SC_ScrollBarAddLine);
            const QRect trough = partOf(bar, QStyle::SC_ScrollBarAddPage);
            // The sample is taken 3 pixels in from the left, so a narrower trough could give the
            // colour of its edge or of the next part.
            QVERIFY(trough.width() > 6);
            const int thumbFace = faceAt(unfocused, thumb);
            QVERIFY2(std::abs(thumbFace - faceAt(unfocused, arrow)) >= 24,
                     qPrintable(QStringLiteral("%1: thumb %2, arrow %3")
                                    .arg(setting.scrollBar)
                                    .arg(thumbFace)
                                    .arg(faceAt(unfocused, arrow))));
            QVERIFY(std::abs(thumbFace - faceAt(unfocused, trough)) >= 24);

            bar.setFocus(Qt::TabFocusReason);
            QTRY_VERIFY(bar.hasFocus());
            const QImage focused = bar.grab().toImage();
            // Counts the thumb's pixels that differ between the two pictures. The value is the
            // same in both, so the thumb has not moved and the focus accounts for the difference.
            int changed = 0;
            for (int y = thumb.top(); y <= thumb.bottom(); ++y) {
                for (int x = thumb.left(); x <= thumb.right(); ++x) {
                    changed += focused.pixel(x, y) != unfocused.pixel(x, y) ? 1 : 0;
                }
            }
            // More than half the thumb must change, written without a division. On a 17 by 17
            // thumb, 145 of 289 pixels would do, while a one-pixel outline changes only 64 and
            // would fail.
            QVERIFY2(changed * 2 > thumb.width() * thumb.height(),
                     qPrintable(QStringLiteral("%1: %2 of the thumb's pixels show the focus")
                                    .arg(setting.scrollBar)
                                    .arg(changed)));
            bar.setValue(start);
        }
    }

    // Dragging the thumb moves the setting, and the readout follows every step of the drag.
    void draggingTheThumbUpdatesTheReadout() {
        QScrollBar& bar = prepare(QStringLiteral("seedCountBar"), 1);
        const auto& label = control<QLabel>(*form, "seedCountReadout");
        const QRect thumb = partOf(bar, QStyle::SC_ScrollBarSlider);
        const QRect groove = partOf(bar, QStyle::SC_ScrollBarGroove);
        // Taken at the thumb's centre, so the press grabs the thumb instead of paging in the
        // trough.
        QPoint at = thumb.center();
        QTest::mousePress(&bar, Qt::LeftButton, Qt::NoModifier, at);
        QList<int> seen;
        // Moves in steps of 3 pixels until the pointer reaches or just passes the groove's right
        // end. The thumb was held by its centre, so by then it has been pushed against its stop,
        // hence the 99 expected after the release.
        while (at.x() < groove.right()) {
            at.rx() += 3;
            QTest::mouseMove(&bar, at);
            // Compared with the bar's present value and not with a computed one, so the check does
            // not depend on how many pixels make one step.
            QCOMPARE(label.text(), readout(kSettings[1], bar.value()));
            seen << bar.value();
        }
        QTest::mouseRelease(&bar, Qt::LeftButton, Qt::NoModifier, at);
        QCOMPARE(bar.value(), 99);
        QCOMPARE(label.text(), readout(kSettings[1], 99));
        // Looks for a neighbouring pair in which the earlier value is greater. Equal neighbours
        // are allowed, since a move of 3 pixels need not change the value.
        QVERIFY2(std::adjacent_find(seen.begin(), seen.end(), std::greater<>()) == seen.end(),
                 "the position went back during a drag to the right");
        // The size is tested first, so first() and last() are not called on an empty list. The
        // value must have risen during the drag itself, not only at the release.
        QVERIFY(seen.size() > 2 && seen.first() < seen.last());
        // At least one value strictly between the ends rules out a thumb that jumps from 1
        // straight to 99.
        QVERIFY(std::find_if(seen.begin(), seen.end(), [](int v) { return v > 1 && v < 99; }) !=
                seen.end());
    }
};

DAPPLEORB_WINDOW_TEST_MAIN(SettingsTest)
#include "settings_test.moc"
