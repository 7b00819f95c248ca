#include "QuenbyApp/qt/DiagnosticSaveDialog.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>

namespace quenby::app {

namespace {

std::optional<QString> execDialog(QFileDialog& dialog) {
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    return dialog.selectedFiles().first();
}

DiagnosticSaveDialogRunner& runner() {
    static DiagnosticSaveDialogRunner current = execDialog;
    return current;
}

}  // namespace

void setDiagnosticSaveDialogRunner(DiagnosticSaveDialogRunner replacement) {
    runner() = replacement ? std::move(replacement) : DiagnosticSaveDialogRunner(execDialog);
}

std::optional<std::filesystem::path> chooseDiagnosticPackageDestination(const std::string& proposedName) {
    QFileDialog dialog(QApplication::activeWindow(), "保存Ambrel诊断包");
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setLabelText(QFileDialog::Accept, "保存");
    dialog.setNameFilter("Zip 压缩包 (*.zip)");
    dialog.setDefaultSuffix("zip");
    dialog.setDirectory(QDir::homePath());
    dialog.selectFile(QString::fromStdString(proposedName));
    std::optional<QString> chosen = runner()(dialog);
    if (!chosen || chosen->isEmpty()) return std::nullopt;
    // Only a zip archive may be saved: a name typed with another suffix gets ".zip".
    if (!chosen->endsWith(".zip", Qt::CaseInsensitive)) *chosen += ".zip";
    return std::filesystem::path(chosen->toStdString());
}

}  // namespace quenby::app
