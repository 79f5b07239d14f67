// The window program itself, run as the user runs it: it ends with status 0 when its window
// closes, by the Exit button or by the window manager's close command.
#include "window_test_support.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>

namespace {

// Runs a tool to its end; true when it succeeded. Its standard output goes to output.
bool runTool(const QString& program, const QStringList& arguments, QString* output = nullptr) {
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(10000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        return false;
    }
    if (output) {
        *output = QString::fromUtf8(process.readAllStandardOutput()).trimmed();
    }
    return true;
}

// The program's visible top-level window, once it has one.
QString windowOf(qint64 pid) {
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 10000) {
        QString found;
        if (runTool(
                QStringLiteral("xdotool"),
                {"search", "--onlyvisible", "--pid", QString::number(pid), "--name", "Dappleorb"},
                &found) &&
            !found.isEmpty()) {
            return found.split(QLatin1Char('\n')).first();
        }
        QTest::qWait(100);
    }
    return {};
}

// The client size of a window, once the window manager has stopped changing it.
QSize settledSize(const QString& window) {
    QSize last;
    int unchanged = 0;
    for (int i = 0; i < 100 && unchanged < 5; ++i) {
        QString shell;
        runTool(QStringLiteral("xdotool"), {"getwindowgeometry", "--shell", window}, &shell);
        QSize size;
        for (const QString& line : shell.split(QLatin1Char('\n'))) {
            if (line.startsWith(QLatin1String("WIDTH="))) {
                size.setWidth(line.mid(6).toInt());
            } else if (line.startsWith(QLatin1String("HEIGHT="))) {
                size.setHeight(line.mid(7).toInt());
            }
        }
        unchanged = size == last ? unchanged + 1 : 0;
        last = size;
        QTest::qWait(100);
    }
    return last;
}

} // namespace

class ProgramTest : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase() {
        for (const char* tool : {"xdotool", "wmctrl"}) {
            QVERIFY2(!QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty(),
                     qPrintable(QStringLiteral("%1 is missing; tools/deps.sh installs it")
                                    .arg(QString::fromLatin1(tool))));
        }
    }

    void closingEndsWithStatus0_data() {
        QTest::addColumn<bool>("exitButton");
        QTest::newRow("Exit button") << true;
        QTest::newRow("window manager's close command") << false;
    }
    void closingEndsWithStatus0() {
        QFETCH(bool, exitButton);
        QProcess program;
        program.start(QStringLiteral(DAPPLEORB_PROGRAM), {});
        QVERIFY2(program.waitForStarted(), qPrintable(program.errorString()));
        const auto stop = qScopeGuard([&] {
            if (program.state() != QProcess::NotRunning) {
                program.kill();
                program.waitForFinished();
            }
        });
        const QString window = windowOf(program.processId());
        QVERIFY2(!window.isEmpty(), "the program showed no window named Dappleorb");
        const QSize client = settledSize(window);
        QVERIFY(client.width() > 96);

        if (exitButton) {
            // The middle of Button2 ("Выход"), 8 pixels into the panel along the right edge.
            const QPoint exit(client.width() - 96 + 8 + 40, 140 + 12);
            QVERIFY(runTool(QStringLiteral("xdotool"),
                            {"mousemove", "--window", window, QString::number(exit.x()),
                             QString::number(exit.y()), "click", "1"}));
        } else {
            QVERIFY(runTool(QStringLiteral("wmctrl"), {"-i", "-c", window}));
        }

        QVERIFY2(program.waitForFinished(10000), "the program did not end");
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);
    }
};

DAPPLEORB_WINDOW_TEST_MAIN(ProgramTest)
#include "program_test.moc"
