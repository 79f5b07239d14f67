// Plays the user's part in the Save command's tests: the modal windows the command opens, each
// handed to a step that checks and closes it, and the files the tests set up and read back.
#pragma once

#include "save_command.h"
#include "save_flow.h"
#include "settings_redirect.h"

#include "picture.h"
#include "window_manager_title.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <algorithm>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <vector>

namespace dappleorb::testing {

// Plays the user's part: each modal window that opens while the command runs is handed to the
// next step, which must close it. A modal window without a step is closed and recorded.
class ModalScript : public QObject {
  public:
    using Step = std::function<void(QWidget*)>;

    explicit ModalScript(const std::vector<Step>& steps) : steps_(steps.begin(), steps.end()) {
        connect(&timer_, &QTimer::timeout, this, &ModalScript::poll);
        timer_.start(20);
    }
    bool allStepsTaken() const { return steps_.empty(); }
    const QStringList& unexpected() const { return unexpected_; }

  private:
    void poll() {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal == nullptr || !modal->isVisible() || busy_) {
            return;
        }
        busy_ = true;
        if (steps_.empty()) {
            unexpected_ << modal->windowTitle() + QStringLiteral(": ") + textOf(modal);
        } else {
            const Step step = steps_.front();
            steps_.pop_front();
            step(modal);
        }
        if (modal->isVisible()) {
            if (auto* dialog = qobject_cast<QDialog*>(modal)) {
                dialog->done(QDialog::Rejected);
            } else {
                modal->close();
            }
        }
        busy_ = false;
    }
    static QString textOf(QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        return box ? box->text() : QString();
    }

    std::deque<Step> steps_;
    QStringList unexpected_;
    QTimer timer_;
    bool busy_ = false;
};

inline QFileDialog* asFileDialog(QWidget* modal) {
    auto* dialog = qobject_cast<QFileDialog*>(modal);
    if (dialog == nullptr) {
        QTest::qFail(
            qPrintable(
                QStringLiteral("expected the save dialog, got \"%1\"").arg(modal->windowTitle())),
            __FILE__, __LINE__);
    }
    return dialog;
}

// Key presses carrying each character, so that names beyond Latin-1 can be typed too.
inline void typeText(QWidget* widget, const QString& text) {
    for (const QChar character : text) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(character));
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(character));
        QApplication::sendEvent(widget, &press);
        QApplication::sendEvent(widget, &release);
    }
}

inline QLineEdit* nameField(QFileDialog* dialog) {
    return dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
}

inline QPushButton* saveButton(QFileDialog* dialog) {
    auto* buttons = dialog->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
    for (QAbstractButton* button : buttons ? buttons->buttons() : QList<QAbstractButton*>()) {
        if (buttons->buttonRole(button) == QDialogButtonBox::AcceptRole) {
            return qobject_cast<QPushButton*>(button);
        }
    }
    return nullptr;
}

// Types the name into the dialog's name field and presses Save.
inline ModalScript::Step typeName(const QString& name) {
    return [name](QWidget* modal) {
        QFileDialog* dialog = asFileDialog(modal);
        QVERIFY(dialog);
        QLineEdit* field = nameField(dialog);
        QVERIFY(field);
        // As a user types: into the focused field of the active dialog. Without the focus the
        // dialog keeps what it matched on the way, so the name would not be the one typed.
        // The window manager may still be handing the focus back from the last window closed,
        // so ask again until the field holds it; the typing then runs without a pause.
        QTRY_VERIFY_WITH_TIMEOUT((dialog->activateWindow(), field->setFocus(), field->hasFocus()),
                                 10000);
        field->selectAll();
        QTest::keyClick(field, Qt::Key_Delete);
        typeText(field, name);
        QCOMPARE(field->text(), name);
        if (field->completer() && field->completer()->popup()->isVisible()) {
            field->completer()->popup()->hide();
        }
        // Then the Save button, with the mouse.
        QPushButton* save = saveButton(dialog);
        QVERIFY(save);
        QVERIFY(save->isEnabled());
        QTest::mouseClick(save, Qt::LeftButton);
        QVERIFY2(!dialog->isVisible(), "the dialog did not take the name");
    };
}

inline ModalScript::Step cancelDialog() {
    return [](QWidget* modal) {
        QFileDialog* dialog = asFileDialog(modal);
        QVERIFY(dialog);
        QTest::keyClick(dialog, Qt::Key_Escape);
        QVERIFY(!dialog->isVisible());
    };
}

enum class Answer { YesClicked, Enter, NoClicked, Escape, Closed };

