// Save from the main window: saveButton runs the Save command on the picture of the last Draw,
// through the window's own dialog, which offers the last name again.
#include "picture_area.h"
#include "save_dialog_steps.h"
#include "window_manager_title.h"
#include "window_test_support.h"

#include <QFileInfo>
#include <QPushButton>
#include <QTemporaryDir>

using namespace dappleorb::testing;

class WindowSaveTest : public MainWindowFixture {
    Q_OBJECT

    QTemporaryDir folder;

  private slots:
    // The caption the window manager shows, over the window and its boxes alike.
    void theWindowIsCaptionedDappleorb() {
        QCOMPARE(windowManagerTitle(*form), QStringLiteral("Dappleorb"));
    }

    void saveBeforeAnyDrawWritesNothing() {
        clickSave({typeName(folder.filePath(QStringLiteral("nothing")))});
        QVERIFY(!QFileInfo::exists(folder.filePath(QStringLiteral("nothing.bmp"))));
    }

    // The file holds the picture on screen; the second Save offers the name the dialog returned
    // the first time, asks before replacing the file, and writes the same bytes.
    void saveWritesTheDrawnPictureAndOffersItsNameAgain() {
        clickButton(*form, "drawButton");
        const dappleorb::Picture picture = shownPicture(area());
        const QString chosen = folder.filePath(QStringLiteral("sky.png"));
        const QString target = folder.filePath(QStringLiteral("sky.bmp"));

        clickSave({typeName(chosen)});
        checkHoldsPicture(target, picture);
        const QByteArray firstBytes = contentsOf(target);
        // 32 bits a pixel, as the display's.
        QCOMPARE(firstBytes.size(), 54 + 4 * picture.width() * picture.height());

        QString offered;
        const ModalScript::Step readOffer = [&offered](QWidget* modal) {
            QFileDialog* dialog = asFileDialog(modal);
            QVERIFY(dialog);
            offered = dialog->selectedFiles().value(0);
            typeName(QFileInfo(offered).absoluteFilePath())(modal);
        };
        clickSave({readOffer, answerQuestion(QStringLiteral("sky.bmp"), Answer::YesClicked)});
        QCOMPARE(offered, chosen);
        QCOMPARE(contentsOf(target), firstBytes);
    }
};

DAPPLEORB_WINDOW_TEST_MAIN(WindowSaveTest)
#include "window_save_test.moc"
