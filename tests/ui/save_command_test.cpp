// The Save command through the real dialog and message boxes.
#include "SaveCommand.h"

#include "bmp_writer.h"
#include "output_stream.h"
#include "picture.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QCompleter>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <cerrno>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

using dappleorb::Picture;

namespace {

// Plays the user's part: each modal window that opens while the command runs is handed to the
// next step, which must close it. A modal window without a step is closed and recorded.
class ModalScript : public QObject {
  public:
    using Step = std::function<void(QWidget*)>;

    explicit ModalScript(std::initializer_list<Step> steps) : steps_(steps) {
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

QFileDialog* asFileDialog(QWidget* modal) {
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
void typeText(QWidget* widget, const QString& text) {
    for (const QChar character : text) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(character));
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(character));
        QApplication::sendEvent(widget, &press);
        QApplication::sendEvent(widget, &release);
    }
}

QLineEdit* nameField(QFileDialog* dialog) {
    return dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
}

QPushButton* saveButton(QFileDialog* dialog) {
    auto* buttons = dialog->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
    for (QAbstractButton* button : buttons ? buttons->buttons() : QList<QAbstractButton*>()) {
        if (buttons->buttonRole(button) == QDialogButtonBox::AcceptRole) {
            return qobject_cast<QPushButton*>(button);
        }
    }
    return nullptr;
}

// Types the name into the dialog's name field and presses Save.
ModalScript::Step typeName(const QString& name) {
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

ModalScript::Step cancelDialog() {
    return [](QWidget* modal) {
        QFileDialog* dialog = asFileDialog(modal);
        QVERIFY(dialog);
        QTest::keyClick(dialog, Qt::Key_Escape);
        QVERIFY(!dialog->isVisible());
    };
}

enum class Answer { YesClicked, Enter, NoClicked, Escape, Closed };

// The box once it is on the screen and has the keyboard, as the user meets it.
QMessageBox* asMessageBox(QWidget* modal) {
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
    return box;
}

QList<QAbstractButton*> buttonsLeftToRight(QMessageBox* box) {
    QList<QAbstractButton*> buttons = box->buttons();
    std::sort(buttons.begin(), buttons.end(), [](QAbstractButton* a, QAbstractButton* b) {
        return a->mapToGlobal(QPoint()).x() < b->mapToGlobal(QPoint()).x();
    });
    return buttons;
}

// The confirmation box, checked in every detail, then answered.
ModalScript::Step answerQuestion(const QString& filePart, Answer answer) {
    return [filePart, answer](QWidget* modal) {
        QMessageBox* box = asMessageBox(modal);
        QVERIFY(box);
        QCOMPARE(box->windowTitle(), QStringLiteral("Confirm"));
        QCOMPARE(box->icon(), QMessageBox::Question);
        QCOMPARE(box->text(), QStringLiteral("Вы действительно хотите переписать ") + filePart +
                                  QStringLiteral("?"));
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
ModalScript::Step acknowledgeCannotOpen(const QString& target) {
    return [target](QWidget* modal) {
        QMessageBox* box = asMessageBox(modal);
        QVERIFY(box);
        QCOMPARE(box->windowTitle(), QStringLiteral("Dappleorb"));
        QCOMPARE(box->icon(), QMessageBox::NoIcon);
        QCOMPARE(box->text(), QStringLiteral("Не могу открыть ") + target +
                                  QStringLiteral(" для записи. Проверьте права доступа и диск."));
        const QList<QAbstractButton*> buttons = box->buttons();
        QCOMPARE(buttons.size(), 1);
        QCOMPARE(buttons[0]->text(), QStringLiteral("OK"));
        QCOMPARE(box->defaultButton(), buttons[0]);
        QCOMPARE(box->escapeButton(), buttons[0]);
        QTest::mouseClick(buttons[0], Qt::LeftButton);
        QVERIFY(!box->isVisible());
    };
}

QByteArray contentsOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void putFile(const QString& path, const QByteArray& contents) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(contents), contents.size());
}

Picture testPicture() {
    Picture picture(40, 30);
    for (std::int32_t y = 0; y < 30; ++y) {
        for (std::int32_t x = 0; x < 40; ++x) {
            picture.setPixel(
                x, y, static_cast<dappleorb::TColor>(x * 6 | (y * 8) << 8 | ((x + y) * 3) << 16));
        }
    }
    return picture;
}

// The file read back by Qt's BMP reader holds exactly the picture.
void checkHoldsPicture(const QString& path, const Picture& picture) {
    QImage image;
    QVERIFY2(image.load(path, "bmp"), qPrintable(path));
    QCOMPARE(image.width(), picture.width());
    QCOMPARE(image.height(), picture.height());
    for (std::int32_t y = 0; y < picture.height(); ++y) {
        for (std::int32_t x = 0; x < picture.width(); ++x) {
            const QRgb rgb = image.pixel(x, y);
            const dappleorb::TColor colour = picture.pixel(x, y);
            QCOMPARE(qRed(rgb), int(dappleorb::redOf(colour)));
            QCOMPARE(qGreen(rgb), int(dappleorb::greenOf(colour)));
            QCOMPARE(qBlue(rgb), int(dappleorb::blueOf(colour)));
        }
    }
}

constexpr const char* kPrivileged =
    "running as root, whom no permission stops: the save_command_permissions test runs this "
    "case as an unprivileged user";

} // namespace

class SaveCommandTest : public QObject {
    Q_OBJECT