// The box once it is on the screen and has the keyboard, as the user meets it.
inline QMessageBox* asMessageBox(QWidget* modal) {
    auto* box = qobject_cast<QMessageBox*>(modal);
    if (box == nullptr) {
        QTest::qFail(
            qPrintable(
                QStringLiteral("expected a message box, got \"%1\"").arg(modal->windowTitle())),
            __FILE__, __LINE__);
        return nullptr;
    }
    box->activateWindow();
    if (!QTest::qWaitForWindowActive(box)) {
        QTest::qFail("the message box did not become active", __FILE__, __LINE__);
        return nullptr;
    }
    // On a busy machine the box can be active before it has laid out its buttons (they are then
    // still empty, and a click in one lands nowhere): the user meets it once they show.
    const auto laidOut = [box] {
        const QList<QAbstractButton*> buttons = box->buttons();
        return !buttons.isEmpty() && std::all_of(buttons.begin(), buttons.end(), [](auto* button) {
            return button->isVisible() && !button->rect().isEmpty();
        });
    };
    if (!QTest::qWaitFor(laidOut, 10000)) {
        QTest::qFail("the message box did not lay out its buttons", __FILE__, __LINE__);
        return nullptr;
    }
    return box;
}

// The box as the user meets it: its title where the window manager reads it, and its text shown
// exactly as it is, never read as markup.
inline void checkTitleAndText(QMessageBox* box, const QString& title, const QString& text) {
    QCOMPARE(box->windowTitle(), title);
    QCOMPARE(windowManagerTitle(*box), title);
    QCOMPARE(box->text(), text);
    auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
    QVERIFY(label);
    QCOMPARE(label->textFormat(), Qt::PlainText);
    QCOMPARE(label->text(), text);
}

inline QList<QAbstractButton*> buttonsLeftToRight(QMessageBox* box) {
    QList<QAbstractButton*> buttons = box->buttons();
    std::sort(buttons.begin(), buttons.end(), [](QAbstractButton* a, QAbstractButton* b) {
        return a->mapToGlobal(QPoint()).x() < b->mapToGlobal(QPoint()).x();
    });
    return buttons;
}

// The confirmation box, checked in every detail, then answered.
inline ModalScript::Step answerQuestion(const QString& filePart, Answer answer) {
    return [filePart, answer](QWidget* modal) {
        QMessageBox* box = asMessageBox(modal);
        QVERIFY(box);
        checkTitleAndText(box, QStringLiteral("Confirm"),
                          QStringLiteral("Вы действительно хотите переписать ") + filePart +
                              QStringLiteral("?"));
        QCOMPARE(box->icon(), QMessageBox::Question);
        const QList<QAbstractButton*> buttons = buttonsLeftToRight(box);
        QCOMPARE(buttons.size(), 2);
        QCOMPARE(buttons[0]->text(), QStringLiteral("&Yes"));
        QCOMPARE(buttons[1]->text(), QStringLiteral("&No"));
        QCOMPARE(box->defaultButton(), buttons[0]);
        QCOMPARE(box->escapeButton(), buttons[1]);
        switch (answer) {
        case Answer::YesClicked:
            QTest::mouseClick(buttons[0], Qt::LeftButton);
            break;
        case Answer::Enter:
            QTest::keyClick(box, Qt::Key_Return);
            break;
        case Answer::NoClicked:
            QTest::mouseClick(buttons[1], Qt::LeftButton);
            break;
        case Answer::Escape:
            QTest::keyClick(box, Qt::Key_Escape);
            break;
        case Answer::Closed:
            box->close();
            break;
        }
        QVERIFY2(!box->isVisible(), "the answer did not close the box");
    };
}

// The plain box of a file that cannot be opened for writing.
inline ModalScript::Step acknowledgeCannotOpen(const QString& target) {
    return [target](QWidget* modal) {
        QMessageBox* box = asMessageBox(modal);
        QVERIFY(box);
        checkTitleAndText(box, QStringLiteral("Dappleorb"),
                          QStringLiteral("Не могу открыть ") + target +
                              QStringLiteral(" для записи. Проверьте права доступа и диск."));
        QCOMPARE(box->icon(), QMessageBox::NoIcon);
        const QList<QAbstractButton*> buttons = box->buttons();
        QCOMPARE(buttons.size(), 1);
        QCOMPARE(buttons[0]->text(), QStringLiteral("OK"));
        QCOMPARE(box->defaultButton(), buttons[0]);
        QCOMPARE(box->escapeButton(), buttons[0]);
        QTest::mouseClick(buttons[0], Qt::LeftButton);
        QVERIFY(!box->isVisible());
    };
}

