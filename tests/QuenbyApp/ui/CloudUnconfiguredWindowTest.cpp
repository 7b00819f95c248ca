// The main window over a model whose cloud account has the cloud chosen but
// no service address: the sidebar's card and the account page say that the
// cloud is not configured and that the local agents still work. Written out as
// PNG files (also to $AMBREL_RENDER_DIR when set).

#include <QApplication>
#include <QLabel>
#include <QWidget>

#include <gtest/gtest.h>

#include "QuenbyApp/AppModelTestSupport.h"
#include "QuenbyApp/cloud/CloudControllerWorld.h"
#include "QuenbyApp/ui/MainWindowFixture.h"
#include "support/FakeSecretStore.h"

using namespace quenby;
using namespace quenby::app;
using namespace quenby::app::model_testing;

namespace {

class CloudUnconfiguredWindowTest : public MainWindowFixture<AppModelFixture> {
protected:
    void SetUp() override {
        quenby::testing::offscreenApplication();
        service = std::make_shared<cloud_testing::ScriptedCloudService>(
            dir / "root", false, CloudAccountSupport{.secrets = &secrets, .clock = &clock, .notifications = &center});
        service->account.mode = ModelExecutionMode::cloud;
        cloudService = service;
        build();
        run();
        showWindow({MainWindow::kWidth, MainWindow::kHeight}, true);
    }
    void TearDown() override {
        MainWindowFixture<AppModelFixture>::TearDown();
        model.reset();
        cloudService.reset();
    }
    bool showsText(const QString& wanted) const {
        for (auto* label : window->findChildren<QLabel*>())
            if (label->isVisibleTo(window.get()) && label->text() == wanted) return true;
        return false;
    }

    quenby::testing::FakeSecretStore secrets;
    std::shared_ptr<cloud_testing::ScriptedCloudService> service;
};

}  // namespace

TEST_F(CloudUnconfiguredWindowTest, TheSidebarAndTheAccountPageSayTheCloudIsMissingAndLocalAgentsWork) {
    open(AmbrelDestination::account);
    auto* card = window->findChild<QWidget*>("sidebarStatus");
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->accessibleName(), "Ambrel云服务未配置");
    EXPECT_EQ(card->accessibleDescription(), "本地 Agent 仍可使用");
    EXPECT_TRUE(showsText("Ambrel云服务尚未配置，选择它时不会整理进展。本地 Agent 仍可使用：改选“本地 Agent”即可。"));
    EXPECT_TRUE(showsText("云服务尚未配置。当前可继续使用本地 Agent。"));
    quenby::testing::saveRender(window->grab().toImage(), "main-window-cloud-unconfigured.png", renders);

    // With an address the wait for the sign-in and consent is real again.
    service->account.endpoint = "https://cloud.example.cn/";
    center.post(notifications::cloudAccountDidChange, service->rootPath());
    settle();
    EXPECT_EQ(card->accessibleName(), "Ambrel等待云端授权");
    EXPECT_FALSE(showsText("Ambrel云服务尚未配置，选择它时不会整理进展。本地 Agent 仍可使用：改选“本地 Agent”即可。"));
}
