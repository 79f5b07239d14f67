#include "save_command.h"

#include "message_boxes.h"
#include "texts.h"
#include "utf8_text.h"

#include <QDir>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QString>
#include <QVariant>

namespace dappleorb {
namespace {

// Where the dialog keeps the name it returned last, to offer it again.
constexpr char kLastChosenName[] = "dappleorbLastChosenName";

// Offers the name the last confirmed run returned, in its folder, or before any an empty name:
// what a cancelled run typed is not offered again.
void offerLastChosen(QFileDialog& saveDialog) {
    const QString lastChosen = saveDialog.property(kLastChosenName).toString();
    if (!lastChosen.isEmpty()) {
        saveDialog.selectFile(lastChosen);
        return;
    }
    // Qt's dialog has no call that empties its name field; selectFile ignores an empty name.
    if (auto* nameField = saveDialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) {
        nameField->clear();
    }
}

} // namespace

void configureSaveDialog(QFileDialog& saveDialog) {
    saveDialog.setOption(QFileDialog::DontUseNativeDialog);
    saveDialog.setOption(QFileDialog::DontConfirmOverwrite);
    saveDialog.setOption(QFileDialog::HideNameFilterDetails);
    saveDialog.setAcceptMode(QFileDialog::AcceptSave);
    saveDialog.setFileMode(QFileDialog::AnyFile);
    saveDialog.setNameFilter(qtText(window::kBitmapFilterName) + QStringLiteral(" (") +
                             qtText(window::kBitmapFilterPattern) + QStringLiteral(")"));
    saveDialog.setDefaultSuffix(QString());
    saveDialog.setModal(true);
    // Names that do not match are left out of the list, not shown greyed as Qt does on macOS.
    if (auto* model = saveDialog.findChild<QFileSystemModel*>()) {
        model->setNameFilterDisables(false);
    }
}

std::optional<std::string> SaveDialogsOnQt::chooseFileName() {
    offerLastChosen(saveDialog_);
    if (saveDialog_.exec() != QDialog::Accepted || saveDialog_.selectedFiles().isEmpty()) {
        return std::nullopt;
    }
    const QString chosen = saveDialog_.selectedFiles().constFirst();
    saveDialog_.setProperty(kLastChosenName, chosen);
    // The dialog gives slashes on every platform; the name rules work on the system's own. Qt
    // names files in UTF-8 on every platform it runs the window on.
    return QDir::toNativeSeparators(chosen).toStdString();
}

bool SaveDialogsOnQt::askToConfirm(std::string_view question) {
    return dappleorb::askToConfirm(parent_, qtText(question));
}

void SaveDialogsOnQt::showMessage(std::string_view text) {
    showPlainMessage(parent_, qtText(text));
}

} // namespace dappleorb
