#include <gtest/gtest.h>

#include "QuenbyApp/window/OnboardingPresentation.h"

using namespace quenby;
using namespace quenby::app;

namespace {

using State = AgentConnectionState;
using Kind = AgentRowPrimaryKind;

LocalAgentConfiguration agentOf(LocalAgentKind kind, std::string id) {
    LocalAgentConfiguration a;
    a.id = std::move(id);
    a.kind = kind;
    a.displayName = "Agent " + a.id;
    // Found on this computer: a row of a missing program offers no sign-in.
    a.executablePath = "/usr/bin/" + a.id;
    a.isAvailable = true;
    return a;
}

AgentConnectionStatus status(State state, std::string detail = "") { return {state, std::move(detail), {}, {}, {}}; }

std::vector<std::string> menuTitles(const AgentRowPresentation& row) {
    std::vector<std::string> titles;
    for (const auto& e : row.menu) titles.push_back(e.title);
    return titles;
}

}  // namespace

// Claude Code: one sign-in option and an installation contract.
TEST(OnboardingAgentStep, ARowForEveryState) {
    struct Case {
        State state;
        std::string detail;
        bool progress;
        std::optional<std::string> badge;
        Kind primary;
        std::string primaryTitle;
        std::vector<std::string> menu;
    };
    const std::vector<std::string> relogin = {"重新登录 · Anthropic 账号"};
    const Case cases[] = {
        {State::checking, "正在检查安装和登录状态", true, std::nullopt, Kind::none, "", {}},
        {State::notInstalled, "未找到可用的本地 CLI", false, "未安装", Kind::prominentButton, "安装并登录",
         {"重新检查", "打开官方安装说明"}},
        {State::signedOut, "登录后即可连接", false, "未登录", Kind::prominentButton, "登录", {}},
        {State::needsVerification, "登录已就绪，再完成一次无工作数据的连接测试", false, "待连接",
         Kind::prominentButton, "完成连接", {}},
        {State::ready, "连接正常，可以用于理解工作记忆", false, "已连接", Kind::none, "", {}},
        {State::expired, "登录已过期，需要重新登录", false, "已过期", Kind::prominentButton, "登录", {}},
        {State::permissionRequired, "当前账号缺少调用权限；可重新登录或更换 Agent", false, "无权限",
         Kind::plainButton, "重试", relogin},
        {State::unreachable, "暂时无法连接服务；请检查网络后重试", false, "离线", Kind::plainButton, "重试",
         relogin},
        {State::failed, "连接测试失败；可重试或重新登录", false, "失败", Kind::plainButton, "重试", relogin},
    };
    OnboardingAgentInput input;
    const LocalAgentConfiguration agent = agentOf(LocalAgentKind::claudeCode, "claude");
    for (const auto& c : cases) {
        SCOPED_TRACE(nlohmann::json(c.state).dump());
        const OnboardingAgentRow out = onboardingAgentRow(agent, status(c.state), input);
        EXPECT_EQ(out.row.detail, c.detail);
        EXPECT_EQ(out.row.showsProgress, c.progress);
        EXPECT_EQ(out.row.badge ? std::optional<std::string>(out.row.badge->text) : std::nullopt, c.badge);
        EXPECT_EQ(out.row.primary.kind, c.primary);
        EXPECT_EQ(out.row.primary.title, c.primaryTitle);
        if (c.primary != Kind::none) {
            EXPECT_TRUE(out.row.primary.enabled);
        }
        EXPECT_EQ(menuTitles(out.row), c.menu);
        EXPECT_EQ(out.row.selectionEnabled, c.state == State::ready);
    }
}

TEST(OnboardingAgentStep, FailureDetailsReadAsTheUserNeedsThem) {
    EXPECT_EQ(onboardingConnectionText(status(State::failed, "env: NODE: No Such File or directory"), false),
              "未找到 corvcli 依赖的 Node.js；Ambrel将自动修复运行环境");
    EXPECT_EQ(onboardingConnectionText(
                  status(State::failed, "The model responded, but did not return the exact synthetic verification "
                                        "marker."),
                  false),
              "Agent 已响应，但连接测试返回内容不符合要求");
    EXPECT_EQ(onboardingConnectionText(status(State::failed, "quota exceeded"), false), "quota exceeded");
    // Installing wins over every state.
    EXPECT_EQ(onboardingConnectionText(status(State::ready), true), "请在终端完成官方安装与登录，完成后会自动检查");
}

