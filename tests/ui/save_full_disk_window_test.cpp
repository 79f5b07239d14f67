// A disk that fills up while the main window's Save button writes the picture: the failure
// reaches the application's report, the old file stays, and the window goes on working.
#include "bmp_writer.h"
#include "picture_area.h"
#include "save_dialog_steps.h"
#include "small_disk.h"
#include "window_test_support.h"

#include <QDir>
#include <QFileInfo>
#include <QPushButton>
#include <QTemporaryDir>

using namespace dappleorb::testing;

class SaveFullDiskWindowTest : public MainWindowFixture {
    Q_OBJECT

  private slots:
    void aFullDiskIsReportedAndTheWindowGoesOn() {
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        const QString disk = folder.filePath(QStringLiteral("disk"));
        QVERIFY(QDir(folder.path()).mkdir(QStringLiteral("disk")));
        const auto small = mountForCase(disk, "128k", __FILE__, __LINE__);
        if (!small) {
            return;
        }
        const QString old = disk + QStringLiteral("/old.bmp");
        const QByteArray oldContents(5000, 'o');
        putFile(old, oldContents);

        clickButton(*form, "drawButton");
        QVERIFY2(form->screen()->depth() >= 24, "the window tests expect a true-colour display");
        const dappleorb::Picture drawn = shownPicture(area());
        const qint64 fileSize = dappleorb::bmpLayout(drawn.width(), drawn.height(), 32).fileSize;
        const qint64 roomBefore = freeBytes(disk);
        QVERIFY2(roomBefore > 16 * 1024 && roomBefore < fileSize,
                 qPrintable(QStringLiteral("%1 bytes free for a file of %2 bytes")
                                .arg(roomBefore)
                                .arg(fileSize)));

        clickSave({typeName(disk + QStringLiteral("/old")),
                   answerQuestion(QStringLiteral("old.bmp"), Answer::YesClicked),
                   acknowledgeFailureReport(QStringLiteral("Stream write error"), form.get())});
        QCOMPARE(contentsOf(old), oldContents);
        QCOMPARE(QDir(disk).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                      QDir::NoDotAndDotDot),
                 QStringList{QStringLiteral("old.bmp")});
        QCOMPARE(freeBytes(disk), roomBefore);

        // The window, its picture and its commands are as before the failure.
        QVERIFY(form->isVisible());
        QVERIFY(shownPicture(area()) == drawn);
        const QString roomy = folder.filePath(QStringLiteral("roomy.bmp"));
        clickSave({typeName(folder.filePath(QStringLiteral("roomy")))});
        QCOMPARE(QFileInfo(roomy).size(), fileSize);
        checkHoldsPicture(roomy, drawn);
        // The next Draw paints the next picture of the window's random source.
        clickButton(*form, "drawButton");
        QVERIFY(shownPicture(area()) != drawn);
    }
};

DAPPLEORB_WINDOW_TEST_MAIN(SaveFullDiskWindowTest)
#include "save_full_disk_window_test.moc"
