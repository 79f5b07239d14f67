// The keyboard on the window's buttons: Enter, from the main keys or the keypad, clicks the
// focused button as Space does. No button is the window's default, so Enter elsewhere does
// nothing.
#include "picture_area.h"
#include "save_dialog_steps.h"
#include "window_test_support.h"

#include <QScrollBar>

#include <algorithm>

using namespace dappleorb::testing;

namespace {

enum class Command { Draw, Save, Exit, None };

} // namespace

Q_DECLARE_METATYPE(Command)

class ButtonKeysTest : public QObject {
    Q_OBJECT

  private slots:
    void keyOnFocusedControl_data() {
        QTest::addColumn<QString>("focused");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<Command>("command");
        const struct {
            const char* name;
            Qt::Key key;
            Qt::KeyboardModifiers modifiers;
        } keys[] = {{"Return", Qt::Key_Return, Qt::NoModifier},
                    {"keypad Enter", Qt::Key_Enter, Qt::KeypadModifier},
                    {"Space", Qt::Key_Space, Qt::NoModifier}};
        const struct {
            const char* name;
            Command command;
        } buttons[] = {{"drawButton", Command::Draw},
                       {"saveButton", Command::Save},
                       {"exitButton", Command::Exit}};
        for (const auto& button : buttons) {
            for (const auto& key : keys) {
                QTest::addRow("%s on %s", key.name, button.name)
                    << button.name << int(key.key) << int(key.modifiers) << button.command;
            }
        }
        for (const char* bar : {"stepBar", "blueChannelBar"}) {
            QTest::addRow("Return on %s", bar)
                << bar << int(Qt::Key_Return) << int(Qt::NoModifier) << Command::None;
            QTest::addRow("keypad Enter on %s", bar)
                << bar << int(Qt::Key_Enter) << int(Qt::KeypadModifier) << Command::None;
        }
    }
    void keyOnFocusedControl() {
        QFETCH(QString, focused);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(Command, command);
        std::unique_ptr<MainWindow> form = showMainWindow();
        QVERIFY(form);
        form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(form.get()));
        auto& target = control<QWidget>(*form, qPrintable(focused));
        target.setFocus(Qt::TabFocusReason);
        QCOMPARE(QApplication::focusWidget(), &target);

        // The Save command's dialog is the one window that may open; it is cancelled.
        std::vector<ModalScript::Step> steps;
        if (command == Command::Save) {
            steps.push_back(cancelDialog());
        }
        ModalScript script(steps);
        // Pressed on the window, as the keyboard does, and delivered to the focused control.
        QTest::keyClick(form->windowHandle(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));

        QVERIFY2(script.allStepsTaken(), "the Save command's dialog did not open");
        QVERIFY2(script.unexpected().isEmpty(),
                 qPrintable(script.unexpected().join(QStringLiteral("; "))));
        // A picture on the area, which is black before the first Draw.
        const dappleorb::Picture shown = shownPicture(control<PictureArea>(*form, "pictureArea"));
        QCOMPARE(std::any_of(shown.pixels().begin(), shown.pixels().end(),
                             [](dappleorb::ColourValue c) { return c != 0; }),
                 command == Command::Draw);
        QCOMPARE(form->isVisible(), command != Command::Exit);
    }
};

DAPPLEORB_WINDOW_TEST_MAIN(ButtonKeysTest)
#include "button_keys_test.moc"
