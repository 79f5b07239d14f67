#include "application.h"

#include "message_boxes.h"
#include "save_command.h"

#include <QApplication>

void setUpApplication() {
    dappleorb::keepNoFileDialogState();
}

void reportFailure(const QString& message) {
    dappleorb::showFailureMessage(QApplication::activeWindow(), message);
}
