// The window program itself, run as the user runs it: it ends with status 0 when its window
// closes, by the Exit button, by Enter on it or by the window manager's close command, and it
// takes nothing from its command line.
#include "tests/qt/window_test_support.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>

#include <sys/resource.h>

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

// The X property of a window as xprop prints it, such as _NET_WM_NAME(UTF8_STRING) = "Dappleorb".
QString propertyOf(const QString& window, const char* property) {
    QString printed;
    runTool(QStringLiteral("xprop"), {"-id", window, QString::fromLatin1(property)}, &printed);
    return printed;
}

// The frame that the window manager put round a window (left, right, top, bottom), as it
// announces it on the window.
QMargins frameExtentsOf(const QString& window) {
    const QString printed = propertyOf(window, "_NET_FRAME_EXTENTS");
    const QStringList numbers = printed.section(QLatin1Char('='), 1).split(QLatin1Char(','));
    if (numbers.size() != 4) {
        return {};
    }
    return QMargins(numbers[0].toInt(), numbers[2].toInt(), numbers[1].toInt(), numbers[3].toInt());
}

// Which side of its client area the window's column of controls is on, read off its pixels:
// before a Draw the picture area is black, the column is the buttons' grey. Empty until both
// show.
QString panelSide(const QString& window) {
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 10000) {
        const QImage shown =
            QGuiApplication::primaryScreen()->grabWindow(window.toULongLong()).toImage();
        if (shown.width() > 200 && shown.height() > 20) {
            // Below the controls, 20 pixels in from either edge.
            const bool leftBlack = shown.pixel(20, shown.height() - 10) == qRgb(0, 0, 0);
            const bool rightBlack =
                shown.pixel(shown.width() - 20, shown.height() - 10) == qRgb(0, 0, 0);
            if (leftBlack != rightBlack) {
                return leftBlack ? QStringLiteral("right") : QStringLiteral("left");
            }
        }
        QTest::qWait(100);
    }
    return {};
}

// Clicks the middle of the Exit button ("Выход"), 8 pixels into the column along the right
// edge of the client area.
bool clickExit(const QString& window, QSize client) {
    const QPoint exit(client.width() - 96 + 8 + 40, 140 + 12);
    return runTool(QStringLiteral("xdotool"),
                   {"mousemove", "--window", window, QString::number(exit.x()),
                    QString::number(exit.y()), "click", "1"});
}

// Starts the program in the given environment (the test's own unless told).
void startProgram(
    QProcess& process, const QStringList& arguments,
    const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment()) {
    process.setProcessEnvironment(environment);
    // A program that aborts leaves no core file behind.
    process.setChildProcessModifier([] {
        const rlimit noCore{0, 0};
        setrlimit(RLIMIT_CORE, &noCore);
    });
    process.start(QStringLiteral(DAPPLEORB_PROGRAM), arguments);
}

} // namespace

// The program, started and shown; killed at the end of the test if it is still running.
class StartedProgram {
  public:
    explicit StartedProgram(const QStringList& arguments) {
        startProgram(process, arguments);
        if (process.waitForStarted()) {
            window = windowOf(process.processId());
        }
    }
    ~StartedProgram() {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished();
        }
    }
    StartedProgram(const StartedProgram&) = delete;
    StartedProgram& operator=(const StartedProgram&) = delete;

    QProcess process;
    // The program's window named Dappleorb; empty if none came.
    QString window;
};

enum class Closing { ExitClicked, EnterOnExit, WindowManager };
Q_DECLARE_METATYPE(Closing)

class ProgramTest : public QObject {
    Q_OBJECT

