#include "qt/message_boxes.h"

#include "qt/utf8_text.h"
#include "window/texts.h"

#include <QMessageBox>
#include <QPushButton>
#include <QString>

namespace dappleorb {

bool askToConfirm(QWidget* parent, const QString& question) {
    QMessageBox box(QMessageBox::Question, qtText(window::kConfirmTitle), question,
                    QMessageBox::NoButton, parent);
    box.setTextFormat(Qt::PlainText);
    // The button box orders Yes and No by the desktop's custom (No first on some); as two
    // actions they keep the order they are added in everywhere. Default and escape button are
    // set here, so the roles are not needed for Enter, Escape or closing the box.
    QPushButton* yes = box.addButton(qtText(window::kYesButton), QMessageBox::ActionRole);
    QPushButton* no = box.addButton(qtText(window::kNoButton), QMessageBox::ActionRole);
    box.setDefaultButton(yes);
    box.setEscapeButton(no);
    box.exec();
    return box.clickedButton() == yes;
}

namespace {

// A box under the application's title with one OK button for Enter and Escape alike, which
// carries no icon of its own.
void showUnderTitle(QWidget* parent, QMessageBox::Icon icon, const QString& text) {
    QMessageBox box(icon, qtText(window::kApplicationTitle), text, QMessageBox::NoButton, parent);
    box.setTextFormat(Qt::PlainText);
    QPushButton* ok = box.addButton(qtText(window::kOkButton), QMessageBox::AcceptRole);
    box.setDefaultButton(ok);
    box.setEscapeButton(ok);
    box.exec();
}

} // namespace

void showPlainMessage(QWidget* parent, const QString& text) {
    showUnderTitle(parent, QMessageBox::NoIcon, text);
}

void showFailureMessage(QWidget* parent, const QString& message) {
    showUnderTitle(parent, QMessageBox::Critical, message);
}

void FailureBoxOnQt::showFailure(std::string_view message) {
    showFailureMessage(parent_, qtText(message));
}

} // namespace dappleorb
