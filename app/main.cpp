// The window program: takes nothing from the command line and ends when its window closes.
#include "Application.h"
#include "Unit1.h"

#include <QApplication>

#include <memory>

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    setUpApplication();
    std::unique_ptr<TForm1> mainWindow;
    try {
        mainWindow = std::make_unique<TForm1>();
    } catch (const std::exception& failure) {
        reportFailure(QString::fromUtf8(failure.what()));
        return 1;
    }
    Form1->show();
    return QApplication::exec();
}
