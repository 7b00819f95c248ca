#include <gtest/gtest.h>

#include "QuenbyApp/window/OnboardingFlow.h"
#include "QuenbyApp/window/OnboardingPreferences.h"
#include "QuenbyApp/window/OnboardingPresentation.h"

using namespace quenby;
using namespace quenby::app;

namespace {

using Journal = std::vector<std::string>;

struct FakeOnboardingModel final : OnboardingModel {
    Journal journal;
    OnboardingModelState state;
    // What the desktop says on the next refresh.
    bool desktopGranted = false;
    std::function<void()> pendingRefresh;

    OnboardingModelState onboardingState() const override { return state; }
    void refreshSystemPermissions() override {
        journal.push_back("refreshPermissions");
        state.accessibilityPermissionGranted = desktopGranted;
    }
    void refreshAgentConnections(std::function<void()> done) override {
        journal.push_back("refreshAgents");
        pendingRefresh = std::move(done);
    }
    void selectFirstReadyAgentIfNeeded() override { journal.push_back("selectFirstReady"); }
    void requestAccessibilityPermission() override { journal.push_back("requestPermission"); }
    void installAndRelaunch() override { journal.push_back("install"); }
    void relaunchApplication() override { journal.push_back("relaunch"); }
    void switchRuntimeOn() override { journal.push_back("runtimeOn"); }
    void terminateWhenSheetsClose(int attempts) override {
        journal.push_back("terminate " + std::to_string(attempts));
    }
    void startAgentLogin(const std::string& a, const std::string& o) override {
        journal.push_back("login " + a + " " + o);
    }
};

struct OnboardingFlowTest : ::testing::Test {
    ManualClock clock;
    ManualScheduler main{clock};
    InMemoryPreferences defaults;
    FakeOnboardingModel model;
    std::unique_ptr<OnboardingFlow> flow;
    Journal events;

    void open(int storedStep) {
        defaults.set(OnboardingPreferences::kResumeStepKey, storedStep);
        flow = std::make_unique<OnboardingFlow>(defaults, model, main);
        flow->completion = [this] { events.push_back("completion"); };
        flow->dismiss = [this] { events.push_back("dismiss"); };
        flow->appeared();
        if (model.pendingRefresh) std::exchange(model.pendingRefresh, {})();
        model.journal.clear();
    }
    int stored() { return static_cast<int>(defaults.intValue(OnboardingPreferences::kResumeStepKey, -1)); }
    void allReady() {
        model.state.accessibilityPermissionGranted = model.desktopGranted = true;
        model.state.selectedModelConnectionIsReady = true;
        model.state.modelContentAuthorized = true;
    }
};

}  // namespace

