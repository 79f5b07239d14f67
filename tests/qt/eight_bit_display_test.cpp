// On a display of 8 bits per pixel Qt cannot paint: the program refuses it at start-up, with a
// message on standard error and status 1, instead of a blank window that crashes on Save.
#include <QElapsedTimer>
#include <QProcess>
#include <QTest>

class EightBitDisplayTest : public QObject {
    Q_OBJECT

  private:
    QProcess server_;
    QString display_;

  private slots:
    // An X server of the test's own at 8 bits per pixel, on a display it finds free itself.
    void initTestCase() {
        server_.start(QStringLiteral("Xvfb"),
                      {"-displayfd", "1", "-screen", "0", "640x480x8", "-nolisten", "tcp"});
        QVERIFY2(server_.waitForStarted(10000), "Xvfb did not start");
        QVERIFY(QTest::qWaitFor(
            [&] { return server_.canReadLine() || server_.state() == QProcess::NotRunning; },
            10000));
        const QByteArray number = server_.readLine().trimmed();
        QVERIFY2(!number.isEmpty(), "Xvfb named no display");
        display_ = QStringLiteral(":") + QString::fromLatin1(number);
    }
    void cleanupTestCase() {
        if (server_.state() != QProcess::NotRunning) {
            server_.terminate();
            if (!server_.waitForFinished(5000)) {
                server_.kill();
                server_.waitForFinished();
            }
        }
    }

    void theProgramRefusesTheDisplay() {
        QProcess program;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DISPLAY"), display_);
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        program.setProcessEnvironment(environment);
        program.start(QStringLiteral(DAPPLEORB_PROGRAM), {});
        QVERIFY(program.waitForStarted(10000));
        const bool ended = program.waitForFinished(30000);
        if (!ended) {
            program.kill();
            program.waitForFinished();
        }
        QVERIFY2(ended, "the program went on running on an 8-bit display");
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 1);
        const QString errors = QString::fromLocal8Bit(program.readAllStandardError());
        QVERIFY2(errors.contains(QStringLiteral("dappleorb: the display has 8 bits per pixel")),
                 qPrintable(errors));
        QVERIFY(!errors.contains(QStringLiteral("QPainter")));
        QVERIFY(program.readAllStandardOutput().isEmpty());
    }
};

QTEST_GUILESS_MAIN(EightBitDisplayTest)
#include "eight_bit_display_test.moc"
