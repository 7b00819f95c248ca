// The agent rows and the agent page as data: every connection state with the
// busy, installing and recovering overrides, the menus, the enable rules of
// the page's switches and buttons, and the line under the list.

#include <gtest/gtest.h>

#include "QuenbyApp/window/AgentSettingsPresentation.h"

using namespace quenby;
using namespace quenby::app;
using State = AgentConnectionState;

namespace {

LocalAgentConfiguration makeAgent(LocalAgentKind kind, std::string id, std::string name) {
    LocalAgentConfiguration a;
    a.id = std::move(id);
    a.kind = kind;
    a.displayName = std::move(name);
    a.executablePath = "/usr/bin/" + a.id;
    a.isAvailable = true;
    return a;
}

const LocalAgentConfiguration kCodex = makeAgent(LocalAgentKind::codexCLI, "codex-cli", "Codex CLI");
const LocalAgentConfiguration kClaude = makeAgent(LocalAgentKind::claudeCode, "claude-code", "Claude Code");
const LocalAgentConfiguration kCustom = makeAgent(LocalAgentKind::customCLI, "mine", "My Agent");

AgentRowContext flows() {
    AgentRowContext c;
    c.loginFlowAvailable = c.logoutFlowAvailable = c.installationFlowAvailable = true;
    return c;
}

// The menu as text: titles, "-" for a divider, a submenu as "title[a|b]",
// a disabled entry with a leading "~".
std::string menuText(const std::vector<AgentRowMenuEntry>& menu) {
    std::string out;
    for (const auto& e : menu) {
        if (!out.empty()) out += ", ";
        if (e.kind == AgentRowMenuEntry::Kind::divider) {
            out += "-";
            continue;
        }
        if (!e.enabled) out += "~";
        out += e.title;
        if (e.kind == AgentRowMenuEntry::Kind::submenu) {
            out += "[";
            for (size_t i = 0; i < e.children.size(); ++i) out += (i ? "|" : "") + e.children[i].title;
            out += "]";
        }
    }
    return out;
}

// The state indicator and the prominent action as text.
std::string indicatorText(const AgentRowPresentation& row) {
    return row.showsProgress ? "progress" : row.badge ? row.badge->text : "none";
}
std::string primaryText(const AgentRowPrimaryAction& p) {
    switch (p.kind) {
        case AgentRowPrimaryKind::none: return "none";
        case AgentRowPrimaryKind::progress: return "progress";
        case AgentRowPrimaryKind::prominentButton: return std::string(p.enabled ? "" : "~") + "[" + p.title + "]";
        case AgentRowPrimaryKind::plainButton: return std::string(p.enabled ? "" : "~") + "(" + p.title + ")";
    }
    return "?";
}

struct RowCase {
    const char* name;
    const LocalAgentConfiguration* agent;
    State state;
    std::function<void(AgentRowContext&)> adjust;
    const char* indicator;
    const char* detail;
    const char* primary;
    const char* menu;
};

const char* kInstallingDetail = "请在终端完成官方安装与登录，完成后会自动检查";

const RowCase kRowCases[] = {
    {"checking", &kClaude, State::checking, {}, "progress", "正在检查安装和登录状态", "none",
     "重新检查连接, 其他登录方式[Anthropic 账号], -, 退出登录"},
    {"not installed, installable", &kClaude, State::notInstalled, {}, "未安装", "未找到可用的本地 CLI", "[安装并登录]",
     "重新检查连接, 打开官方安装说明"},
    {"not installed, no installer", &kCodex, State::notInstalled, {}, "未安装", "未找到可用的本地 CLI", "none",
     "重新检查连接"},
    {"installing", &kClaude, State::notInstalled, [](auto& c) { c.installingAgentIDs = {"claude-code"}; }, "progress",
     kInstallingDetail, "~[安装并登录]", "重新检查连接, 打开官方安装说明"},
    {"installing shows its text in any state", &kClaude, State::needsVerification,
     [](auto& c) { c.installingAgentIDs = {"claude-code"}; }, "progress", kInstallingDetail, "[完成连接]",
     "重新检查连接, 其他登录方式[Anthropic 账号], -, 退出登录"},
    {"signed out", &kCodex, State::signedOut, {}, "未登录", "登录后即可连接", "[登录]",
     "重新检查连接, 其他登录方式[使用 ChatGPT 账号|设备码登录（在网页输入）]"},
    {"needs verification", &kCodex, State::needsVerification, {}, "待连接",
     "登录已就绪，再完成一次无工作数据的连接测试", "[完成连接]",
     "重新检查连接, 其他登录方式[使用 ChatGPT 账号|设备码登录（在网页输入）], -, 退出登录"},
    {"needs verification, sign-in watch runs", &kCodex, State::needsVerification,
     [](auto& c) { c.agentLoginRecoveryIDs = {"codex-cli"}; }, "待连接", "登录已就绪，再完成一次无工作数据的连接测试",
     "progress", "重新检查连接, 其他登录方式[使用 ChatGPT 账号|设备码登录（在网页输入）], -, 退出登录"},
    {"ready", &kCodex, State::ready, {}, "已连接", "连接正常，可以用于理解工作记忆", "none",
     "重新检查连接, 重新登录[使用 ChatGPT 账号|设备码登录（在网页输入）], -, 退出登录"},
    {"expired", &kCodex, State::expired, {}, "已过期", "登录已过期，需要重新登录", "[登录]",
     "重新检查连接, 其他登录方式[使用 ChatGPT 账号|设备码登录（在网页输入）], -, 退出登录"},
    {"permission required", &kClaude, State::permissionRequired, {}, "无权限", "当前账号缺少调用权限", "(重试)",
     "重新检查连接, 其他登录方式[Anthropic 账号], -, 退出登录"},
    {"unreachable", &kClaude, State::unreachable, {}, "离线", "暂时无法连接服务，请检查网络", "(重试)",
     "重新检查连接, 其他登录方式[Anthropic 账号], -, 退出登录"},
    {"failed", &kCustom, State::failed, {}, "失败", "连接测试失败，可重试或重新登录", "(重试)", "重新检查连接"},
    {"custom signed out: no sign-in of its own", &kCustom, State::signedOut, {}, "未登录", "登录后即可连接", "none",
     "重新检查连接"},
    {"this agent's job runs", &kCodex, State::needsVerification,
     [](auto& c) {
         c.activeAgentOperationID = "codex-cli";
         c.isAgentWorking = true;
     },
     "progress", "登录已就绪，再完成一次无工作数据的连接测试", "~[完成连接]",
     "~重新检查连接, 其他登录方式[使用 ChatGPT 账号|设备码登录（在网页输入）], -, ~退出登录"},
    {"another agent's job runs", &kClaude, State::failed,
     [](auto& c) {
         c.activeAgentOperationID = "codex-cli";
         c.isAgentWorking = true;
     },
     "失败", "连接测试失败，可重试或重新登录", "~(重试)", "~重新检查连接, 其他登录方式[Anthropic 账号], -, ~退出登录"},
    {"every agent is checked", &kClaude, State::ready,
     [](auto& c) {
         c.activeAgentOperationID = "all";
         c.isAgentWorking = true;
     },
     "progress", "连接正常，可以用于理解工作记忆", "none", "~重新检查连接, 重新登录[Anthropic 账号], -, ~退出登录"},
    {"flows missing: no sign-in, sign-out or install", &kCodex, State::signedOut,
     [](auto& c) { c = AgentRowContext{}; }, "未登录", "登录后即可连接", "none", "重新检查连接"},
    {"flows missing: documentation stays", &kClaude, State::notInstalled, [](auto& c) { c = AgentRowContext{}; },
     "未安装", "未找到可用的本地 CLI", "none", "重新检查连接, 打开官方安装说明"},
};

}  // namespace

