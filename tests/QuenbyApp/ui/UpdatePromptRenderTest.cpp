// The update prompt on Qt's offscreen platform, while downloading and when
// ready, written out as PNG files (also to $AMBREL_RENDER_DIR when set): its
// texts as plain text, the install button enabled only when ready, the two
// buttons and the close button reaching the prompt's actions.

#include <QCloseEvent>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include "QuenbyApp/ui/OffscreenApplication.h"

#include "QuenbyApp/update/views/AmbrelUpdatePromptView.h"
#include "support/TempDir.h"

using namespace quenby::app;

namespace {

const std::string kNotes =
    "<h2>Ambrel 0.2.0</h2><ul><li>工作记忆的整理更快</li><li>面板在多显示器上的位置更准确</li>"
    "<li>修复 &lt;b&gt; 被当成格式的问题</li></ul>";

bool showsRichText(const QWidget& view) {
    for (const QLabel* label : view.findChildren<QLabel*>())
        if (!label->text().isEmpty() && label->textFormat() != Qt::PlainText) return true;
    return false;
}

}  // namespace

TEST(UpdatePromptView, RendersDownloadingAndReady) {
    quenby::testing::offscreenApplication();
    quenby::testing::TempDir dir;
    int installs = 0, laters = 0;
    AmbrelUpdatePromptView view({.installNow = [&] { ++installs; }, .later = [&] { ++laters; }});
    EXPECT_EQ(view.windowModality(), Qt::NonModal);

    view.setContent(AmbrelUpdatePromptContent::make("0.2.0", kNotes, false));
    view.show();
    QApplication::processEvents();
    EXPECT_EQ(view.windowTitle(), "Ambrel更新");
    EXPECT_FALSE(view.installButton()->isEnabled());
    EXPECT_EQ(view.laterButton()->text(), "后台继续");
    EXPECT_FALSE(showsRichText(view));
    quenby::testing::saveRender(view.grab().toImage(), "update-prompt-downloading.png", dir);

    view.setContent(AmbrelUpdatePromptContent::make("0.2.0", kNotes, true));
    QApplication::processEvents();
    EXPECT_TRUE(view.installButton()->isEnabled());
    EXPECT_EQ(view.installButton()->text(), "重启并安装");
    EXPECT_EQ(view.laterButton()->text(), "稍后");
    quenby::testing::saveRender(view.grab().toImage(), "update-prompt-ready.png", dir);

    QTest::mouseClick(view.installButton(), Qt::LeftButton);
    QTest::mouseClick(view.laterButton(), Qt::LeftButton);
    EXPECT_EQ(installs, 1);
    EXPECT_EQ(laters, 1);
    // The close button acts as the second button; the window stays for it to decide.
    EXPECT_FALSE(view.close());
    EXPECT_EQ(laters, 2);
    EXPECT_TRUE(view.isVisible());
}

TEST(UpdatePromptView, ThePromptDrivesItsWindow) {
    quenby::testing::offscreenApplication();
    AmbrelUpdatePromptView* window = nullptr;
    int confirms = 0, postpones = 0;
    AmbrelUpdatePrompt prompt(
        [&](AmbrelUpdatePromptWindow::Actions actions) {
            auto made = std::make_unique<AmbrelUpdatePromptView>(std::move(actions));
            window = made.get();
            return made;
        },
        [&] { ++confirms; }, [&] { ++postpones; });
    prompt.show("0.2.0", std::nullopt, false, true);
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    QTest::mouseClick(window->laterButton(), Qt::LeftButton);  // "后台继续" only hides
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(postpones, 0);
    prompt.show("0.2.0", std::nullopt, true, false);
    EXPECT_TRUE(window->isVisible());
    window->close();  // as "稍后"
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(postpones, 1);
    prompt.show("0.2.0", std::nullopt, true, true);
    QTest::mouseClick(window->installButton(), Qt::LeftButton);
    EXPECT_EQ(confirms, 1);
}
