// The window program's Save under the desktop's SIGTERM at logout, as the user meets it: the
// real program, driven through its keys, saves over a hard-linked file, and the signal comes the
// moment the copy over the old file begins (the fault library of the renderer's tests). The copy
// ends whole under both names, no temporary file is left, and then the program ends by the
// signal.
#include "tests/support/sanitizers.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/resource.h>
#include <unistd.h>

namespace {

// Runs a tool to its end; true when it succeeded. Its standard output goes to output.
bool runTool(const QStringList& command, QString* output = nullptr) {
    QProcess process;
    process.start(command.first(), command.mid(1));
    if (!process.waitForFinished(10000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        return false;
    }
    if (output) {
        *output = QString::fromUtf8(process.readAllStandardOutput()).trimmed();
    }
    return true;
}

// The first visible window of the process whose name matches, once it shows.
QString windowNamed(qint64 pid, const QString& name) {
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 10000) {
        QString found;
        if (runTool({"xdotool", "search", "--onlyvisible", "--pid", QString::number(pid), "--name",
                     name},
                    &found) &&
            !found.isEmpty()) {
            return found.split(QLatin1Char('\n')).last();
        }
        QTest::qWait(100);
    }
    return {};
}

// Keys typed into the window, once the window manager has given it the focus.
bool typeInto(const QString& window, const QStringList& keys) {
    return runTool(
        QStringList{"xdotool", "windowactivate", "--sync", window, "key", "--delay", "50"} + keys);
}

QByteArray contentsOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class ProgramSaveSignalsTest : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase() {
        QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty(),
                 "xdotool is missing; tools/deps.sh installs it");
    }

    void aTerminateDuringTheCopyWaitsForIt() {
#ifdef DAPPLEORB_UNDER_SANITIZERS
        QSKIP("the fault library cannot come before the sanitizers' run-time");
#endif
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        const QString target = folder.filePath(QStringLiteral("out.bmp"));
        const QString also = folder.filePath(QStringLiteral("also.bmp"));
        {
            QFile old(target);
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write("the old picture");
        }
        QVERIFY(::link(qPrintable(target), qPrintable(also)) == 0);

        QProcess program;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(DAPPLEORB_COPY_FAULT_SHIM));
        environment.insert(QStringLiteral("DAPPLEORB_FAULT_TARGET"), target);
        environment.insert(QStringLiteral("DAPPLEORB_FAULT"), QStringLiteral("signal:15"));
        program.setProcessEnvironment(environment);
        program.setChildProcessModifier([] {
            const rlimit noCore{0, 0};
            setrlimit(RLIMIT_CORE, &noCore);
        });
        program.start(QStringLiteral(DAPPLEORB_PROGRAM), {});
        QVERIFY(program.waitForStarted());
        const QString window = windowNamed(program.processId(), QStringLiteral("Dappleorb"));
        QVERIFY2(!window.isEmpty(), "the program showed no window");

        // The focus starts on the step setting: Draw is two Tabs on, Save one more.
        QVERIFY(typeInto(window, {"Tab", "Tab", "Return", "Tab", "Return"}));
        const QString dialog = windowNamed(program.processId(), QStringLiteral("Save|Сохран"));
        QVERIFY2(!dialog.isEmpty(), "no save dialog showed");
        QVERIFY(runTool({"xdotool", "type", "--delay", "10", target}));
        QVERIFY(runTool({"xdotool", "key", "Return"}));
        const QString question = windowNamed(program.processId(), QStringLiteral("Confirm"));
        QVERIFY2(!question.isEmpty(), "no question about the old file showed");
        QVERIFY(typeInto(question, {"Return"}));

        QVERIFY2(program.waitForFinished(30000), "the program did not end");
        QCOMPARE(program.exitStatus(), QProcess::CrashExit);
        const QByteArray saved = contentsOf(target);
        QCOMPARE(contentsOf(also), saved);
        const QImage picture = QImage::fromData(saved, "BMP");
        QVERIFY2(!picture.isNull(), "the saved file is no whole bitmap");
        QVERIFY(picture.width() > 100 && picture.height() > 100);
        QCOMPARE(
            QDir(folder.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
            (QStringList{"also.bmp", "out.bmp"}));
    }
};

QTEST_MAIN(ProgramSaveSignalsTest)
#include "program_save_signals_test.moc"
