#include "SaveCommand.h"

#include "bmp_writer.h"
#include "file_names.h"
#include "picture.h"
#include "replacing_file.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QString>
#include <QVariant>

#include <optional>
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

bool confirmReplacing(QWidget* parent, const QString& filePart) {
    QMessageBox box(QMessageBox::Question, QStringLiteral("Confirm"),
                    QStringLiteral("Вы действительно хотите переписать ") + filePart +
                        QStringLiteral("?"),
                    QMessageBox::NoButton, parent);
    QPushButton* yes = box.addButton(QStringLiteral("&Yes"), QMessageBox::YesRole);
    QPushButton* no = box.addButton(QStringLiteral("&No"), QMessageBox::NoRole);
    box.setDefaultButton(yes);
    box.setEscapeButton(no);
    box.exec();
    return box.clickedButton() == yes;
}

void reportCannotOpen(QWidget* parent, const QString& target) {
    QMessageBox box(QMessageBox::NoIcon, QGuiApplication::applicationDisplayName(),
                    QStringLiteral("Не могу открыть ") + target +
                        QStringLiteral(" для записи. Проверьте права доступа и диск."),
                    QMessageBox::NoButton, parent);
    QPushButton* ok = box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
    box.setDefaultButton(ok);
    box.setEscapeButton(ok);
    box.exec();
}

} // namespace

void configureSaveDialog(QFileDialog& SaveDialog1) {
    SaveDialog1.setOption(QFileDialog::DontUseNativeDialog);
    SaveDialog1.setOption(QFileDialog::DontConfirmOverwrite);
    SaveDialog1.setOption(QFileDialog::HideNameFilterDetails);
    SaveDialog1.setAcceptMode(QFileDialog::AcceptSave);
    SaveDialog1.setFileMode(QFileDialog::AnyFile);
    SaveDialog1.setNameFilter(QStringLiteral("Файлы Bitmap (*.bmp)"));
    SaveDialog1.setDefaultSuffix(QString());
    SaveDialog1.setModal(true);
    // Names that do not match are left out of the list, not shown greyed as Qt does on macOS.
    if (auto* model = SaveDialog1.findChild<QFileSystemModel*>()) {
        model->setNameFilterDisables(false);
    }
}

void runSaveCommand(QWidget* parent, QFileDialog& SaveDialog1, const Picture* picture, int depth) {
    const QString lastChosen = SaveDialog1.property(kLastChosenName).toString();
    if (!lastChosen.isEmpty()) {
        SaveDialog1.selectFile(lastChosen);
    }
    if (SaveDialog1.exec() != QDialog::Accepted || SaveDialog1.selectedFiles().isEmpty()) {
        return;
    }
    const QString chosen = SaveDialog1.selectedFiles().constFirst();
    SaveDialog1.setProperty(kLastChosenName, chosen);

    // The dialog gives slashes on every platform; the name rules work on the system's own.
    const std::string target =
        saveTargetName(QDir::toNativeSeparators(chosen).toStdString(), platformSeparators());
    const QString targetText = QString::fromStdString(target);
    const std::string path = pathForTheSystem(targetText);
    if (isExistingFile(path) &&
        !confirmReplacing(
            parent, QString::fromStdString(std::string(filePart(target, platformSeparators()))))) {
        return;
    }
    if (picture == nullptr) {
        return;
    }

    std::optional<ReplacingFile> file;
    try {
        file.emplace(path);
    } catch (const CannotOpenForWriting&) {
        reportCannotOpen(parent, targetText);
        return;
    }
    writeBmp(*file, *picture, depth);
    file->commit();
}

} // namespace dappleorb