TEST(AgentRowPresentationTest, EveryStateWithItsOverridesAndMenu) {
    for (const auto& c : kRowCases) {
        SCOPED_TRACE(c.name);
        AgentRowContext context = flows();
        if (c.adjust) c.adjust(context);
        const auto row = agentRowPresentation(*c.agent, {c.state, "ignored detail", {}, {}, {}}, context);
        EXPECT_EQ(indicatorText(row), c.indicator);
        EXPECT_EQ(row.detail, c.detail);
        EXPECT_EQ(primaryText(row.primary), c.primary);
        EXPECT_EQ(menuText(row.menu), c.menu);
    }
}

TEST(AgentRowPresentationTest, BadgesCarryTheirSymbolsAndColours) {
    struct Case {
        State state;
        const char* symbol;
        KitTint tint;
    } cases[] = {
        {State::notInstalled, "shippingbox", KitTint::secondary},
        {State::signedOut, "person.crop.circle.badge.xmark", KitTint::secondary},
        {State::needsVerification, "arrow.right.circle", KitTint::orange},
        {State::ready, "checkmark.circle.fill", KitTint::green},
        {State::expired, "clock", KitTint::red},
        {State::permissionRequired, "lock.fill", KitTint::red},
        {State::unreachable, "wifi.exclamationmark", KitTint::red},
        {State::failed, "exclamationmark.triangle.fill", KitTint::red},
    };
    for (const auto& c : cases) {
        const auto badge = agentConnectionBadge(c.state);
        ASSERT_TRUE(badge);
        EXPECT_EQ(badge->symbol, c.symbol);
        EXPECT_EQ(badge->tint, c.tint);
    }
    EXPECT_FALSE(agentConnectionBadge(State::checking));
}

