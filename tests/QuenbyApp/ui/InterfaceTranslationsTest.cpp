// Qt's stock texts in Chinese under an English or POSIX process locale.

#include <QDialogButtonBox>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QPushButton>
#include <QTime>

#include <gtest/gtest.h>

#include "QuenbyApp/qt/InterfaceTranslations.h"
#include "QuenbyApp/ui/OffscreenApplication.h"

namespace {

TEST(InterfaceTranslationsTest, StockButtonsAndFormatsAreChinese) {
    QApplication& app = quenby::testing::offscreenApplication();
    ASSERT_TRUE(quenby::app::installInterfaceTranslations(app));
    QDialogButtonBox box(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    EXPECT_EQ(box.button(QDialogButtonBox::Cancel)->text(), QString("取消"));
    EXPECT_EQ(box.button(QDialogButtonBox::Ok)->text(), QString("确定"));
    EXPECT_EQ(QLocale().toString(QTime(21, 40), QLocale::ShortFormat), QString("21:40"));
}

}  // namespace
