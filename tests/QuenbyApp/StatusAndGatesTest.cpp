#include <gtest/gtest.h>

#include "QuenbyApp/agents/AgentReadiness.h"
#include "QuenbyApp/shell/RuntimeStatusText.h"

using namespace quenby;
using namespace quenby::app;

TEST(RuntimeStatusText, FirstHoldingConditionDecides) {
    RuntimeStatusInputs running;
    running.runtimeHasExplicitChoice = true;
    running.runtimeEnabled = true;
    running.accessibilityPermissionGranted = true;
    running.desktopAvailable = true;
    running.captureRunning = true;
    running.modelContentAuthorized = true;
    running.selectedModelConnectionIsReady = true;

    struct Case {
        const char* label;
        std::function<void(RuntimeStatusInputs&)> change;
        const char* detail;
    };
    const Case cases[] = {
        // Not started wins over everything, even a missing grant.
        {"尚未开始", [](auto& i) { i.runtimeHasExplicitChoice = false; i.accessibilityPermissionGranted = false; },
         "开启后统一记录和整理工作进展，已有记录与授权保留。"},
        {"正在收尾", [](auto& i) { i.runtimeEnabled = false; i.runtimeIsFinishing = true; },
         "已停止新记录和自动任务，正在保存已发起工作的结果。"},
        {"已暂停", [](auto& i) { i.runtimeEnabled = false; }, "记录、自动整理和主动提醒已暂停，已有内容保留。"},
        {"等待完成安装", [](auto& i) { i.installationIssue = "x"; i.accessibilityPermissionGranted = false; },
         "完成安装后恢复记录，运行选择会保留。"},
        {"等待系统授权", [](auto& i) { i.accessibilityPermissionGranted = false; i.desktopAvailable = false; },
         "辅助功能权限待恢复，不会自动重新授权。"},
        // Paused by a locked screen: the computer, not the capture.
        {"等待电脑可用", [](auto& i) { i.desktopAvailable = false; i.captureRunning = false; },
         "电脑可用后继续，运行选择保持开启。"},
        {"记录待恢复", [](auto& i) { i.captureRunning = false; }, "本地记录暂不可用，请查看采集与隐私中的提示。"},
        {"运行中", [](auto&) {}, "正在记录，按已授权的设置整理进展并适时提醒。"},
        {"连接待恢复", [](auto& i) { i.selectedModelConnectionIsReady = false; },
         "本地记录继续，自动整理等待所选服务与计算额度就绪。"},
        {"等待云端授权", [](auto& i) { i.modelContentAuthorized = false; i.cloudMode = true; },
         "本地记录继续，云端整理等待账号登录和内容授权。"},
        // The cloud chosen without an address: consent could never come.
        {"云服务未配置",
         [](auto& i) { i.modelContentAuthorized = false; i.cloudMode = true; i.cloudServiceMissing = true; },
         "本地记录继续；云服务尚未配置，可以改用本地 Agent 整理进展。"},
        // Local agents need no cloud address.
        {"等待内容授权", [](auto& i) { i.modelContentAuthorized = false; i.cloudServiceMissing = true; },
         "仅在本地记录，尚未允许 Agent 理解观察内容。"},
        {"等待内容授权", [](auto& i) { i.modelContentAuthorized = false; },
         "仅在本地记录，尚未允许 Agent 理解观察内容。"},
    };
    for (const auto& c : cases) {
        RuntimeStatusInputs in = running;
        c.change(in);
        EXPECT_EQ(RuntimeStatusText::make(in), (RuntimeStatusText{c.label, c.detail})) << c.label;
    }
}

namespace {

LocalAgentConfiguration agent(std::string id, bool available, std::optional<Timestamp> verified = std::nullopt) {
    LocalAgentConfiguration a;
    a.id = id;
    a.displayName = "Agent " + id;
    a.isAvailable = available;
    a.lastVerifiedAt = verified;
    return a;
}

}  // namespace

