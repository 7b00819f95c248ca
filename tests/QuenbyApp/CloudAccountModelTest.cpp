#include <gtest/gtest.h>

#include "AppModelTestSupport.h"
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
    EXPECT_EQ(pipelineStripInput(*model, clock.now()).cloudReadinessDescription, "云服务已就绪");

    // Consent withdrawn elsewhere: the change notification of this root reloads.
    service->account.isAuthorized = false;
    center.post(notifications::cloudAccountDidChange, service->rootPath());
    run();
    EXPECT_FALSE(model->agents().modelContentAuthorized());
    EXPECT_EQ(pipelineStripInput(*model, clock.now()).cloudReadinessDescription, "等待云端内容授权");
    model.reset();
    cloudService.reset();
}

}  // namespace
}  // namespace quenby::app
