#include "save_command.h"

#include "bmp_writer.h"
#include "file_names.h"
#include "message_boxes.h"
#include "picture.h"
#include "replacing_file.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QProcess>
#include <QSettings>
#include <QString>
#include <QVariant>

#include <string>

namespace dappleorb {
namespace {

// Where the dialog keeps the name it returned last, to offer it again.
constexpr char kLastChosenName[] = "dappleorbLastChosenName";

std::string pathForTheSystem(const QString& name) {
#ifdef _WIN32
    return name.toStdString(); // the core widens UTF-8 itself
#else
    return QFile::encodeName(name).toStdString();
#endif
}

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
    saveDialog.setNameFilter(QStringLiteral("Файлы Bitmap (*.bmp)"));
    saveDialog.setDefaultSuffix(QString());
    saveDialog.setModal(true);
    // Names that do not match are left out of the list, not shown greyed as Qt does on macOS.
    if (auto* model = saveDialog.findChild<QFileSystemModel*>()) {
        model->setNameFilterDisables(false);
    }
}

void keepNoFileDialogState() {
    // Below the null device no folder can be made and no file read: the dialog finds no stored
    // state and cannot store any, and nothing is left behind however the run ends.
    for (const QSettings::Scope scope : {QSettings::UserScope, QSettings::SystemScope}) {
        QSettings::setPath(QSettings::NativeFormat, scope, QProcess::nullDevice());
    }
}

void runSaveCommand(QWidget* parent, QFileDialog& saveDialog, const Picture* picture, int depth) {
    offerLastChosen(saveDialog);
    if (saveDialog.exec() != QDialog::Accepted || saveDialog.selectedFiles().isEmpty()) {
        return;
    }
    const QString chosen = saveDialog.selectedFiles().constFirst();
    saveDialog.setProperty(kLastChosenName, chosen);

    // The dialog gives slashes on every platform; the name rules work on the system's own.
    const std::string target =
        saveTargetName(QDir::toNativeSeparators(chosen).toStdString(), platformSeparators());
    const QString targetText = QString::fromStdString(target);
    const std::string path = pathForTheSystem(targetText);
    const QString question =
        QStringLiteral("Вы действительно хотите переписать ") +
        QString::fromStdString(std::string(filePart(target, platformSeparators()))) +
        QStringLiteral("?");
    if (isExistingFile(path) && !askToConfirm(parent, question)) {
        return;
    }
    if (picture == nullptr) {
        return;
    }

    // The target may also turn out not to be replaceable only once the file is written.
    try {
        ReplacingFile file(path);
        writeBmp(file, *picture, depth);
        file.commit();
    } catch (const CannotOpenForWriting&) {
        showPlainMessage(parent,
                         QStringLiteral("Не могу открыть ") + targetText +
                             QStringLiteral(" для записи. Проверьте права доступа и диск."));
    }
}

} // namespace dappleorb