  private:
    QWidget window_;
    std::unique_ptr<QFileDialog> SaveDialog1_;
    std::unique_ptr<QTemporaryDir> folder_;
    const Picture picture_ = testPicture();

    QString pathOf(const QString& name) const { return folder_->filePath(name); }
    QStringList namesInFolder() const {
        return QDir(folder_->path())
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    }

    // Runs the command with the user's part played by steps; returns the failure it threw, if any.
    QString save(std::initializer_list<ModalScript::Step> steps, const Picture* picture,
                 int depth = 32) {
        ModalScript script(steps);
        QString failure;
        try {
            dappleorb::runSaveCommand(&window_, *SaveDialog1_, picture, depth);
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
    QString save(std::initializer_list<ModalScript::Step> steps) { return save(steps, &picture_); }

  private slots:
    void initTestCase() {
        window_.resize(600, 400);
        window_.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window_));
    }

    void init() {
        folder_ = std::make_unique<QTemporaryDir>();
        QVERIFY(folder_->isValid());
        SaveDialog1_ = std::make_unique<QFileDialog>(&window_);
        dappleorb::configureSaveDialog(*SaveDialog1_);
    }

    void cleanup() {
        SaveDialog1_.reset();
        for (const QString& locked : {folder_->path(), pathOf(QStringLiteral("locked"))}) {
            ::chmod(QFile::encodeName(locked).constData(), 0700);
        }
        folder_.reset();
    }

