// The program keeps nothing between runs, and Qt's file dialog would: it reads its folder
// history, last folder and view from the user's settings (QtProject.conf) when it is made and
// writes them back when it is destroyed. The test runs with a home and configuration folder of
// its own, seeded with such settings, and checks that the main window's dialog neither takes
// them up nor changes anything there.
#include "save_dialog_steps.h"
#include "window_test_support.h"

#include <QDir>
#include <QDirIterator>
#include <QFileDialog>
#include <QMap>
#include <QSettings>
#include <QTemporaryDir>
#include <QUrl>

using namespace dappleorb::testing;

namespace {

// Every file under folder, by its path relative to it, with its contents.
QMap<QString, QByteArray> filesUnder(const QString& folder) {
    QMap<QString, QByteArray> files;
    QDirIterator walk(folder, QDir::Files | QDir::Hidden | QDir::System,
                      QDirIterator::Subdirectories);
    while (walk.hasNext()) {
        const QString path = walk.next();
        files.insert(QDir(folder).relativeFilePath(path), contentsOf(path));
    }
    return files;
}

} // namespace

class StoredStateTest : public QObject {
    Q_OBJECT

  public:
    explicit StoredStateTest(QString home) : home_(std::move(home)) {}

  private:
    QString configFolder() const { return home_ + QStringLiteral("/config"); }
    QString seededFolder() const { return home_ + QStringLiteral("/seeded"); }

    const QString home_;

  private slots:
    void initTestCase() {
        QVERIFY(QDir().mkpath(configFolder()));
        QVERIFY(QDir().mkpath(seededFolder()));
        QVERIFY(QDir().mkpath(home_ + QStringLiteral("/pictures")));
        const QString seeded = QUrl::fromLocalFile(seededFolder()).toString();
        putFile(configFolder() + QStringLiteral("/QtProject.conf"),
                (QStringLiteral("[FileDialog]\nhistory=") + seeded +
                 QStringLiteral("\nlastVisited=") + seeded +
                 QStringLiteral("\nsidebarWidth=90\nviewMode=List\n"))
                    .toUtf8());
    }

    void theWindowsDialogNeitherReadsNorWritesTheUsersSettings() {
        const QMap<QString, QByteArray> before = filesUnder(home_);
        QCOMPARE(before.keys(), QStringList{QStringLiteral("config/QtProject.conf")});

        setUpApplication();
        std::unique_ptr<MainWindow> form = showMainWindow();
        QVERIFY(form);
        auto* dialog = form->findChild<QFileDialog*>();
        QVERIFY(dialog);
        QVERIFY(!dialog->history().contains(seededFolder()));
        // A user who goes to another folder and saves there gives the dialog a new history.
        dialog->setDirectory(home_ + QStringLiteral("/pictures"));
        clickWithSteps(control<QPushButton>(*form, "saveButton"),
                       {typeName(home_ + QStringLiteral("/pictures/sky"))});
        form.reset();

        QCOMPARE(filesUnder(home_), before);
    }

    // The control: the seeded settings are in the form Qt reads, so the case above shows that
    // the program keeps Qt from reading them, not that there was nothing to read.
    void qtsDialogReadsTheSeededSettingsWhereItIsLetTo() {
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, configFolder());
        QFileDialog dialog;
        QVERIFY(dialog.history().contains(seededFolder()));
    }
};

int main(int argc, char* argv[]) {
    if (!displayForWindowTests()) {
        return 1;
    }
    // Before Qt first looks for the settings.
    QTemporaryDir home;
    if (!home.isValid()) {
        return 1;
    }
    qputenv("HOME", QFile::encodeName(home.path()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.path() + QStringLiteral("/config")));
    QApplication application(argc, argv);
    StoredStateTest test(home.path());
    return QTest::qExec(&test, argc, argv);
}

#include "stored_state_test.moc"
