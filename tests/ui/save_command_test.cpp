// The Save command through the real dialog and message boxes.
#include "message_boxes.h"
#include "save_command.h"
#include "save_dialog_steps.h"
#include "small_disk.h"

#include "bmp_writer.h"
#include "output_stream.h"
#include "picture.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QPushButton>
#include <QStyle>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

#include <sys/stat.h>
#include <unistd.h>

using dappleorb::Picture;

using namespace dappleorb::testing;

namespace {

constexpr const char* kPrivileged =
    "running as root, whom no permission stops: the save_command_permissions test runs this "
    "case as an unprivileged user";

} // namespace

class SaveCommandTest : public SaveCommandFixture {
    Q_OBJECT

  private:
    QStringList namesInFolder() const {
        return QDir(folder_->path())
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    }

    // Runs the command with the user's part played by steps; returns the failure it threw, if any.
    QString save(std::initializer_list<ModalScript::Step> steps, const Picture* picture,
                 int depth = 32) {
        return runSave(&window_, *saveDialog_, steps, picture, depth);
    }
    QString save(std::initializer_list<ModalScript::Step> steps) { return save(steps, &picture_); }

  private slots:
    void initTestCase() { showOwnerWindow(); }
    void init() { beginCase(); }

    void cleanup() {
        // A folder the case locked must open again for the folder to be removed.
        for (const QString& locked : {folder_->path(), pathOf(QStringLiteral("locked"))}) {
            ::chmod(QFile::encodeName(locked).constData(), 0700);
        }
        endCase();
    }