TEST_F(OnboardingFlowTest, TheStepTableDecidesCaptionButtonGateAndHint) {
    struct Case {
        int step;
        std::function<void(OnboardingModelState&)> change;
        const char* caption;
        const char* primary;
        bool enabled;
        std::optional<std::string> hint;
    };
    const auto none = [](OnboardingModelState&) {};
    const Case cases[] = {
        {0, none, "认识Ambrel", "开始设置", true, std::nullopt},
        {1, none, "完成系统授权", "连接模型服务", false, "请先开启辅助功能"},
        {1, [](auto& s) { s.installationIssue = "装"; s.accessibilityPermissionGranted = true; }, "完成系统授权",
         "连接模型服务", false, "请先完成安装"},
        {1, [](auto& s) { s.accessibilityPermissionGranted = true; }, "完成系统授权", "连接模型服务", true,
         std::nullopt},
        {2, [](auto& s) { s.modelContentAuthorized = true; }, "连接本地 Agent", "继续", false,
         "请完成所选模型服务的登录与连接验证"},
        {2, [](auto& s) { s.selectedModelConnectionIsReady = true; }, "连接本地 Agent", "继续", false,
         "请确认内容授权"},
        {2, [](auto& s) { s.selectedModelConnectionIsReady = s.modelContentAuthorized = true; }, "连接本地 Agent",
         "继续", true, std::nullopt},
        // The ready step ignores an installation issue; a stored step beyond it shows it too.
        {3, [](auto& s) { s.selectedModelConnectionIsReady = s.modelContentAuthorized = true; }, "准备完成",
         "开始使用", false, "必要配置尚未完成"},
        {3,
         [](auto& s) {
             s.installationIssue = "装";
             s.accessibilityPermissionGranted = s.selectedModelConnectionIsReady = s.modelContentAuthorized = true;
         },
         "准备完成", "开始使用", true, std::nullopt},
        {7, none, "准备完成", "开始使用", false, "必要配置尚未完成"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.step);
        model.state = {};
        c.change(model.state);
        model.desktopGranted = model.state.accessibilityPermissionGranted;
        open(c.step);
        const OnboardingFrame f = flow->frame();
        EXPECT_EQ(f.caption, c.caption);
        EXPECT_EQ(f.primaryTitle, c.primary);
        EXPECT_EQ(f.primaryEnabled, c.enabled);
        EXPECT_EQ(f.blockingHint, c.hint);
        EXPECT_EQ(f.showsQuit, c.step == 0);
    }
}

TEST_F(OnboardingFlowTest, TheCounterAndCapsulesFollowTheStep) {
    open(0);
    EXPECT_EQ(flow->frame().counter, "1 / 4");
    using C = OnboardingCapsule;
    EXPECT_EQ(flow->frame().capsules, (std::vector<C>{C::current, C::upcoming, C::upcoming, C::upcoming}));
    flow->setStep(2);
    EXPECT_EQ(flow->frame().counter, "3 / 4");
    EXPECT_EQ(flow->frame().capsules, (std::vector<C>{C::passed, C::passed, C::current, C::upcoming}));
}

TEST_F(OnboardingFlowTest, EveryStepIsStoredAndReachingThePermissionStepRereadsIt) {
    open(0);
    flow->primary();
    EXPECT_EQ(stored(), 1);
    EXPECT_EQ(model.journal, Journal{"refreshPermissions"});
    EXPECT_EQ(flow->permissionRevision(), 1);
    // Blocked without the permission: the button does nothing.
    flow->primary();
    EXPECT_EQ(stored(), 1);
    model.state.accessibilityPermissionGranted = model.desktopGranted = true;
    flow->primary();
    EXPECT_EQ(stored(), 2);
    // Back from 2 to 1 reads the permission again.
    model.journal.clear();
    flow->back();
    EXPECT_EQ(stored(), 1);
    EXPECT_EQ(model.journal, Journal{"refreshPermissions"});
    EXPECT_EQ(flow->permissionRevision(), 2);
}

TEST_F(OnboardingFlowTest, AppearanceInspectsAgentsThenSelectsAReadyOne) {
    defaults.set(OnboardingPreferences::kResumeStepKey, 2);
    flow = std::make_unique<OnboardingFlow>(defaults, model, main);
    flow->appeared();
    EXPECT_EQ(model.journal, Journal{"refreshAgents"});
    model.pendingRefresh();
    EXPECT_EQ(model.journal, (Journal{"refreshAgents", "selectFirstReady"}));
}

TEST_F(OnboardingFlowTest, ThePollAdvancesOnlyOnATransitionItObserves) {
    // Opening on step 1 already granted: no automatic advance.
    model.state.accessibilityPermissionGranted = model.desktopGranted = true;
    open(1);
    main.advance(5);
    EXPECT_EQ(stored(), 1);

    // Not granted, then granted in the desktop's settings.
    model.state.accessibilityPermissionGranted = model.desktopGranted = false;
    open(1);
    main.advance(3);
    EXPECT_EQ(stored(), 1);
    const int revision = flow->permissionRevision();
    model.desktopGranted = true;
    main.advance(1);  // the poll sees it within a second
    EXPECT_EQ(flow->permissionRevision(), revision + 1);
    EXPECT_EQ(stored(), 1);
    main.advance(0.44);
    EXPECT_EQ(stored(), 1);
    main.advance(0.01);
    EXPECT_EQ(stored(), 2);
}

