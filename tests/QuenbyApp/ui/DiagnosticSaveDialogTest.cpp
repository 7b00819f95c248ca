// The diagnostic package's save dialog as the user meets it, with a scripted answer.

#include <QAbstractItemView>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileDialog>
#include <QLocale>

#include <map>

#include <fcntl.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "QuenbyApp/qt/DiagnosticSaveDialog.h"
#include "QuenbyApp/ui/OffscreenApplication.h"
#include "support/TempDir.h"

namespace quenby::app {
namespace {

using quenby::testing::ScopedEnv;

struct Answer {
    std::optional<QString> chosen;
    std::optional<std::filesystem::path> expected;
};

TEST(DiagnosticSaveDialogTest, ProposesTheNameAndSavesOnlyZipArchives) {
    quenby::testing::offscreenApplication();
    const std::vector<Answer> answers = {
        {"/home/u/Ambrel诊断-20240501-0905.zip", "/home/u/Ambrel诊断-20240501-0905.zip"},
        {"/home/u/package.ZIP", "/home/u/package.ZIP"},
        {"/home/u/package.txt", "/home/u/package.txt.zip"},
        {std::nullopt, std::nullopt},
        {QString(), std::nullopt},
    };
    for (const Answer& answer : answers) {
        SCOPED_TRACE(answer.chosen.value_or("cancelled").toStdString());
        int shown = 0;
        setDiagnosticSaveDialogRunner([&](QFileDialog& dialog) {
            ++shown;
            EXPECT_EQ(dialog.windowTitle(), QString("保存Ambrel诊断包"));
            EXPECT_EQ(dialog.labelText(QFileDialog::Accept), QString("保存"));
            EXPECT_EQ(dialog.acceptMode(), QFileDialog::AcceptSave);
            EXPECT_EQ(dialog.defaultSuffix(), QString("zip"));
            EXPECT_EQ(dialog.nameFilters(), QStringList{"Zip 压缩包 (*.zip)"});
            EXPECT_TRUE(dialog.testOption(QFileDialog::DontUseNativeDialog));
            EXPECT_FALSE(dialog.testOption(QFileDialog::DontConfirmOverwrite));
            const QStringList selected = dialog.selectedFiles();
            EXPECT_EQ(selected.size(), 1);
            EXPECT_TRUE(selected.value(0).endsWith("/Ambrel诊断-20240501-0905.zip")) << selected.value(0).toStdString();
            return answer.chosen;
        });
        EXPECT_EQ(chooseDiagnosticPackageDestination("Ambrel诊断-20240501-0905.zip"), answer.expected);
        EXPECT_EQ(shown, 1);
    }
    setDiagnosticSaveDialogRunner({});
}

// Qt's list of files speaks Chinese like the rest of the program: a folder's
// type and every date, whatever the system locale says.
TEST(DiagnosticSaveDialogTest, TheFileListShowsChineseTypesAndDates) {
    quenby::testing::offscreenApplication();
    quenby::testing::TempDir home;
    ScopedEnv homeVariable("HOME", home.path().string());
    ScopedEnv systemLocale("LC_ALL", "C");
    std::filesystem::create_directory(home / "资料");
    const QDateTime modified(QDate(2024, 5, 1), QTime(21, 5));
    // A folder cannot be opened as a QFile: its time is set directly.
    const timespec times[2] = {{modified.toSecsSinceEpoch(), 0}, {modified.toSecsSinceEpoch(), 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, (home / "资料").c_str(), times, 0), 0);

    std::map<int, QString> row;
    setDiagnosticSaveDialogRunner([&](QFileDialog& dialog) -> std::optional<QString> {
        dialog.show();
        auto* view = dialog.findChild<QAbstractItemView*>("treeView");
        if (!view) return std::nullopt;
        QAbstractItemModel* model = view->model();
        // The folder is read on Qt's own thread.
        QDeadlineTimer deadline(20000);
        while (!deadline.hasExpired() && row.empty()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
            for (int r = 0; r < model->rowCount(view->rootIndex()); ++r) {
                const QModelIndex name = model->index(r, 0, view->rootIndex());
                if (name.data().toString() != "资料") continue;
                for (int c = 0; c < model->columnCount(view->rootIndex()); ++c)
                    row[c] = model->index(r, c, view->rootIndex()).data().toString();
            }
        }
        return std::nullopt;
    });
    EXPECT_EQ(chooseDiagnosticPackageDestination("Ambrel诊断.zip"), std::nullopt);
    setDiagnosticSaveDialogRunner({});
    ASSERT_FALSE(row.empty()) << "the folder never showed";
    EXPECT_EQ(row[2], "文件夹");
    EXPECT_EQ(row[3], QLocale(QLocale::Chinese, QLocale::China).toString(modified, QLocale::ShortFormat));
    EXPECT_FALSE(row[3].contains("PM")) << row[3].toStdString();
}

}  // namespace
}  // namespace quenby::app
