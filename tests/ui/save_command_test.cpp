// The Save command through the real dialog and message boxes.
#include "SaveCommand.h"
#include "save_dialog_steps.h"
#include "small_disk.h"

#include "bmp_writer.h"
#include "output_stream.h"
#include "picture.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

#include <sys/stat.h>
#include <unistd.h>

using dappleorb::Picture;

using namespace dappleorb::ui_test;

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
        return runSave(&window_, *SaveDialog1_, steps, picture, depth);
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
