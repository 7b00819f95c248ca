// The diagnostic package's save dialog as the user meets it, with a scripted answer.

#include <QFileDialog>

#include <gtest/gtest.h>

#include "QuenbyApp/qt/DiagnosticSaveDialog.h"
#include "QuenbyApp/ui/OffscreenApplication.h"

namespace quenby::app {
namespace {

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

}  // namespace
}  // namespace quenby::app
