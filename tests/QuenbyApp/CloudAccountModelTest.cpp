#include <gtest/gtest.h>

#include "AppModelTestSupport.h"
#include "QuenbyApp/window/AppModelPresentation.h"
#include "QuenbyApp/window/MemoryPagesModelInput.h"
#include "cloud/CloudControllerWorld.h"

namespace quenby::app {
namespace {

using namespace model_testing;

// The model builds the account controller over the data root's service: its
// start-up refresh loads the snapshot the gates and the memory page read.
TEST_F(AppModelFixture, TheModelsCloudControllerFeedsTheGatesAndTheMemoryPage) {
    quenby::testing::FakeSecretStore secrets;
    auto service = std::make_shared<cloud_testing::ScriptedCloudService>(
        dir / "root", false, CloudAccountSupport{.secrets = &secrets, .clock = &clock, .notifications = &center});
    service->account = cloud_testing::readyAccount();
    cloudService = service;
    build();
    ASSERT_NE(model->cloudAccountController(), nullptr);
    EXPECT_EQ(model->cloudAccount(), model->cloudAccountController());
    EXPECT_FALSE(model->agents().modelContentAuthorized());  // nothing loaded yet
    run();
    EXPECT_GE(service->count("refreshAccount"), 1);
    EXPECT_TRUE(model->cloudAccount()->hasLoaded());
    EXPECT_TRUE(model->agents().modelContentAuthorized());
    EXPECT_TRUE(model->agents().selectedModelConnectionIsReady());
    EXPECT_EQ(pipelineStripInput(*model, model->agents(), model->memory(), clock.now()).cloudReadinessDescription,
              "云服务已就绪");

    // Consent withdrawn elsewhere: the change notification of this root reloads.
    service->account.isAuthorized = false;
    center.post(notifications::cloudAccountDidChange, service->rootPath());
    run();
    EXPECT_FALSE(model->agents().modelContentAuthorized());
    EXPECT_EQ(pipelineStripInput(*model, model->agents(), model->memory(), clock.now()).cloudReadinessDescription,
              "等待云端内容授权");
    model.reset();
    cloudService.reset();
}

// The cloud chosen while no service address is configured can never be
// authorised: the status and the sidebar say that the cloud is missing and
// that the local agents still work, and once an address is there they wait
// for the sign-in and consent again.
TEST_F(AppModelFixture, TheCloudChosenWithoutAnAddressSaysSoInsteadOfWaitingForConsent) {
    quenby::testing::FakeSecretStore secrets;
    auto service = std::make_shared<cloud_testing::ScriptedCloudService>(
        dir / "root", false, CloudAccountSupport{.secrets = &secrets, .clock = &clock, .notifications = &center});
    service->account.mode = ModelExecutionMode::cloud;
    cloudService = service;
    build();
    run();
    ASSERT_TRUE(model->cloudAccount()->hasLoaded());
    EXPECT_EQ(model->statusLabel(), "云服务未配置");
    EXPECT_EQ(model->runtimeDetail(), "本地记录继续；云服务尚未配置，可以改用本地 Agent 整理进展。");
    const SidebarStatusCardContent card = sidebarStatusCard(*model);
    EXPECT_EQ(card.title, "Ambrel云服务未配置");
    EXPECT_EQ(card.detail, "本地 Agent 仍可使用");
    EXPECT_EQ(card.tint, KitTint::warning);

    service->account.endpoint = "https://cloud.example.cn/";
    center.post(notifications::cloudAccountDidChange, service->rootPath());
    run();
    EXPECT_EQ(model->statusLabel(), "等待云端授权");
    EXPECT_EQ(sidebarStatusCard(*model).detail, "记住进展，接上思路");

    // Paused, the sidebar says so whatever the cloud lacks.
    service->account.endpoint.reset();
    center.post(notifications::cloudAccountDidChange, service->rootPath());
    run();
    model->setRuntimeEnabled(false);
    run();
    EXPECT_EQ(sidebarStatusCard(*model).title, "Ambrel已暂停");
    EXPECT_EQ(sidebarStatusCard(*model).detail, "可以从首页或托盘图标继续");
    model.reset();
    cloudService.reset();
}

}  // namespace
}  // namespace quenby::app
