// The Save command when the file system changes under it or gives out: a disk that fills up
// part way through the file or has no room to rewrite a hard-linked file in place, and a target
// whose folder goes away or that becomes a folder after the name has been chosen. Through the real
// dialog and message boxes.
#include "save_command.h"
#include "save_dialog_steps.h"
#include "small_disk.h"

#include "bmp_writer.h"
#include "picture.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

using dappleorb::Picture;
using namespace dappleorb::testing;

namespace {

QStringList namesIn(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                  QDir::NoDotAndDotDot);
}

// Where the target stands when the file system changes: just after the dialog has closed,
// before the command looks at the name, or while the question about the old file is open.
enum class When { DialogCloses, QuestionOpen };

// Replaces the file at target by a folder holding a file of its own.
void replaceByFolder(const QString& target) {
    QVERIFY(QFile::remove(target));
    QVERIFY(QDir().mkdir(target));
    putFile(target + QStringLiteral("/inside.txt"), "kept");
}

} // namespace

class SaveFaultsTest : public SaveCommandFixture {
    Q_OBJECT

  private:
    QString save(const std::vector<ModalScript::Step>& steps, const Picture& picture) {
        return runSave(&window_, *saveDialog_, steps, &picture);
    }

    // Runs change once the dialog has taken the name, before the command goes on.
    void whenTheDialogCloses(std::function<void()> change) {
        connect(saveDialog_.get(), &QDialog::accepted, this, std::move(change));
    }

  private slots:
    void initTestCase() { showOwnerWindow(); }
    void init() { beginCase(); }

    void cleanup() { endCase(); }

    void aDiskFillingUpPartWayFailsAndLeavesNoTrace_data() {
        QTest::addColumn<bool>("overAnOldFile");
        QTest::newRow("over an old file") << true;
        QTest::newRow("a new file") << false;
    }
    void aDiskFillingUpPartWayFailsAndLeavesNoTrace() {
        QFETCH(bool, overAnOldFile);
        const QString disk = pathOf(QStringLiteral("disk"));
        QVERIFY(QDir(folder_->path()).mkdir(QStringLiteral("disk")));
        const auto small = mountForCase(disk, "128k", __FILE__, __LINE__);
        if (!small) {
            return;
        }

        const QString old = disk + QStringLiteral("/old.bmp");
        const QByteArray oldContents(5000, 'o');
        if (overAnOldFile) {
            putFile(old, oldContents);
        }
        // Room for the headers and some rows, not for the whole file.
        const Picture big = testPicture(400, 300);
        const qint64 fileSize = dappleorb::bmpLayout(400, 300, 32).fileSize;
        const qint64 roomBefore = freeBytes(disk);
        QVERIFY2(roomBefore > 16 * 1024 && roomBefore < fileSize,
                 qPrintable(QStringLiteral("%1 bytes free").arg(roomBefore)));

        std::vector<ModalScript::Step> steps{typeName(disk + QStringLiteral("/old"))};
        if (overAnOldFile) {
            steps.push_back(answerQuestion(QStringLiteral("old.bmp"), Answer::YesClicked));
        }
        QCOMPARE(save(steps, big), QStringLiteral("Stream write error"));

        if (overAnOldFile) {
            QCOMPARE(contentsOf(old), oldContents);
            QCOMPARE(namesIn(disk), QStringList{QStringLiteral("old.bmp")});
        } else {
            QCOMPARE(namesIn(disk), QStringList());
        }
        // Every block is free again: no temporary file is left, not even one removed but open.
        QCOMPARE(freeBytes(disk), roomBefore);

        // The program goes on: the next save, to a folder with room, writes the whole picture.
        QCOMPARE(save({typeName(pathOf(QStringLiteral("roomy")))}, big), QString());
        QCOMPARE(QFileInfo(pathOf(QStringLiteral("roomy.bmp"))).size(), fileSize);
        checkHoldsPicture(pathOf(QStringLiteral("roomy.bmp")), big);
    }