  private:
    // Waits for the program to end and checks that it ended well.
    static void checkEndsWithStatus0(QProcess& program) {
        QVERIFY2(program.waitForFinished(10000), "the program did not end");
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);
    }

  private slots:
    void initTestCase() {
        for (const char* tool : {"xdotool", "wmctrl", "xprop"}) {
            QVERIFY2(!QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty(),
                     qPrintable(QStringLiteral("%1 is missing; tools/deps.sh installs it")
                                    .arg(QString::fromLatin1(tool))));
        }
    }

    void closingEndsWithStatus0_data() {
        QTest::addColumn<Closing>("closing");
        QTest::newRow("Exit button") << Closing::ExitClicked;
        QTest::newRow("Return on the focused Exit button") << Closing::EnterOnExit;
        QTest::newRow("window manager's close command") << Closing::WindowManager;
    }
    void closingEndsWithStatus0() {
        QFETCH(Closing, closing);
        StartedProgram program({});
        QVERIFY2(!program.window.isEmpty(), "the program showed no window named Dappleorb");
        const QSize client = settledSize(program.window);
        QVERIFY(client.width() > 96);

        switch (closing) {
        case Closing::ExitClicked:
            QVERIFY(clickExit(program.window, client));
            break;
        case Closing::EnterOnExit:
            // The focus starts on the step setting; the Exit button is four Tabs on.
            QVERIFY(runTool(QStringLiteral("xdotool"),
                            {"windowactivate", "--sync", program.window, "key", "--delay", "50",
                             "Tab", "Tab", "Tab", "Tab", "Return"}));
            break;
        case Closing::WindowManager:
            QVERIFY(runTool(QStringLiteral("wmctrl"), {"-i", "-c", program.window}));
            break;
        }
        checkEndsWithStatus0(program.process);
    }

    // The program takes nothing from its command line, not even the options that Qt would
    // read from it; the environment still chooses the platform.
    void commandLineIsIgnored_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("-reverse") << QStringList{"-reverse"};
        QTest::newRow("-qwindowtitle") << QStringList{"-qwindowtitle", "Hacked"};
        QTest::newRow("several Qt options") << QStringList{
            "-reverse",  "-qwindowtitle", "Hacked", "-qwindowgeometry", "300x300+0+0",
            "-platform", "offscreen",     "-style", "windows"};
        QTest::newRow("file names") << QStringList{"picture.bmp", "--help"};
    }
    void commandLineIsIgnored() {
        QFETCH(QStringList, arguments);
        StartedProgram program(arguments);
        QVERIFY2(!program.window.isEmpty(), "the program showed no window named Dappleorb");
        QCOMPARE(propertyOf(program.window, "_NET_WM_NAME"),
                 QStringLiteral("_NET_WM_NAME(UTF8_STRING) = \"Dappleorb\""));
        QCOMPARE(propertyOf(program.window, "WM_NAME"),
                 QStringLiteral("WM_NAME(STRING) = \"Dappleorb\""));
        QCOMPARE(panelSide(program.window), QStringLiteral("right"));
        const QSize client = settledSize(program.window);
        QCOMPARE(client.grownBy(frameExtentsOf(program.window)), QSize(600, 400));
        QVERIFY(clickExit(program.window, client));
        checkEndsWithStatus0(program.process);
    }

    // With no display to open, whatever the command line, the program says so and ends with
    // status 1 instead of aborting.
    void withoutADisplayEndsWithStatus1_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("emptyDisplay");
        QTest::newRow("no DISPLAY") << QStringList{} << false;
        QTest::newRow("no DISPLAY, --help") << QStringList{"--help"} << false;
        QTest::newRow("DISPLAY empty") << QStringList{} << true;
    }
    void withoutADisplayEndsWithStatus1() {
        QFETCH(QStringList, arguments);
        QFETCH(bool, emptyDisplay);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
        environment.remove(QStringLiteral("DISPLAY"));
        if (emptyDisplay) {
            environment.insert(QStringLiteral("DISPLAY"), QString());
        }
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        QProcess program;
        startProgram(program, arguments, environment);
        QVERIFY2(program.waitForFinished(10000), "the program did not end");
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 1);
        const QByteArray error = program.readAllStandardError();
        QVERIFY2(error.endsWith("dappleorb: no display could be opened\n"), error.constData());
    }

    // QT_QPA_PLATFORM names a platform that does not exist, and the command line names the X
    // server's: the program reads only the environment, so it cannot start.
    void environmentStillChoosesThePlatform() {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("no-such-platform"));
        QProcess program;
        startProgram(program, {"-platform", "xcb"}, environment);
        QVERIFY2(program.waitForFinished(10000), "the program started on the X server");
        QVERIFY(program.exitStatus() != QProcess::NormalExit || program.exitCode() != 0);
        QVERIFY2(program.readAllStandardError().contains("no-such-platform"),
                 "the program did not try the platform its environment names");
    }
};

DAPPLEORB_WINDOW_TEST_MAIN(ProgramTest)
#include "program_test.moc"