// The application's stop box for a failure that escaped a handler: one OK button made as the
// plain box's is, and, given the window it belongs to, a child of that window.
inline ModalScript::Step acknowledgeFailureReport(const QString& message,
                                                  const QWidget* owner = nullptr) {
    return [message, owner](QWidget* modal) {
        QMessageBox* box = asMessageBox(modal);
        QVERIFY(box);
        checkTitleAndText(box, QStringLiteral("Dappleorb"), message);
        QCOMPARE(box->icon(), QMessageBox::Critical);
        if (owner != nullptr) {
            QCOMPARE(box->parentWidget(), owner);
        }
        const QList<QAbstractButton*> buttons = box->buttons();
        QCOMPARE(buttons.size(), 1);
        QCOMPARE(buttons[0]->text(), QStringLiteral("OK"));
        QVERIFY2(buttons[0]->icon().isNull(),
                 "the OK button carries an icon the other boxes' lack");
        QCOMPARE(box->defaultButton(), buttons[0]);
        QCOMPARE(box->escapeButton(), buttons[0]);
        QTest::mouseClick(buttons[0], Qt::LeftButton);
        QVERIFY(!box->isVisible());
    };
}

// Clicks a button whose command opens the save dialog and boxes, with the user's part played by
// steps. Fails the test when a step is left over or a window came that no step expected.
inline void clickWithSteps(QAbstractButton& button, const std::vector<ModalScript::Step>& steps) {
    ModalScript script(steps);
    QTest::mouseClick(&button, Qt::LeftButton);
    QVERIFY2(script.allStepsTaken(), "a dialog or box that should have come did not");
    QVERIFY2(script.unexpected().isEmpty(),
             qPrintable(script.unexpected().join(QStringLiteral("; "))));
}

inline QByteArray contentsOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline void putFile(const QString& path, const QByteArray& contents) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(contents), contents.size());
}

// A picture whose every pixel differs from its neighbours in each channel.
inline Picture testPicture(std::int32_t width = 40, std::int32_t height = 30) {
    Picture picture(width, height);
    for (std::int32_t y = 0; y < height; ++y) {
        for (std::int32_t x = 0; x < width; ++x) {
            picture.setPixel(x, y,
                             static_cast<ColourValue>((x * 6 & 0xFF) | (y * 8 & 0xFF) << 8 |
                                                      ((x + y) * 3 & 0xFF) << 16));
        }
    }
    return picture;
}

// The file read back by Qt's BMP reader holds exactly the picture.
inline void checkHoldsPicture(const QString& path, const Picture& picture) {
    QImage image;
    QVERIFY2(image.load(path, "bmp"), qPrintable(path));
    QCOMPARE(image.width(), picture.width());
    QCOMPARE(image.height(), picture.height());
    for (std::int32_t y = 0; y < picture.height(); ++y) {
        for (std::int32_t x = 0; x < picture.width(); ++x) {
            const QRgb rgb = image.pixel(x, y);
            const dappleorb::ColourValue colour = picture.pixel(x, y);
            QCOMPARE(qRed(rgb), int(dappleorb::redOf(colour)));
            QCOMPARE(qGreen(rgb), int(dappleorb::greenOf(colour)));
            QCOMPARE(qBlue(rgb), int(dappleorb::blueOf(colour)));
        }
    }
}

// Runs the Save button's work (the window core's Save flow through the dialog and boxes over
// parent) with the user's part played by steps; returns the message of the failure it threw, if
// any. Fails the test when a step is left over or a window came that no step expected.
inline QString runSave(QWidget* parent, QFileDialog& saveDialog,
                       const std::vector<ModalScript::Step>& steps, const Picture* picture,
                       int depth = 32) {
    ModalScript script(steps);
    QString failure;
    try {
        SaveDialogsOnQt dialogs(parent, saveDialog);
        window::runSaveFlow(dialogs, picture, depth);
    } catch (const std::exception& error) {
        failure = QString::fromUtf8(error.what());
    }
    [&] {
        QVERIFY2(script.allStepsTaken(), "a dialog or box that should have come did not");
        QVERIFY2(script.unexpected().isEmpty(),
                 qPrintable(script.unexpected().join(QStringLiteral("; "))));
    }();
    return failure;
}

// What the tests of the command itself share: a shown window that owns the dialog, the dialog
// set up as the main window sets up its own, a fresh folder for each case, and a picture. The
// test's initTestCase, init and cleanup call the three steps.
class SaveCommandFixture : public QObject {
  protected:
    void showOwnerWindow() {
        // As the program does at start-up: no file dialog reads or writes the user's settings.
        redirectQtSettingsToNowhere();
        window_.resize(600, 400);
        window_.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window_));
    }
    void beginCase() {
        folder_ = std::make_unique<QTemporaryDir>();
        QVERIFY(folder_->isValid());
        saveDialog_ = std::make_unique<QFileDialog>(&window_);
        configureSaveDialog(*saveDialog_);
    }
    void endCase() {
        saveDialog_.reset();
        folder_.reset();
    }

    QString pathOf(const QString& name) const { return folder_->filePath(name); }

    QWidget window_;
    std::unique_ptr<QFileDialog> saveDialog_;
    std::unique_ptr<QTemporaryDir> folder_;
    const Picture picture_ = testPicture();
};

} // namespace dappleorb::testing