    void theDialogHasOneFilterAndListsOnlyBitmaps() {
        QCOMPARE(SaveDialog1_->acceptMode(), QFileDialog::AcceptSave);
        QCOMPARE(SaveDialog1_->nameFilters(), QStringList{QStringLiteral("Файлы Bitmap (*.bmp)")});
        QCOMPARE(SaveDialog1_->defaultSuffix(), QString());
        QVERIFY(SaveDialog1_->testOption(QFileDialog::DontConfirmOverwrite));
        QVERIFY(SaveDialog1_->isModal());
        putFile(pathOf(QStringLiteral("one.bmp")), "x");
        putFile(pathOf(QStringLiteral("two.BMP")), "x");
        putFile(pathOf(QStringLiteral("three.png")), "x");
        putFile(pathOf(QStringLiteral("four")), "x");
        SaveDialog1_->setDirectory(folder_->path());
        QStringList listed;
        QString shownFilter;
        save({[&](QWidget* modal) {
            QFileDialog* dialog = asFileDialog(modal);
            QVERIFY(dialog);
            auto* filters = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
            QVERIFY(filters);
            QCOMPARE(filters->count(), 1);
            shownFilter = filters->currentText();
            auto* list = dialog->findChild<QListView*>(QStringLiteral("listView"));
            QVERIFY(list);
            QTRY_COMPARE(list->model()->rowCount(list->rootIndex()), 2);
            for (int row = 0; row < 2; ++row) {
                listed << list->model()->index(row, 0, list->rootIndex()).data().toString();
            }
            QTest::keyClick(dialog, Qt::Key_Escape);
        }});
        QCOMPARE(shownFilter, QStringLiteral("Файлы Bitmap"));
        listed.sort(Qt::CaseInsensitive);
        QCOMPARE(listed, (QStringList{QStringLiteral("one.bmp"), QStringLiteral("two.BMP")}));
    }

    void cancelShowsNothingAndWritesNothing() {
        QCOMPARE(save({cancelDialog()}), QString());
        QVERIFY(namesInFolder().isEmpty());
    }

    void aNewFileGetsTheBmpExtensionAndThePicture_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("written");
        QTest::newRow("no extension") << "sky"
                                      << "sky.bmp";
        QTest::newRow("other extension") << "sky.png"
                                         << "sky.bmp";
        QTest::newRow("upper case") << "sky.BMP"
                                    << "sky.bmp";
        QTest::newRow("trailing dot") << "sky."
                                      << "sky.bmp";
        QTest::newRow("last dot") << "old.sky.png"
                                  << "old.sky.bmp";
        QTest::newRow("only an extension") << ".png"
                                           << ".bmp";
        QTest::newRow("backslash and colon") << "a\\b:c.png"
                                             << "a\\b:c.bmp";
        QTest::newRow("cyrillic") << "Картинка.jpg"
                                  << "Картинка.bmp";
    }
    void aNewFileGetsTheBmpExtensionAndThePicture() {
        QFETCH(QString, typed);
        QFETCH(QString, written);
        QCOMPARE(save({typeName(pathOf(typed))}), QString());
        QCOMPARE(namesInFolder(), QStringList{written});
        QCOMPARE(QFileInfo(pathOf(written)).size(), 54 + 4 * 40 * 30);
        checkHoldsPicture(pathOf(written), picture_);
    }

    void aDotInAFolderNameDoesNotCount() {
        QVERIFY(QDir(folder_->path()).mkdir(QStringLiteral("my.pics")));
        QCOMPARE(save({typeName(pathOf(QStringLiteral("my.pics/sky")))}), QString());
        checkHoldsPicture(pathOf(QStringLiteral("my.pics/sky.bmp")), picture_);
    }

    void theDepthOfThePictureIsKept() {
        QCOMPARE(save({typeName(pathOf(QStringLiteral("deep")))}, &picture_, 8), QString());
        const QByteArray file = contentsOf(pathOf(QStringLiteral("deep.bmp")));
        QCOMPARE(file.size(), 1078 + 40 * 30);
        QCOMPARE(int(file[28]), 8);
    }