TEST_F(OnboardingFlowTest, GoingBackDuringThePauseStaysBack) {
    open(1);
    model.desktopGranted = true;
    main.advance(1);
    flow->back();
    main.advance(0.45);
    EXPECT_EQ(stored(), 0);
    main.advance(10);
    EXPECT_EQ(stored(), 0);
}

TEST_F(OnboardingFlowTest, OnlyThePermissionStepPollsAndAHiddenSheetStops) {
    open(2);
    main.advance(10);
    EXPECT_EQ(model.journal, Journal{});
    flow->setStep(1);
    model.journal.clear();
    flow->disappeared();
    main.advance(10);
    EXPECT_EQ(model.journal, Journal{});
    EXPECT_EQ(main.pendingCount(), 0u);
}

// Off the permission step no timer is armed at all: a sheet left open on
// another step must not wake the program every second.
TEST_F(OnboardingFlowTest, NoTimerRunsOffThePermissionStep) {
    for (const int step : {0, 2, 3}) {
        SCOPED_TRACE(step);
        open(step);
        EXPECT_EQ(main.pendingCount(), 0u);
        // Reaching the permission step starts the loop; it polls there.
        flow->setStep(1);
        EXPECT_EQ(main.pendingCount(), 1u);
        model.journal.clear();
        main.advance(1);
        EXPECT_EQ(model.journal, Journal{"refreshPermissions"});
        // Leaving it ends the loop at its next tick, and it stays ended.
        flow->setStep(step);
        model.journal.clear();
        main.advance(1);
        EXPECT_EQ(main.pendingCount(), 0u);
        main.advance(10);
        EXPECT_EQ(model.journal, Journal{});
        flow->disappeared();
    }
}

// The loop that advanced past a permission it saw granted does not stay armed on the agent step.
TEST_F(OnboardingFlowTest, TheAdvanceEndsTheLoop) {
    open(1);
    model.desktopGranted = true;
    main.advance(1.45);
    EXPECT_EQ(stored(), 2);
    EXPECT_EQ(main.pendingCount(), 0u);
    // Back on the permission step (granted), the loop runs again without advancing.
    flow->back();
    EXPECT_EQ(main.pendingCount(), 1u);
    main.advance(5);
    EXPECT_EQ(stored(), 1);
}

TEST_F(OnboardingFlowTest, FinishSwitchesTheRuntimeOnAndCompletes) {
    allReady();
    open(3);
    flow->primary();
    EXPECT_EQ(stored(), 0);
    EXPECT_EQ(model.journal, Journal{"runtimeOn"});
    EXPECT_EQ(events, Journal{"completion"});

    // Not ready: nothing at all.
    events.clear();
    model.journal.clear();
    model.state.modelContentAuthorized = false;
    open(3);
    flow->finish();
    EXPECT_EQ(stored(), 3);
    EXPECT_EQ(events, Journal{});

    // While quitting: completes without switching on.
    allReady();
    model.state.isPreparingForTermination = true;
    flow->finish();
    EXPECT_EQ(stored(), 0);
    EXPECT_EQ(model.journal, Journal{});
    EXPECT_EQ(events, Journal{"completion"});
}

TEST_F(OnboardingFlowTest, ExitClosesTheSheetThenQuitsAndKeepsTheStep) {
    open(0);
    flow->exitOnboarding();
    EXPECT_EQ(events, Journal{"dismiss"});
    flow.reset();  // the sheet is gone; the quit still comes
    main.advance(0.14);
    EXPECT_EQ(model.journal, Journal{});
    main.advance(0.01);
    EXPECT_EQ(model.journal, Journal{"terminate 30"});
    EXPECT_EQ(stored(), 0);
}

