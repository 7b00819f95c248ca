#include "QuenbyApp/qt/DiagnosticSaveDialog.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QIdentityProxyModel>
#include <QLocale>

namespace quenby::app {

namespace {

// Qt's file list writes its dates and sizes in the system locale, which
// ignores the application's Chinese default, and its type name for a folder
// has no Chinese translation: those columns are written here instead.
class ChineseFileDetails final : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;

    QVariant data(const QModelIndex& index, int role) const override {
        const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel());
        if (role != Qt::DisplayRole || !files || !index.isValid())
            return QIdentityProxyModel::data(index, role);
        const QModelIndex source = mapToSource(index);
        const QLocale locale;
        switch (index.column()) {
            case kSize:
                if (files->isDir(source)) break;
                return locale.formattedDataSize(files->size(source));
            case kType:
                if (files->isDir(source)) return QStringLiteral("文件夹");
                break;
            case kModified:
                return locale.toString(files->lastModified(source), QLocale::ShortFormat);
            default:
                break;
        }
        return QIdentityProxyModel::data(index, role);
    }

private:
    // QFileSystemModel's columns.
    static constexpr int kSize = 1;
    static constexpr int kType = 2;
    static constexpr int kModified = 3;
};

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
    dialog.setProxyModel(new ChineseFileDetails(&dialog));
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
