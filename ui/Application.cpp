#include "Application.h"

#include <QApplication>
#include <QMessageBox>

void setUpApplication() {
    QGuiApplication::setApplicationDisplayName(QString::fromUtf8(kApplicationTitle));
}

void reportFailure(const QString& message) {
    QMessageBox box(QMessageBox::Critical, QGuiApplication::applicationDisplayName(), message,
                    QMessageBox::Ok, QApplication::activeWindow());
    box.exec();
}