TEST_F(OnboardingFlowTest, TheRelaunchResumesOnThePermissionStep) {
    open(1);
    flow->relaunchAndContinue();
    EXPECT_EQ(stored(), 1);
    EXPECT_EQ(model.journal, Journal{"relaunch"});
    EXPECT_EQ(events, Journal{"dismiss"});
}

// Closed unfinished: a first run comes back on its step, a rerun of a
// finished setup does not come back at all.
TEST_F(OnboardingFlowTest, PuttingTheSheetAwayEndsOnlyARerun) {
    struct Case {
        bool completed;
        int step;
        int storedAfter;
        bool presentsAgain;
    };
    const Case cases[] = {
        {false, 2, 2, true},
        {false, 0, 0, true},
        {true, 3, 0, false},
        {true, 1, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.completed) + " " + std::to_string(c.step));
        defaults.set(OnboardingPreferences::kCompletedKey, c.completed);
        open(c.step);
        flow->putAway();
        EXPECT_EQ(stored(), c.storedAfter);
        EXPECT_EQ(OnboardingPreferences(defaults).completed(), c.completed) << "the completed flag stays";
        EXPECT_EQ(OnboardingPreferences(defaults).shouldPresentOnAppearance(), c.presentsAgain);
        EXPECT_EQ(model.journal, Journal{});
    }
}

TEST_F(OnboardingFlowTest, ADeviceLoginStartsOnlyOnTheDialogsGoAhead) {
    open(2);
    flow->requestDeviceLogin("a", "device-code");
    EXPECT_EQ(flow->pendingDeviceLogin(), (PendingDeviceLogin{"a", "device-code"}));
    flow->cancelDeviceLogin();
    flow->confirmDeviceLogin();
    EXPECT_EQ(model.journal, Journal{});
    flow->requestDeviceLogin("a", "device-code");
    flow->confirmDeviceLogin();
    flow->confirmDeviceLogin();
    EXPECT_EQ(model.journal, Journal{"login a device-code"});
    EXPECT_FALSE(flow->pendingDeviceLogin());
}

// ---- Step contents ----

TEST(OnboardingPresentation, PermissionStepRows) {
    OnboardingModelState s;
    EXPECT_FALSE(onboardingPermissionContent(s).showsRelaunchRow);
    s.permissionRestartRecommended = true;
    EXPECT_TRUE(onboardingPermissionContent(s).showsRelaunchRow);
    EXPECT_EQ(onboardingPermissionContent(s).relaunchTitle, "重新打开并继续");
    s.isRelaunching = true;
    EXPECT_EQ(onboardingPermissionContent(s).relaunchTitle, "正在重新打开…");
    EXPECT_EQ(onboardingPermissionContent(s).installTitle, "正在安装…");
    s.accessibilityPermissionGranted = true;
    EXPECT_FALSE(onboardingPermissionContent(s).showsRelaunchRow);
    EXPECT_TRUE(onboardingPermissionContent(s).granted);
}

TEST(OnboardingPresentation, ReadyRowsNameTheSelectedAgentOrTheCloudAccountsReadiness) {
    OnboardingModelState s;
    EXPECT_EQ(onboardingReadinessRows(s)[1], (OnboardingReadinessRow{"本地 Agent", "尚未选择 Agent",
                                                                     "checkmark.circle.fill"}));
    s.selectedAgentName = "Codex";
    EXPECT_EQ(onboardingReadinessRows(s)[1].detail, "已连接 Codex");
    // In cloud mode the row is the cloud service's, whatever agent stays selected.
    s.cloudReadiness = "等待云端内容授权";
    EXPECT_EQ(onboardingReadinessRows(s)[1], (OnboardingReadinessRow{"Ambrel云服务", "等待云端内容授权",
                                                                     "checkmark.circle.fill"}));
}