TEST(OnboardingAgentStep, InstallingSigningInAndTheLock) {
    const LocalAgentConfiguration claude = agentOf(LocalAgentKind::claudeCode, "claude");
    OnboardingAgentInput input;
    input.installingAgentIDs = {"claude"};
    OnboardingAgentRow out = onboardingAgentRow(claude, status(State::notInstalled), input);
    EXPECT_TRUE(out.row.showsProgress);
    EXPECT_FALSE(out.row.primary.enabled);
    EXPECT_EQ(out.row.primary.help, "安装并登录 Agent claude");
    EXPECT_EQ(out.row.menuHelp, "重新检查或查看官方安装说明");
    EXPECT_EQ(out.menuAccessibleName, "安装并登录的更多选项");

    input = {};
    input.agentLoginRecoveryIDs = {"claude"};
    out = onboardingAgentRow(claude, status(State::needsVerification), input);
    EXPECT_EQ(out.row.primary.kind, Kind::progress);

    // While every agent is inspected: progress everywhere, buttons and selection off, menus on.
    input = {};
    input.isAgentWorking = true;
    input.activeAgentOperationID = "all";
    input.agentInteractionLockHint = "正在检查";
    out = onboardingAgentRow(claude, status(State::failed), input);
    EXPECT_TRUE(out.row.showsProgress);
    EXPECT_FALSE(out.row.primary.enabled);
    EXPECT_FALSE(out.row.selectionEnabled);
    ASSERT_FALSE(out.row.menu.empty());
    EXPECT_TRUE(out.row.menu[0].enabled);
}

TEST(OnboardingAgentStep, LoginMenusFollowTheNumberOfOptions) {
    OnboardingAgentInput input;
    // Two options: the menu in every state but ready, without the prefix when signed out.
    const LocalAgentConfiguration codex = agentOf(LocalAgentKind::codexCLI, "codex");
    OnboardingAgentRow out = onboardingAgentRow(codex, status(State::signedOut), input);
    EXPECT_EQ(menuTitles(out.row), (std::vector<std::string>{"使用 ChatGPT 账号", "设备码登录（在网页输入）"}));
    EXPECT_EQ(out.row.menuHelp, "其他登录方式");
    EXPECT_TRUE(menuTitles(onboardingAgentRow(codex, status(State::ready), input).row).empty());
    // A single option: no menu when signed out.
    const LocalAgentConfiguration claude = agentOf(LocalAgentKind::claudeCode, "claude");
    EXPECT_TRUE(menuTitles(onboardingAgentRow(claude, status(State::signedOut), input).row).empty());
}

TEST(OnboardingAgentStep, TheListSelectionAndSharingSwitch) {
    OnboardingAgentInput input;
    input.agents = {{agentOf(LocalAgentKind::customCLI, "custom"), status(State::ready)},
                    {agentOf(LocalAgentKind::codexCLI, "codex"), status(State::ready)},
                    {agentOf(LocalAgentKind::claudeCode, "claude"), status(State::signedOut)}};
    input.settings.selectedAgentID = "custom";
    input.settings.allowObservedContent = true;
    const OnboardingAgentContent c = onboardingAgentContent(input);
    ASSERT_EQ(c.rows.size(), 2u);
    EXPECT_EQ(c.rows[0].row.agentID, "codex");
    EXPECT_EQ(c.rows[0].row.selectionHelp, "设为记忆 Agent");
    EXPECT_EQ(c.rows[1].row.selectionHelp, "完成连接验证后才可设为当前 Agent");
    EXPECT_TRUE(c.sharingOn);
    EXPECT_FALSE(c.sharingEnabled) << "disabled until a selected agent is ready, even when on";

    // The first ready agent is chosen when the selected one is not ready.
    input.agents[0].second = status(State::failed);
    EXPECT_EQ(firstReadyAgentToSelect(input.settings, input.agents), "codex");
    input.settings.selectedAgentID = "codex";
    EXPECT_EQ(firstReadyAgentToSelect(input.settings, input.agents), std::nullopt);
}