TEST(AgentRowPresentationTest, SelectionControlWaitsForReadinessAndTheJob) {
    struct Case {
        const char* name;
        State state;
        bool cloud;
        bool working;
        bool selected;
        const char* symbol;
        bool enabled;
        const char* help;
    } cases[] = {
        {"selected and ready", State::ready, false, false, true, "checkmark.circle.fill", true, "当前记忆 Agent"},
        {"ready, not selected", State::ready, false, false, false, "circle", true, "设为记忆 Agent"},
        {"ready while a job runs", State::ready, false, true, false, "circle", false, "设为记忆 Agent"},
        {"not verified", State::needsVerification, false, false, false, "circle", false,
         "完成连接验证后才可设为当前 Agent"},
        {"selected but failed", State::failed, false, false, true, "checkmark.circle.fill", false, "当前记忆 Agent"},
        {"cloud mode selects nothing", State::ready, true, false, false, "circle", true, "设为记忆 Agent"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AgentRowContext context = flows();
        context.cloudMode = c.cloud;
        context.isAgentWorking = c.working;
        context.selectedAgentID = "codex-cli";
        LocalAgentConfiguration agent = kCodex;
        if (!c.selected && !c.cloud) agent.id = "other";
        const auto row = agentRowPresentation(agent, {c.state, {}, {}, {}, {}}, context);
        EXPECT_EQ(row.selected, c.selected);
        EXPECT_EQ(row.showsCurrentTag, c.selected);
        EXPECT_EQ(row.selectionSymbol, c.symbol);
        EXPECT_EQ(row.selectionTint, c.selected ? KitTint::accent : KitTint::secondary);
        EXPECT_EQ(row.selectionEnabled, c.enabled);
        EXPECT_EQ(row.selectionHelp, c.help);
    }
}

TEST(AgentRowPresentationTest, ActionsCarryTheirCommands) {
    AgentRowContext context = flows();
    const auto signedOut = agentRowPresentation(kCodex, {State::signedOut, {}, {}, {}, {}}, context);
    ASSERT_TRUE(signedOut.primary.command);
    EXPECT_EQ(signedOut.primary.command->kind, AgentRowCommandKind::login);
    EXPECT_EQ(signedOut.primary.command->loginOption->id, "chatgpt");  // the contract's first option
    const auto& submenu = signedOut.menu[1];
    EXPECT_EQ(submenu.children[1].command->loginOption->id, "device-code");
    EXPECT_FALSE(loginNeedsDeviceCodeDialog(*signedOut.primary.command->loginOption));
    EXPECT_TRUE(loginNeedsDeviceCodeDialog(*submenu.children[1].command->loginOption));

    const auto failed = agentRowPresentation(kClaude, {State::failed, {}, {}, {}, {}}, context);
    EXPECT_EQ(failed.primary.command->kind, AgentRowCommandKind::verify);
    EXPECT_EQ(failed.menu.front().command->kind, AgentRowCommandKind::refresh);
    EXPECT_EQ(failed.menu.back().command->kind, AgentRowCommandKind::requestLogout);
    EXPECT_TRUE(failed.menu.back().destructive);

    const auto missing = agentRowPresentation(kClaude, {State::notInstalled, {}, {}, {}, {}}, context);
    EXPECT_EQ(missing.primary.command->kind, AgentRowCommandKind::install);
    EXPECT_EQ(missing.primary.help, "安装并登录 Claude Code");
    EXPECT_EQ(missing.menu[1].command->url, LocalAgentInstallation::claudeCodeDocumentationURL);
    context.agentInteractionLockHint = "正在连接 Codex CLI";
    EXPECT_EQ(agentRowPresentation(kClaude, {State::notInstalled, {}, {}, {}, {}}, context).primary.help,
              "正在连接 Codex CLI");
}

TEST(AgentRowPresentationTest, NoSignInWhileTheProgramIsMissing) {
    LocalAgentConfiguration gone = kCodex;
    gone.executablePath.clear();
    gone.isAvailable = false;
    for (const State state : {State::signedOut, State::expired, State::failed}) {
        SCOPED_TRACE(static_cast<int>(state));
        const auto row = agentRowPresentation(gone, {state, {}, {}, {}, {}}, flows());
        if (row.primary.command && row.primary.command->kind == AgentRowCommandKind::login) {
            EXPECT_FALSE(row.primary.enabled);
            EXPECT_EQ(row.primary.help, "没有找到 Codex CLI 程序，无法登录；请先安装它。");
        }
        for (const auto& entry : row.menu)
            if (entry.kind == AgentRowMenuEntry::Kind::submenu) {
                EXPECT_FALSE(entry.enabled);
                for (const auto& child : entry.children) EXPECT_FALSE(child.enabled) << child.title;
            }
    }
    EXPECT_TRUE(agentRowPresentation(kCodex, {State::signedOut, {}, {}, {}, {}}, flows()).primary.enabled);
}

TEST(AgentRowPresentationTest, IconsByKindAndAccountLabel) {
    const auto claude = agentRowPresentation(kClaude, {State::ready, {}, {}, "me@example.com", {}}, flows());
    EXPECT_EQ(claude.iconIdentifier, "Claude");
    EXPECT_EQ(claude.iconFallbackSymbol, "sparkles");
    EXPECT_EQ(claude.accountLabel, "me@example.com");
    const auto custom = agentRowPresentation(kCustom, {State::ready, {}, {}, {}, {}}, flows());
    EXPECT_EQ(custom.iconIdentifier, "");
    EXPECT_EQ(custom.iconFallbackSymbol, "terminal.fill");
    EXPECT_FALSE(custom.accountLabel);
}

namespace {

AgentPageInput pageInput(bool withSelectedAgent) {
    AgentPageInput in;
    LocalAgentConfiguration a = kCodex;
    in.settings.agents = {a};
    if (withSelectedAgent) in.settings.selectedAgentID = a.id;
    in.agents = {{a, {State::ready, {}, {}, {}, {}}}};
    in.rows = flows();
    in.rows.selectedAgentID = in.settings.selectedAgentID;
    return in;
}

}  // namespace

TEST(AgentPagePresentationTest, ConsentSwitchAndSummarizeButtonEnableRules) {
    struct Case {
        const char* name;
        bool selected;
        bool cloud;
        bool authorized;
        bool ready;
        bool working;
        bool sharingEnabled;
        bool summarizeEnabled;
    } cases[] = {
        {"selected local agent, all ready", true, false, true, true, false, true, true},
        {"no selected agent", false, false, false, false, false, false, false},
        {"cloud mode", true, true, true, true, false, false, true},
        {"not authorized", true, false, false, true, false, true, false},
        {"connection not ready", true, false, true, false, false, true, false},
        {"an agent job runs", true, false, true, true, true, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AgentPageInput in = pageInput(c.selected);
        in.rows.cloudMode = c.cloud;
        in.modelContentAuthorized = c.authorized;
        in.selectedModelConnectionIsReady = c.ready;
        in.rows.isAgentWorking = c.working;
        const auto page = agentPageContent(in);
        EXPECT_EQ(page.sharingEnabled, c.sharingEnabled);
        EXPECT_EQ(page.summarizeEnabled, c.summarizeEnabled);
        EXPECT_EQ(page.showsCloudNotice, c.cloud);
    }
}

TEST(AgentPagePresentationTest, NoAgentsStillAllowsTheReadyCloud) {
    AgentPageInput in;
    const auto empty = agentPageContent(in);
    EXPECT_TRUE(empty.rows.empty());
    EXPECT_FALSE(empty.sharingEnabled);
    EXPECT_FALSE(empty.summarizeEnabled);
    in.rows.cloudMode = true;
    in.modelContentAuthorized = in.selectedModelConnectionIsReady = true;
    EXPECT_TRUE(agentPageContent(in).summarizeEnabled);
}

TEST(AgentPagePresentationTest, TheLockHintReplacesTheOperationMessage) {
    AgentPageInput in = pageInput(true);
    EXPECT_FALSE(agentPageContent(in).footer);
    in.agentOperationMessage = "连接测试通过";
    EXPECT_EQ(agentPageContent(in).footer, (AgentPageFooter{"连接测试通过", std::nullopt, true}));
    in.rows.agentInteractionLockHint = "正在连接 Codex CLI";
    EXPECT_EQ(agentPageContent(in).footer, (AgentPageFooter{"正在连接 Codex CLI", "hourglass", false}));
}

TEST(AgentPagePresentationTest, SwitchesMirrorTheModel) {
    AgentPageInput in = pageInput(true);
    in.settings.allowObservedContent = true;
    in.runtimeEnabled = true;
    in.runtimeDetail = "正在理解你的工作";
    const auto page = agentPageContent(in);
    EXPECT_TRUE(page.sharingOn);
    EXPECT_TRUE(page.runtimeOn);
    EXPECT_EQ(page.runtimeDetail, "正在理解你的工作");
    ASSERT_EQ(page.rows.size(), 1u);
}

TEST(AgentPagePresentationTest, SignOutConfirmationNamesTheAgent) {
    AgentBindingSettings settings;
    settings.agents = {kCodex, makeAgent(LocalAgentKind::ostraMCP, "ostra", "Ostra")};
    const auto codex = signOutConfirmation(settings, "codex-cli");
    EXPECT_EQ(codex.title, "退出 Codex CLI 的登录？");
    EXPECT_EQ(codex.message, "这会清除 Codex CLI 保存在本机的登录凭据，再次使用前需要重新登录。");
    EXPECT_NE(signOutConfirmation(settings, "ostra").message.find("corvcli"), std::string::npos);
    const auto gone = signOutConfirmation(settings, "gone");
    EXPECT_EQ(gone.title, "退出 Agent 的登录？");
    EXPECT_EQ(gone.message, "这会清除服务方保存在本机的登录凭据。");
}