// The sheet shows what its own actions came to: a message the model set after
// the sheet acted, the latest one, on the step where it acted.
TEST(OnboardingPresentation, ActionResultsAreTheMessagesSetAfterTheSheetActed) {
    using M = OnboardingMessages;
    using R = std::optional<OnboardingActionResult>;
    OnboardingActionResults results;
    // Before any action: the banner's standing error is not the sheet's.
    results.observe(M{"记录写入失败", std::nullopt});
    results.observe(M{"记录写入失败", "已更新 Agent 的安装与登录状态。"});
    EXPECT_EQ(results.resultOn(2), R{});

    struct Step {
        const char* name;
        std::optional<int> actsOn;  // the sheet acts on this step first
        M now;
        int shownOn;
        R shown;
    };
    const Step steps[] = {
        {"a sign-in that cannot open its terminal", 2,
         M{"没有找到可用的终端程序，无法打开登录流程。", "已更新 Agent 的安装与登录状态。"}, 2,
         OnboardingActionResult{"没有找到可用的终端程序，无法打开登录流程。", true, 2}},
        {"not on another step", std::nullopt, M{"没有找到可用的终端程序，无法打开登录流程。", "已更新 Agent 的安装与登录状态。"},
         1, R{}},
        {"a check that reports its outcome", 2, M{std::nullopt, "正在验证 Codex 的连接"}, 2,
         OnboardingActionResult{"正在验证 Codex 的连接", false, 2}},
        {"and then its end", std::nullopt, M{"Codex: 连接测试失败", "Codex: 连接测试失败"}, 2,
         OnboardingActionResult{"Codex: 连接测试失败", true, 2}},
        {"a cleared error leaves the result", std::nullopt, M{std::nullopt, "Codex: 连接测试失败"}, 2,
         OnboardingActionResult{"Codex: 连接测试失败", true, 2}},
        {"an action on another step takes it away", 1, M{std::nullopt, "Codex: 连接测试失败"}, 2, R{}},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.name);
        if (s.actsOn) results.actionTaken(*s.actsOn);
        results.observe(s.now);
        EXPECT_EQ(results.resultOn(s.shownOn), s.shown);
    }
}

// A program that is not installed offers no sign-in in its row's menu.
TEST(OnboardingPresentation, AnAgentThatIsNotInstalledOffersNoSignIn) {
    LocalAgentConfiguration codex;
    codex.id = "codex";
    codex.kind = LocalAgentKind::codexCLI;
    codex.displayName = "Codex CLI";
    const LocalAgentConfiguration present = [&] {
        LocalAgentConfiguration a = codex;
        a.executablePath = "/usr/bin/codex";
        a.isAvailable = true;
        return a;
    }();
    auto signIns = [](const OnboardingAgentRow& row) {
        int n = 0;
        for (const auto& entry : row.row.menu)
            if (entry.command && entry.command->kind == AgentRowCommandKind::login) ++n;
        if (row.row.primary.command && row.row.primary.command->kind == AgentRowCommandKind::login &&
            row.row.primary.enabled)
            ++n;
        return n;
    };
    struct Case {
        const char* name;
        const LocalAgentConfiguration* agent;
        AgentConnectionState state;
        bool offers;
    };
    const Case cases[] = {
        {"not installed", &codex, AgentConnectionState::notInstalled, false},
        {"gone since its last check", &codex, AgentConnectionState::failed, false},
        {"gone, signed out", &codex, AgentConnectionState::signedOut, false},
        {"present, failed", &present, AgentConnectionState::failed, true},
        {"present, signed out", &present, AgentConnectionState::signedOut, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const OnboardingAgentRow row = onboardingAgentRow(*c.agent, {c.state, "", {}, {}, {}}, OnboardingAgentInput{});
        EXPECT_EQ(signIns(row) > 0, c.offers);
    }
}
