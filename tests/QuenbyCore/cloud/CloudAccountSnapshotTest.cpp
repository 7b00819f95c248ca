#include <gtest/gtest.h>

#include <functional>

#include "QuenbyCore/cloud/CloudAccountSnapshot.h"

namespace quenby {
namespace {

CloudAccountSnapshot ready() {
    CloudAccountSnapshot s;
    s.mode = ModelExecutionMode::cloud;
    s.endpoint = "https://cloud.example.com/";
    s.isSignedIn = true;
    s.accountLabel = "138****0000";
    s.destinationID =
        cloudDestinationID("0F8E4C2A-1B3D-4E5F-8A9B-0C1D2E3F4A5B", "A1B2C3D4-E5F6-4789-8ABC-DEF012345678");
    CloudCapabilities c;
    c.inferenceScope = "cn-mainland";
    c.dispatchEnabled = true;
    c.workerAvailable = true;
    s.capabilities = c;
    s.isAuthorized = true;
    s.availableUnits = 1;
    s.verifiedAt = Timestamp::fromWholeUnixSeconds(1'772'323'200);
    s.pendingRequestCount = 0;
    return s;
}

TEST(CloudAccountSnapshotTest, EmptyIsNotReadyAndNotConfigured) {
    const CloudAccountSnapshot& e = CloudAccountSnapshot::empty();
    EXPECT_EQ(e.mode, ModelExecutionMode::local);
    EXPECT_EQ(e.endpoint, std::nullopt);
    EXPECT_FALSE(e.isSignedIn);
    EXPECT_EQ(e.accountLabel, std::nullopt);
    EXPECT_EQ(e.destinationID, std::nullopt);
    EXPECT_EQ(e.capabilities, std::nullopt);
    EXPECT_FALSE(e.isAuthorized);
    EXPECT_EQ(e.availableUnits, 0);
    EXPECT_EQ(e.verifiedAt, std::nullopt);
    EXPECT_EQ(e.pendingRequestCount, std::nullopt);
    EXPECT_FALSE(e.isReady());
    EXPECT_EQ(e.readinessDescription(), "云服务尚未配置");
}

TEST(CloudAccountSnapshotTest, ReadinessLineTakesTheFirstMissingStep) {
    using Change = std::function<void(CloudAccountSnapshot&)>;
    const struct {
        const char* name;
        Change change;
        const char* line;
        bool ready;
    } table[] = {
        {"ready", [](auto&) {}, "云服务已就绪", true},
        {"no endpoint, otherwise ready", [](auto& s) { s.endpoint.reset(); }, "云服务尚未配置", true},
        {"local mode, otherwise ready", [](auto& s) { s.mode = ModelExecutionMode::local; }, "云服务已就绪", true},
        {"signed out, no capabilities",
         [](auto& s) {
             s.isSignedIn = false;
             s.capabilities.reset();
         },
         "等待账号登录", false},
        {"no capabilities", [](auto& s) { s.capabilities.reset(); }, "云服务状态待确认", false},
        {"not authorised, dispatch off",
         [](auto& s) {
             s.isAuthorized = false;
             s.capabilities->dispatchEnabled = false;
         },
         "等待云端内容授权", false},
        {"dispatch off and no units",
         [](auto& s) {
             s.capabilities->dispatchEnabled = false;
             s.availableUnits = 0;
         },
         "云服务暂时不可用", false},
        {"no worker", [](auto& s) { s.capabilities->workerAvailable = false; }, "云服务暂时不可用", false},
        {"no units, unverified",
         [](auto& s) {
             s.availableUnits = 0;
             s.verifiedAt.reset();
         },
         "权益到期或额度不足", false},
        {"negative units", [](auto& s) { s.availableUnits = -5; }, "权益到期或额度不足", false},
        {"unverified", [](auto& s) { s.verifiedAt.reset(); }, "等待模型连接验证", false},
        {"journal unreadable", [](auto& s) { s.pendingRequestCount.reset(); }, "云服务已就绪", true},
        {"signed out only", [](auto& s) { s.isSignedIn = false; }, "等待账号登录", false},
        {"not authorised only", [](auto& s) { s.isAuthorized = false; }, "等待云端内容授权", false},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.name);
        CloudAccountSnapshot s = ready();
        row.change(s);
        EXPECT_EQ(s.readinessDescription(), row.line);
        EXPECT_EQ(s.isReady(), row.ready);
    }
}

TEST(CloudDestinationTest, IdentifiersInUpperCaseWhateverTheyArrivedIn) {
    CloudBinding binding;
    binding.userId = "0f8e4c2a-1b3d-4e5f-8a9b-0c1d2e3f4a5b";
    binding.deviceId = "A1b2C3d4-E5F6-4789-8abc-DEF012345678";
    EXPECT_EQ(binding.destinationID(),
              "ambrel-cloud:0F8E4C2A-1B3D-4E5F-8A9B-0C1D2E3F4A5B:A1B2C3D4-E5F6-4789-8ABC-DEF012345678");
    EXPECT_EQ(binding.destinationID(),
              cloudDestinationID("0F8E4C2A-1B3D-4E5F-8A9B-0C1D2E3F4A5B", "a1b2c3d4-e5f6-4789-8abc-def012345678"));
    EXPECT_EQ(cloudDestinationID(Uuid().string(), Uuid().string()),
              "ambrel-cloud:00000000-0000-0000-0000-000000000000:00000000-0000-0000-0000-000000000000");
}

TEST(ModelExecutionModeTest, TextForms) {
    const std::pair<const char*, std::optional<ModelExecutionMode>> table[] = {
        {"local", ModelExecutionMode::local},
        {"cloud", ModelExecutionMode::cloud},
        {"Cloud", std::nullopt},
        {"cloud ", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [text, mode] : table) {
        EXPECT_EQ(ModelExecutionModeFromRaw(text), mode) << text;
        if (mode) {
            EXPECT_STREQ(rawValue(*mode), text);
        }
    }
}

}  // namespace
}  // namespace quenby