TEST(AgentReadiness, ConnectionStatusFallsBackOnAvailabilityThenVerification) {
    const Timestamp now = Timestamp::fromWholeUnixSeconds(1'741'080'000);
    AgentStatusTable statuses;
    auto missing = agent("a", false);
    missing.availabilityNote = "not on PATH";
    EXPECT_EQ(AgentReadiness::connectionStatus(missing, statuses, now).state, AgentConnectionState::notInstalled);
    EXPECT_EQ(AgentReadiness::connectionStatus(missing, statuses, now).detail, "not on PATH");
    EXPECT_EQ(AgentReadiness::connectionStatus(agent("a", false), statuses, now).detail,
              "The executable was not found.");
    const auto verified = AgentReadiness::connectionStatus(agent("b", true, now), statuses, now);
    EXPECT_EQ(verified.state, AgentConnectionState::ready);
    EXPECT_EQ(verified.detail.rfind("This Agent passed the live connection test at ", 0), 0u);
    EXPECT_EQ(AgentReadiness::connectionStatus(agent("c", true), statuses, now).state,
              AgentConnectionState::needsVerification);
    // A stored status always wins.
    statuses["b"] = AgentConnectionStatus{AgentConnectionState::signedOut, "x", now, {}, {}};
    EXPECT_EQ(AgentReadiness::connectionStatus(agent("b", true, now), statuses, now).state,
              AgentConnectionState::signedOut);
}

TEST(AgentReadiness, GatesTruthTable) {
    const Timestamp now = Timestamp::fromWholeUnixSeconds(1'741'080'000);
    struct Case {
        bool loaded;
        bool cloud;
        bool cloudAuthorized;
        bool cloudReady;
        bool localConsent;
        bool localReady;
        bool authorized;
        bool ready;
        std::optional<std::string> destination;
    };
    const Case cases[] = {
        {false, false, false, false, true, true, false, false, "a"},  // before the account loaded
        {false, true, true, true, true, true, false, false, "cloud-1"},
        {true, false, false, false, true, true, true, true, "a"},
        {true, false, false, false, true, false, true, false, "a"},
        {true, false, true, true, false, true, false, true, "a"},  // cloud flags ignored in local mode
        {true, true, true, false, true, true, true, false, "cloud-1"},
        {true, true, false, false, true, true, false, false, "cloud-1"},  // local flags ignored in cloud mode
        {true, true, true, true, false, false, true, true, "cloud-1"},
    };
    for (const auto& c : cases) {
        CloudGateState cloud;
        cloud.hasLoaded = c.loaded;
        cloud.snapshot.mode = c.cloud ? ModelExecutionMode::cloud : ModelExecutionMode::local;
        cloud.snapshot.isAuthorized = c.cloudAuthorized;
        cloud.snapshot.destinationID = "cloud-1";
        if (c.cloudReady) {
            // Ready takes a signed-in, verified account with units on a running service.
            cloud.snapshot.isSignedIn = true;
            cloud.snapshot.verifiedAt = now;
            cloud.snapshot.availableUnits = 10;
            cloud.snapshot.capabilities = CloudCapabilities{};
            cloud.snapshot.capabilities->dispatchEnabled = true;
            cloud.snapshot.capabilities->workerAvailable = true;
        }
        AgentBindingSettings settings;
        settings.agents = {agent("a", true, c.localReady ? std::optional<Timestamp>(now) : std::nullopt)};
        settings.selectedAgentID = "a";
        settings.allowObservedContent = c.localConsent;
        const AgentStatusTable statuses;
        SCOPED_TRACE(::testing::Message() << c.loaded << c.cloud << c.cloudAuthorized << c.cloudReady
                                          << c.localConsent << c.localReady);
        EXPECT_EQ(AgentReadiness::modelContentAuthorized(cloud, settings), c.authorized);
        EXPECT_EQ(AgentReadiness::selectedModelConnectionIsReady(cloud, settings, statuses, now), c.ready);
        EXPECT_EQ(AgentReadiness::selectedModelDestinationID(cloud, settings), c.destination);
    }
}

TEST(AgentReadiness, LockHintNamesTheJob) {
    AgentBindingSettings settings;
    settings.agents = {agent("a", true)};
    EXPECT_EQ(AgentReadiness::agentInteractionLockHint(false, "a", settings), std::nullopt);
    EXPECT_EQ(AgentReadiness::agentInteractionLockHint(true, std::nullopt, settings),
              "Ambrel正在使用 Agent 处理任务，完成后即可继续操作。");
    EXPECT_EQ(AgentReadiness::agentInteractionLockHint(true, "all", settings),
              "正在检查 Agent 的安装与登录状态，完成后即可继续操作。");
    EXPECT_EQ(AgentReadiness::agentInteractionLockHint(true, "a", settings),
              "正在处理 Agent a 的连接，完成后即可继续操作其他 Agent。");
    EXPECT_EQ(AgentReadiness::agentInteractionLockHint(true, "zz", settings),
              "正在处理 另一个 Agent 的连接，完成后即可继续操作其他 Agent。");
}