    // A hard-linked file is rewritten in place, which needs room for the longer new picture
    // beside the old file's blocks. Without it the box reports the failure and both names keep
    // the old picture.
    void aDiskWithoutRoomForTheCopyInPlaceKeepsTheOldFile() {
        const QString disk = pathOf(QStringLiteral("disk"));
        QVERIFY(QDir(folder_->path()).mkdir(QStringLiteral("disk")));
        const auto small = mountForCase(disk, "1200k", __FILE__, __LINE__);
        if (!small) {
            return;
        }
        const QString old = disk + QStringLiteral("/old.bmp");
        const QByteArray oldContents(300 * 1024, 'o');
        putFile(old, oldContents);
        QCOMPARE(::link(QFile::encodeName(old).constData(),
                        QFile::encodeName(disk + QStringLiteral("/also.bmp")).constData()),
                 0);
        // Some 730 kB: the temporary file fits, the room for the copy does not.
        const Picture big = testPicture(480, 380);
        QCOMPARE(save({typeName(disk + QStringLiteral("/old")),
                       answerQuestion(QStringLiteral("old.bmp"), Answer::YesClicked)},
                      big),
                 QStringLiteral("Stream write error"));
        QCOMPARE(contentsOf(old), oldContents);
        QCOMPARE(contentsOf(disk + QStringLiteral("/also.bmp")), oldContents);
        QCOMPARE(namesIn(disk),
                 (QStringList{QStringLiteral("also.bmp"), QStringLiteral("old.bmp")}));
    }

    void aFolderRemovedOnceTheNameIsChosenIsReported_data() {
        QTest::addColumn<When>("when");
        QTest::newRow("as the dialog closes") << When::DialogCloses;
        QTest::newRow("while the question is open") << When::QuestionOpen;
    }
    void aFolderRemovedOnceTheNameIsChosenIsReported() {
        QFETCH(When, when);
        const QString folder = pathOf(QStringLiteral("pictures"));
        QVERIFY(QDir(folder_->path()).mkdir(QStringLiteral("pictures")));
        const QString target = folder + QStringLiteral("/sky.bmp");
        putFile(target, "the old picture");
        const auto removeFolder = [folder] { QVERIFY(QDir(folder).removeRecursively()); };

        std::vector<ModalScript::Step> steps{typeName(folder + QStringLiteral("/sky"))};
        if (when == When::DialogCloses) {
            // The old file goes with its folder, so there is nothing to ask about.
            whenTheDialogCloses(removeFolder);
        } else {
            steps.push_back([removeFolder](QWidget* modal) {
                removeFolder();
                answerQuestion(QStringLiteral("sky.bmp"), Answer::YesClicked)(modal);
            });
        }
        steps.push_back(acknowledgeCannotOpen(target));
        QCOMPARE(save(steps, picture_), QString());
        QVERIFY(!QFileInfo::exists(folder));
        QCOMPARE(namesIn(folder_->path()), QStringList());
    }

    void aTargetThatBecomesAFolderIsReportedAndLeftAlone_data() {
        QTest::addColumn<When>("when");
        QTest::newRow("as the dialog closes") << When::DialogCloses;
        QTest::newRow("while the question is open") << When::QuestionOpen;
    }
    void aTargetThatBecomesAFolderIsReportedAndLeftAlone() {
        QFETCH(When, when);
        const QString target = pathOf(QStringLiteral("sky.bmp"));
        putFile(target, "the old picture");
        const auto becomeFolder = [target] { replaceByFolder(target); };

        std::vector<ModalScript::Step> steps{typeName(pathOf(QStringLiteral("sky.png")))};
        if (when == When::DialogCloses) {
            // A folder is no file to ask about.
            whenTheDialogCloses(becomeFolder);
        } else {
            steps.push_back([becomeFolder](QWidget* modal) {
                becomeFolder();
                answerQuestion(QStringLiteral("sky.bmp"), Answer::YesClicked)(modal);
            });
        }
        steps.push_back(acknowledgeCannotOpen(target));
        QCOMPARE(save(steps, picture_), QString());
        QVERIFY(QFileInfo(target).isDir());
        QCOMPARE(namesIn(target), QStringList{QStringLiteral("inside.txt")});
        QCOMPARE(contentsOf(target + QStringLiteral("/inside.txt")), QByteArray("kept"));
        QCOMPARE(namesIn(folder_->path()), QStringList{QStringLiteral("sky.bmp")});
    }
};

QTEST_MAIN(SaveFaultsTest)
#include "save_faults_test.moc"
