// The window program: takes nothing from the command line and ends when its window closes.
#include "application.h"
#include "failure_report.h"
#include "main_window.h"
#include "message_boxes.h"
#include "random.h"

#include <QApplication>
#include <QScreen>

#include <cstdio>
#include <cstdlib>
#include <memory>

int main(int argc, char* argv[]) {
    // Qt reads options of its own from the arguments it is given (-reverse, -qwindowtitle,
    // -style, ...): it gets the program's name only. Its environment variables still apply.
    static char fallbackName[] = "dappleorb";
    char* qtArguments[] = {argc > 0 && argv[0] != nullptr ? argv[0] : fallbackName, nullptr};
    int qtArgumentCount = 1;
    // Without a display Qt's start-up ends in a fatal message and an abort (status 134): after
    // Qt's own words, say plainly that no display could be opened, and end with status 1.
    static QtMessageHandler qtsHandler = nullptr;
    qtsHandler = qInstallMessageHandler(
        [](QtMsgType type, const QMessageLogContext& context, const QString& message) {
            if (qtsHandler) {
                qtsHandler(type, context, message);
            } else {
                std::fprintf(stderr, "%s\n", qUtf8Printable(message));
            }
            if (type == QtFatalMsg) {
                std::fputs("dappleorb: no display could be opened\n", stderr);
                std::_Exit(1);
            }
        });
    QApplication application(qtArgumentCount, qtArguments);
    qInstallMessageHandler(qtsHandler);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        if (const auto refusal = unpaintableDisplayMessage(screen->depth())) {
            std::fprintf(stderr, "%s\n", refusal->c_str());
            return 1;
        }
    }
    setUpApplication();
    std::unique_ptr<MainWindow> mainWindow;
    try {
        mainWindow = std::make_unique<MainWindow>(dappleorb::RandomSource::clockSeed());
    } catch (...) {
        dappleorb::FailureBoxOnQt box(nullptr);
        dappleorb::window::reportCurrentFailure(box);
        return 1;
    }
    mainWindow->show();
    return QApplication::exec();
}