    void anExistingFileIsReplacedOnlyAfterYes_data() {
        QTest::addColumn<Answer>("answer");
        QTest::addColumn<bool>("replaced");
        QTest::newRow("Yes") << Answer::YesClicked << true;
        QTest::newRow("Enter, the default") << Answer::Enter << true;
        QTest::newRow("No") << Answer::NoClicked << false;
        QTest::newRow("Escape") << Answer::Escape << false;
        QTest::newRow("closed") << Answer::Closed << false;
    }
    void anExistingFileIsReplacedOnlyAfterYes() {
        QFETCH(Answer, answer);
        QFETCH(bool, replaced);
        const QString target = pathOf(QStringLiteral("old.bmp"));
        putFile(target, "the old picture");
        QVERIFY(
            QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup));
        QCOMPARE(save({typeName(pathOf(QStringLiteral("old.png"))),
                       answerQuestion(QStringLiteral("old.bmp"), answer)}),
                 QString());
        if (replaced) {
            checkHoldsPicture(target, picture_);
            QCOMPARE(QFile::permissions(target), QFile::ReadOwner | QFile::WriteOwner |
                                                     QFile::ReadGroup | QFile::ReadUser |
                                                     QFile::WriteUser);
        } else {
            QCOMPARE(contentsOf(target), QByteArray("the old picture"));
        }
        QCOMPARE(namesInFolder(), QStringList{QStringLiteral("old.bmp")});
    }

    void aFolderOfTheTargetNameIsNoFileAndCannotBeWritten() {
        QVERIFY(QDir(folder_->path()).mkdir(QStringLiteral("pic.bmp")));
        QCOMPARE(save({typeName(pathOf(QStringLiteral("pic"))),
                       acknowledgeCannotOpen(pathOf(QStringLiteral("pic.bmp")))}),
                 QString());
        QVERIFY(QFileInfo(pathOf(QStringLiteral("pic.bmp"))).isDir());
        QVERIFY(QDir(pathOf(QStringLiteral("pic.bmp"))).isEmpty());
        QCOMPARE(namesInFolder(), QStringList{QStringLiteral("pic.bmp")});
    }

    void aMissingFolderCannotBeWritten() {
        const QString typed = pathOf(QStringLiteral("missing/sky"));
        QCOMPARE(save({typeName(typed), acknowledgeCannotOpen(typed + QStringLiteral(".bmp"))}),
                 QString());
        QVERIFY(namesInFolder().isEmpty());
    }

    void beforeAnyDrawNothingIsWrittenOrShown() {
        QCOMPARE(save({typeName(pathOf(QStringLiteral("new")))}, nullptr), QString());
        QVERIFY(namesInFolder().isEmpty());
        putFile(pathOf(QStringLiteral("old.bmp")), "old");
        QCOMPARE(save({typeName(pathOf(QStringLiteral("old"))),
                       answerQuestion(QStringLiteral("old.bmp"), Answer::YesClicked)},
                      nullptr),
                 QString());
        QCOMPARE(contentsOf(pathOf(QStringLiteral("old.bmp"))), QByteArray("old"));
        // Nor is a target that could not be written reported: there is nothing to write.
        QCOMPARE(save({typeName(pathOf(QStringLiteral("missing/sky")))}, nullptr), QString());
        QCOMPARE(namesInFolder(), QStringList{QStringLiteral("old.bmp")});
    }

    void theDialogOffersTheNameItLastReturned() {
        const QString first = pathOf(QStringLiteral("first.png"));
        const auto expectOffered = [](const QString& name) {
            return [name](QWidget* modal) {
                QFileDialog* dialog = asFileDialog(modal);
                QVERIFY(dialog);
                QCOMPARE(QDir(dialog->directory()).absolutePath(), QFileInfo(name).absolutePath());
                QTRY_COMPARE(nameField(dialog)->text(), QFileInfo(name).fileName());
                QCOMPARE(dialog->selectedFiles(), QStringList{name});
            };
        };
        QCOMPARE(save({typeName(first)}), QString());
        // The second save takes the offered name as it is: the same target, so the question.
        const ModalScript::Step acceptOffered = [&](QWidget* modal) {
            expectOffered(first)(modal);
            QPushButton* save = saveButton(asFileDialog(modal));
            QVERIFY(save);
            QTest::mouseClick(save, Qt::LeftButton);
        };
        QCOMPARE(
            save({acceptOffered, answerQuestion(QStringLiteral("first.bmp"), Answer::YesClicked)}),
            QString());
        const QByteArray firstFile = contentsOf(pathOf(QStringLiteral("first.bmp")));
        // A cancelled dialog does not change what is offered next.
        const ModalScript::Step offeredThenCancelled = [&](QWidget* modal) {
            expectOffered(first)(modal);
            QTest::keyClick(modal, Qt::Key_Escape);
        };
        QCOMPARE(save({offeredThenCancelled}), QString());
        const ModalScript::Step offeredThenOther = [&](QWidget* modal) {
            expectOffered(first)(modal);
            typeName(pathOf(QStringLiteral("second")))(modal);
        };
        QCOMPARE(save({offeredThenOther}), QString());
        QCOMPARE(contentsOf(pathOf(QStringLiteral("second.bmp"))), firstFile);
        QCOMPARE(firstFile.size(), 54 + 4 * 40 * 30);
        checkHoldsPicture(pathOf(QStringLiteral("second.bmp")), picture_);
    }

    void aFullDiskFailsWithStreamWriteErrorAndKeepsTheOldFile() {
        if (::geteuid() != 0) {
            QSKIP("mounting the small file system that this case fills needs root");
        }
        const QString disk = pathOf(QStringLiteral("disk"));
        QVERIFY(QDir(folder_->path()).mkdir(QStringLiteral("disk")));
        const QByteArray mountPoint = QFile::encodeName(disk);
        if (::mount("tmpfs", mountPoint.constData(), "tmpfs", 0, "size=64k") != 0) {
            QSKIP(qPrintable(QStringLiteral("this system refuses to mount a tmpfs: ") +
                             QString::fromLocal8Bit(std::strerror(errno))));
        }
        const auto unmount = qScopeGuard([&] { ::umount2(mountPoint.constData(), MNT_DETACH); });
        const QByteArray old(5000, 'o');
        putFile(disk + QStringLiteral("/old.bmp"), old);
        QFile filler(disk + QStringLiteral("/filler"));
        QVERIFY(filler.open(QIODevice::WriteOnly));
        while (filler.write(QByteArray(4096, 'f')) == 4096 && filler.flush()) {
        }
        filler.close();
        QCOMPARE(save({typeName(disk + QStringLiteral("/old")),
                       answerQuestion(QStringLiteral("old.bmp"), Answer::YesClicked)}),
                 QStringLiteral("Stream write error"));
        QCOMPARE(contentsOf(disk + QStringLiteral("/old.bmp")), old);
        QCOMPARE(QDir(disk).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                      QDir::NoDotAndDotDot),
                 (QStringList{QStringLiteral("filler"), QStringLiteral("old.bmp")}));
    }

    void permissionReadOnlyFileIsAskedAboutThenReported() {
        if (::geteuid() == 0) {
            QSKIP(kPrivileged);
        }
        const QString target = pathOf(QStringLiteral("read-only.bmp"));
        putFile(target, "old");
        QVERIFY(
            QFile::setPermissions(target, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
        QCOMPARE(save({typeName(pathOf(QStringLiteral("read-only"))),
                       answerQuestion(QStringLiteral("read-only.bmp"), Answer::YesClicked),
                       acknowledgeCannotOpen(target)}),
                 QString());
        QCOMPARE(contentsOf(target), QByteArray("old"));
        QCOMPARE(namesInFolder(), QStringList{QStringLiteral("read-only.bmp")});
    }

    void permissionFolderWithoutTheRightToWriteIsReported() {
        if (::geteuid() == 0) {
            QSKIP(kPrivileged);
        }
        const QString locked = pathOf(QStringLiteral("locked"));
        QVERIFY(QDir(folder_->path()).mkdir(QStringLiteral("locked")));
        QVERIFY(QFile::setPermissions(locked, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadUser |
                                                  QFile::ExeUser));
        QCOMPARE(save({typeName(locked + QStringLiteral("/sky")),
                       acknowledgeCannotOpen(locked + QStringLiteral("/sky.bmp"))}),
                 QString());
        QVERIFY(QDir(locked).isEmpty());
    }
};

QTEST_MAIN(SaveCommandTest)
#include "save_command_test.moc"