    void theDialogHasOneFilterAndListsOnlyBitmaps() {
        QCOMPARE(saveDialog_->acceptMode(), QFileDialog::AcceptSave);
        QCOMPARE(saveDialog_->nameFilters(), QStringList{QStringLiteral("Файлы Bitmap (*.bmp)")});
        QCOMPARE(saveDialog_->defaultSuffix(), QString());
        QVERIFY(saveDialog_->testOption(QFileDialog::DontConfirmOverwrite));
        QVERIFY(saveDialog_->isModal());
        putFile(pathOf(QStringLiteral("one.bmp")), "x");
        putFile(pathOf(QStringLiteral("two.BMP")), "x");
        putFile(pathOf(QStringLiteral("three.png")), "x");
        putFile(pathOf(QStringLiteral("four")), "x");
        saveDialog_->setDirectory(folder_->path());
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

    // Names that would read as markup are shown exactly as they are, in every box.
    void namesThatLookLikeMarkupAreShownAsTheyAre_data() {
        QTest::addColumn<QString>("name");
        QTest::newRow("bold") << "x<b>y";
        QTest::newRow("entity") << "a&lt;b";
        QTest::newRow("image") << "<img src=x>";
        QTest::newRow("italic") << "f<i>g";
    }
    void namesThatLookLikeMarkupAreShownAsTheyAre() {
        QFETCH(QString, name);
        const QString file = name + QStringLiteral(".bmp");
        QVERIFY(Qt::mightBeRichText(file));
        // An existing file is asked about by its name...
        putFile(pathOf(file), "old");
        QCOMPARE(save({typeName(pathOf(name)), answerQuestion(file, Answer::NoClicked)}),
                 QString());
        QCOMPARE(contentsOf(pathOf(file)), QByteArray("old"));
        // ...a folder of that name is reported by its whole name...
        QVERIFY(QFile::remove(pathOf(file)));
        QVERIFY(QDir(folder_->path()).mkdir(file));
        QCOMPARE(save({typeName(pathOf(name)), acknowledgeCannotOpen(pathOf(file))}), QString());
        // ...and a failure's message naming it is shown as it is.
        const QString message = QStringLiteral("cannot write ") + file;
        ModalScript script({acknowledgeFailureReport(message, &window_)});
        dappleorb::showFailureMessage(&window_, message);
        QVERIFY(script.allStepsTaken());
        QVERIFY(script.unexpected().isEmpty());
    }

    // The platform theme follows XDG_CURRENT_DESKTOP; the tests run this case under none, GNOME
    // and KDE. GNOME's own order would put No first.
    void theQuestionIsYesThenNoOnEveryDesktop() {
        const QString desktop = qEnvironmentVariable("XDG_CURRENT_DESKTOP");
        const int layout = QApplication::style()->styleHint(QStyle::SH_DialogButtonLayout);
        if (desktop == QLatin1String("GNOME")) {
            QCOMPARE(layout, int(QDialogButtonBox::GnomeLayout));
        } else if (desktop == QLatin1String("KDE")) {
            QCOMPARE(layout, int(QDialogButtonBox::KdeLayout));
        }
        const QString target = pathOf(QStringLiteral("old.bmp"));
        for (const Answer answer : {Answer::Enter, Answer::Escape}) {
            putFile(target, "the old picture");
            QCOMPARE(save({typeName(target), answerQuestion(QStringLiteral("old.bmp"), answer)}),
                     QString());
            QCOMPARE(contentsOf(target) == QByteArray("the old picture"), answer == Answer::Escape);
        }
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

    // Only a confirmed name is offered again: what a cancelled dialog held is not.
    void aCancelledNameIsNotOfferedAgain() {
        const auto typeThenCancel = [](const QString& offered, const QString& typed) {
            return [offered, typed](QWidget* modal) {
                QFileDialog* dialog = asFileDialog(modal);
                QVERIFY(dialog);
                QLineEdit* field = nameField(dialog);
                QVERIFY(field);
                QCOMPARE(field->text(), offered);
                QTRY_VERIFY((dialog->activateWindow(), field->setFocus(), field->hasFocus()));
                field->selectAll();
                typeText(field, typed);
                QCOMPARE(field->text(), typed);
                QTest::keyClick(dialog, Qt::Key_Escape);
                QVERIFY(!dialog->isVisible());
            };
        };
        saveDialog_->setDirectory(folder_->path());
        QCOMPARE(save({typeThenCancel(QString(), QStringLiteral("cancelled"))}), QString());
        QCOMPARE(save({typeThenCancel(QString(), QStringLiteral("again"))}), QString());
        QCOMPARE(save({typeName(pathOf(QStringLiteral("chosen.png")))}), QString());
        QCOMPARE(save({typeThenCancel(QStringLiteral("chosen.png"), QStringLiteral("other"))}),
                 QString());
        QCOMPARE(save({typeThenCancel(QStringLiteral("chosen.png"), QStringLiteral("more"))}),
                 QString());
        QCOMPARE(namesInFolder(), QStringList{QStringLiteral("chosen.bmp")});
    }

    void aFullDiskFailsWithStreamWriteErrorAndKeepsTheOldFile() {
        if (::geteuid() != 0) {
            QSKIP("mounting the small file system that this case fills needs root");
        }
        const QString disk = pathOf(QStringLiteral("disk"));
        QVERIFY(QDir(folder_->path()).mkdir(QStringLiteral("disk")));
        const SmallDisk small(disk, "64k");
        if (!small.mounted()) {
            QSKIP(qPrintable(QStringLiteral("this system refuses to mount a tmpfs: ") +
                             small.error()));
        }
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

    // Root's files in a sticky folder open to everyone, as /tmp is, made by the tests' set-up:
    // one that everyone may write is replaced in place and stays root's, one that only root may
    // write is reported after the question, and both keep their old contents until then.
    void permissionAnotherUsersFilesInAStickyFolder() {
        const QString folder = qEnvironmentVariable("DAPPLEORB_OTHER_USERS_FOLDER");
        if (folder.isEmpty()) {
            QSKIP("the save_command_other_users_files test sets up the folder for this case");
        }
        const QString writable = folder + QStringLiteral("/theirs.bmp");
        const QString readOnly = folder + QStringLiteral("/theirs-read-only.bmp");
        const auto statusOf = [](const QString& path) {
            struct stat status {};
            [&] { QCOMPARE(::stat(QFile::encodeName(path).constData(), &status), 0); }();
            return status;
        };
        const struct stat before = statusOf(writable);
        if (before.st_uid == ::geteuid()) {
            QSKIP("the set-up ran as the user running this case, so there is no other user's "
                  "file: it makes one only as root");
        }
        QCOMPARE(contentsOf(writable), QByteArray("the old picture"));
        QCOMPARE(save({typeName(folder + QStringLiteral("/theirs")),
                       answerQuestion(QStringLiteral("theirs.bmp"), Answer::YesClicked)}),
                 QString());
        checkHoldsPicture(writable, picture_);
        const struct stat after = statusOf(writable);
        QCOMPARE(after.st_ino, before.st_ino);
        QCOMPARE(after.st_uid, before.st_uid);
        QCOMPARE(after.st_gid, before.st_gid);
        QCOMPARE(after.st_mode, before.st_mode);

        QCOMPARE(save({typeName(folder + QStringLiteral("/theirs-read-only")),
                       answerQuestion(QStringLiteral("theirs-read-only.bmp"), Answer::YesClicked),
                       acknowledgeCannotOpen(readOnly)}),
                 QString());
        QCOMPARE(contentsOf(readOnly), QByteArray("the old picture"));
        QCOMPARE(
            QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                   QDir::NoDotAndDotDot),
            (QStringList{QStringLiteral("theirs-read-only.bmp"), QStringLiteral("theirs.bmp")}));
    }

    // No new file can be made in a folder without the right to write, and a new name there is
    // reported; one's own writable file there is written after Yes, as the old file itself.
    void permissionFolderWithoutTheRightToWrite_data() {
        QTest::addColumn<bool>("fileThere");
        QTest::newRow("a new name") << false;
        QTest::newRow("one's own writable file") << true;
    }
    void permissionFolderWithoutTheRightToWrite() {
        if (::geteuid() == 0) {
            QSKIP(kPrivileged);
        }
        QFETCH(bool, fileThere);
        const QString locked = pathOf(QStringLiteral("locked"));
        QVERIFY(QDir(folder_->path()).mkdir(QStringLiteral("locked")));
        const QString target = locked + QStringLiteral("/sky.bmp");
        if (fileThere) {
            putFile(target, "the old picture");
        }
        QVERIFY(QFile::setPermissions(locked, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadUser |
                                                  QFile::ExeUser));
        if (!fileThere) {
            QCOMPARE(
                save({typeName(locked + QStringLiteral("/sky")), acknowledgeCannotOpen(target)}),
                QString());
            QVERIFY(QDir(locked).isEmpty());
            return;
        }
        QCOMPARE(save({typeName(locked + QStringLiteral("/sky")),
                       answerQuestion(QStringLiteral("sky.bmp"), Answer::YesClicked)}),
                 QString());
        checkHoldsPicture(target, picture_);
        QCOMPARE(QDir(locked).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                        QDir::NoDotAndDotDot),
                 QStringList{QStringLiteral("sky.bmp")});
    }
};

QTEST_MAIN(SaveCommandTest)
#include "save_command_test.moc"
