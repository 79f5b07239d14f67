// Save from the main window: Button3 runs the Save command on the picture of the last Draw,
// through the window's own dialog, and a failure while writing reaches the failure report.
#include "window_test_support.h"

#include "PictureArea.h"
#include "picture.h"

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QImage>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <functional>

#ifdef Q_OS_UNIX
#include <sys/mount.h>
#include <unistd.h>
#endif

namespace {

// Runs handle on the next modal window that opens, once it is the active one.
void onNextModal(std::function<void(QWidget*)> handle) {
    auto* timer = new QTimer;
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, [timer, handle] {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal && modal->isVisible()) {
            timer->stop();
            timer->deleteLater();
            handle(modal);
        }
    });
    timer->start();
}

// Answers the save dialog with a name, remembering the name the dialog offered.
void answerDialog(const QString& name, QString* offered = nullptr) {
    onNextModal([name, offered](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        QVERIFY2(dialog, "the save dialog did not open");
        if (offered) {
            const QStringList selected = dialog->selectedFiles();
            *offered = selected.isEmpty() ? QString() : selected.first();
        }
        // The name as if typed into the name field, then the accept button.
        auto* field = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        auto* buttons = dialog->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
        QVERIFY(field && buttons);
        field->setText(name);
        for (QAbstractButton* button : buttons->buttons()) {
            if (buttons->buttonRole(button) == QDialogButtonBox::AcceptRole) {
                button->click();
            }
        }
    });
}

struct BoxSeen {
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
};

// Answers the next message box with the button whose text is given, noting what it showed;
// then runs next, which may wait for the box after it.
void answerBox(const QString& button, BoxSeen* seen, std::function<void()> next = {}) {
    onNextModal([button, seen, next](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        QVERIFY2(box, "no message box opened");
        *seen = {box->windowTitle(), box->text(), box->icon()};
        for (QAbstractButton* candidate : box->buttons()) {
            if (candidate->text() == button) {
                candidate->click();
                if (next) {
                    next();
                }
                return;
            }
        }
        QFAIL("the message box has no such button");
    });
}

QImage pictureAsImage(const dappleorb::Picture& picture) {
    QImage image(picture.width(), picture.height(), QImage::Format_RGB32);
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            const dappleorb::TColor c = picture.pixel(x, y);
            image.setPixel(x, y, qRgb(dappleorb::redOf(c), dappleorb::greenOf(c), dappleorb::blueOf(c)));
        }
    }
    return image;
}

} // namespace

class WindowSaveTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TForm1> form;
    QTemporaryDir folder;

    void click(const char* button) { QTest::mouseClick(&control<QPushButton>(*form, button), Qt::LeftButton); }
    const PictureArea& area() const { return control<PictureArea>(*form, "Image1"); }

  private slots:
    void init() {
        form = showMainWindow();
        QVERIFY(form);
    }
    void cleanup() { form.reset(); }

    void saveBeforeAnyDrawWritesNothing() {
        const QString target = folder.filePath(QStringLiteral("nothing.bmp"));
        answerDialog(target);
        click("Button3");
        QVERIFY(!QFileInfo::exists(target));
        QVERIFY(!QApplication::activeModalWidget());
    }

    // The file holds the picture on screen; the second Save offers the first name, asks before
    // replacing it, and writes the same bytes.
    void saveWritesTheDrawnPictureAndOffersItsNameAgain() {
        click("Button1");
        const dappleorb::Picture* picture = area().picture();
        QVERIFY(picture);
        const QString target = folder.filePath(QStringLiteral("sky.bmp"));

        answerDialog(folder.filePath(QStringLiteral("sky.png")));
        click("Button3");
        QImage saved(target);
        QVERIFY2(!saved.isNull(), "the saved file does not read as a bitmap");
        QCOMPARE(saved.convertToFormat(QImage::Format_RGB32), pictureAsImage(*picture));
        QFile first(target);
        QVERIFY(first.open(QIODevice::ReadOnly));
        const QByteArray firstBytes = first.readAll();
        first.close();

        QString offered;
        BoxSeen question;
        answerDialog(target, &offered);
        answerBox(QStringLiteral("&Yes"), &question);
        click("Button3");
        QCOMPARE(offered, folder.filePath(QStringLiteral("sky.png")));
        QCOMPARE(question.title, QStringLiteral("Confirm"));
        QCOMPARE(question.text, QStringLiteral("Вы действительно хотите переписать sky.bmp?"));
        QFile second(target);
        QVERIFY(second.open(QIODevice::ReadOnly));
        QCOMPARE(second.readAll(), firstBytes);
    }

    // A write that runs out of room fails with the stream's message in the failure report, the
    // old file stays, and the window goes on working.
    void aFullDiskReachesTheFailureReport() {
#ifdef Q_OS_UNIX
        if (geteuid() != 0) {
            QSKIP("needs root to mount a small file system; the Save command's own tests cover "
                  "the full disk with a failing stream");
        }
        const QString disk = folder.filePath(QStringLiteral("disk"));
        QVERIFY(QDir().mkpath(disk));
        QVERIFY2(mount("tmpfs", disk.toLocal8Bit().constData(), "tmpfs", 0, "size=64k") == 0,
                 "could not mount a small tmpfs as root");
        const auto unmount = qScopeGuard([&] { umount(disk.toLocal8Bit().constData()); });
        const QString target = disk + QStringLiteral("/full.bmp");
        QFile old(target);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("old picture");
        old.close();

        click("Button1"); // the window's picture, about 750 KB at 32 bits: far more than 64 KB
        BoxSeen question;
        BoxSeen failure;
        answerDialog(target);
        // The failure box opens after the question has closed.
        answerBox(QStringLiteral("&Yes"), &question, [&] { answerBox(QStringLiteral("OK"), &failure); });
        click("Button3");
        QTRY_COMPARE(failure.text, QStringLiteral("Stream write error"));
        QCOMPARE(failure.title, QStringLiteral("Dappleorb"));
        QCOMPARE(failure.icon, QMessageBox::Critical);
        QVERIFY(old.open(QIODevice::ReadOnly));
        QCOMPARE(old.readAll(), QByteArray("old picture"));
        QCOMPARE(QDir(disk).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{QStringLiteral("full.bmp")});

        // Still working: another Draw and a Save to a roomy folder.
        click("Button1");
        const QString roomy = folder.filePath(QStringLiteral("after.bmp"));
        answerDialog(roomy);
        click("Button3");
        QVERIFY(QFileInfo::exists(roomy));
#else
        QSKIP("mounting a small file system is done on Unix only");
#endif
    }
};

DAPPLEORB_WINDOW_TEST_MAIN(WindowSaveTest)
#include "window_save_test.moc"
