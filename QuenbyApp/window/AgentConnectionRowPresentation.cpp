#include "QuenbyApp/window/AgentConnectionRowPresentation.h"

#include "QuenbyApp/agents/AgentLoginFlows.h"
#include "QuenbyCore/agents/LocalAgentAuthentication.h"

namespace quenby::app {

namespace {

using State = AgentConnectionState;

struct KindIcon {
    const char* identifier;
    const char* fallbackSymbol;
};

KindIcon kindIcon(LocalAgentKind kind) {
    switch (kind) {
        case LocalAgentKind::codexCLI: return {"com.openai.codex", "chevron.left.forwardslash.chevron.right"};
        case LocalAgentKind::claudeCode: return {"Claude", "sparkles"};
        case LocalAgentKind::pellenCLI: return {"Pellen CN", "paperplane.fill"};
        case LocalAgentKind::ostraMCP: return {"Ostra", "brain.head.profile"};
        case LocalAgentKind::customCLI: return {"", "terminal.fill"};
    }
    return {"", "terminal.fill"};
}

AgentRowCommand command(AgentRowCommandKind kind, const std::string& id) { return AgentRowCommand{kind, id, {}, {}}; }

AgentRowPrimaryAction primaryAction(const LocalAgentConfiguration& agent, State state,
                                    const AgentAuthenticationContract& contract,
                                    const std::optional<AgentInstallationContract>& installation,
                                    const AgentRowContext& context, bool installing, bool recovering) {
    AgentRowPrimaryAction action;
    const bool working = context.isAgentWorking;
    switch (state) {
        case State::checking:
        case State::ready: return action;
        case State::notInstalled:
            if (!installation || !context.installationFlowAvailable) return action;
            action.kind = AgentRowPrimaryKind::prominentButton;
            action.title = installation->actionTitle;
            action.enabled = !working && !installing;
            action.help = context.agentInteractionLockHint ? *context.agentInteractionLockHint
                                                           : "安装并登录 " + agent.displayName;
            action.command = command(AgentRowCommandKind::install, agent.id);
            return action;
        case State::signedOut:
        case State::expired:
            if (contract.loginOptions.empty() || !context.loginFlowAvailable) return action;
            action.kind = AgentRowPrimaryKind::prominentButton;
            action.title = "登录";
            // A sign-in runs the program itself: nothing to run while it is missing.
            action.enabled = !working && agentProgramPresent(agent);
            if (!agentProgramPresent(agent)) action.help = agentProgramMissingMessage(agent.displayName);
            action.command = command(AgentRowCommandKind::login, agent.id);
            action.command->loginOption = contract.loginOptions.front();
            return action;
        case State::needsVerification:
            if (recovering) {
                action.kind = AgentRowPrimaryKind::progress;
                return action;
            }
            action.kind = AgentRowPrimaryKind::prominentButton;
            action.title = "完成连接";
            action.enabled = !working;
            action.command = command(AgentRowCommandKind::verify, agent.id);
            return action;
        case State::permissionRequired:
        case State::unreachable:
        case State::failed:
            action.kind = AgentRowPrimaryKind::plainButton;
            action.title = "重试";
            action.enabled = !working;
            action.command = command(AgentRowCommandKind::verify, agent.id);
            return action;
    }
    return action;
}

std::vector<AgentRowMenuEntry> menuEntries(const LocalAgentConfiguration& agent, State state,
                                           const AgentAuthenticationContract& contract,
                                           const std::optional<AgentInstallationContract>& installation,
                                           const AgentRowContext& context) {
    using Entry = AgentRowMenuEntry;
    std::vector<Entry> menu;
    Entry refresh;
    refresh.title = "重新检查连接";
    refresh.symbol = "arrow.clockwise";
    refresh.enabled = !context.isAgentWorking;
    refresh.command = command(AgentRowCommandKind::refresh, agent.id);
    menu.push_back(refresh);
    if (state == State::notInstalled && installation) {
        Entry docs;
        docs.title = "打开官方安装说明";
        docs.symbol = "book.closed";
        docs.command = command(AgentRowCommandKind::openDocumentation, agent.id);
        docs.command->url = installation->documentationURL;
        menu.push_back(docs);
    }
    if (!contract.loginOptions.empty() && state != State::notInstalled && context.loginFlowAvailable) {
        Entry submenu;
        submenu.kind = Entry::Kind::submenu;
        submenu.title = state == State::ready ? "重新登录" : "其他登录方式";
        submenu.enabled = agentProgramPresent(agent);
        for (const auto& option : contract.loginOptions) {
            Entry child;
            child.title = option.title;
            child.enabled = submenu.enabled;
            child.command = command(AgentRowCommandKind::login, agent.id);
            child.command->loginOption = option;
            submenu.children.push_back(child);
        }
        menu.push_back(submenu);
    }
    if (contract.logoutArguments && state != State::signedOut && state != State::notInstalled &&
        context.logoutFlowAvailable) {
        Entry divider;
        divider.kind = Entry::Kind::divider;
        menu.push_back(divider);
        Entry logout;
        logout.title = "退出登录";
        logout.destructive = true;
        logout.enabled = !context.isAgentWorking;
        logout.command = command(AgentRowCommandKind::requestLogout, agent.id);
        menu.push_back(logout);
    }
    return menu;
}

}  // namespace

std::string agentConnectionDetail(AgentConnectionState state, bool installing) {
    if (installing) return "请在终端完成官方安装与登录，完成后会自动检查";
    switch (state) {
        case State::checking: return "正在检查安装和登录状态";
        case State::notInstalled: return "未找到可用的本地 CLI";
        case State::signedOut: return "登录后即可连接";
        case State::needsVerification: return "登录已就绪，再完成一次无工作数据的连接测试";
        case State::ready: return "连接正常，可以用于理解工作记忆";
        case State::expired: return "登录已过期，需要重新登录";
        case State::permissionRequired: return "当前账号缺少调用权限";
        case State::unreachable: return "暂时无法连接服务，请检查网络";
        case State::failed: return "连接测试失败，可重试或重新登录";
    }
    return {};
}

std::optional<AgentRowBadge> agentConnectionBadge(AgentConnectionState state) {
    switch (state) {
        case State::checking: return std::nullopt;
        case State::notInstalled: return AgentRowBadge{"未安装", "shippingbox", KitTint::secondary};
        case State::signedOut: return AgentRowBadge{"未登录", "person.crop.circle.badge.xmark", KitTint::secondary};
        case State::needsVerification: return AgentRowBadge{"待连接", "arrow.right.circle", KitTint::orange};
        case State::ready: return AgentRowBadge{"已连接", "checkmark.circle.fill", KitTint::green};
        case State::expired: return AgentRowBadge{"已过期", "clock", KitTint::red};
        case State::permissionRequired: return AgentRowBadge{"无权限", "lock.fill", KitTint::red};
        case State::unreachable: return AgentRowBadge{"离线", "wifi.exclamationmark", KitTint::red};
        case State::failed: return AgentRowBadge{"失败", "exclamationmark.triangle.fill", KitTint::red};
    }
    return std::nullopt;
}

bool loginNeedsDeviceCodeDialog(const AgentLoginOption& option) {
    return option.id.find("device") != std::string::npos;
}

AgentRowPresentation agentRowPresentation(const LocalAgentConfiguration& agent, const AgentConnectionStatus& status,
                                          const AgentRowContext& context) {
    const State state = status.state;
    const bool installing = context.installingAgentIDs.count(agent.id) > 0;
    const bool recovering = context.agentLoginRecoveryIDs.count(agent.id) > 0;
    const bool busy = installing || (context.activeAgentOperationID && (*context.activeAgentOperationID == agent.id ||
                                                                       *context.activeAgentOperationID == "all"));
    const AgentAuthenticationContract contract = LocalAgentAuthentication::contract(agent.kind);
    const std::optional<AgentInstallationContract> installation = LocalAgentInstallation::contract(agent.kind);

    AgentRowPresentation row;
    row.agentID = agent.id;
    row.displayName = agent.displayName;
    row.selected = !context.cloudMode && context.selectedAgentID == agent.id;
    row.selectionSymbol = row.selected ? "checkmark.circle.fill" : "circle";
    row.selectionTint = row.selected ? KitTint::accent : KitTint::secondary;
    row.selectionEnabled = !context.isAgentWorking && state == State::ready;
    row.selectionHelp = row.selected ? "当前记忆 Agent"
                        : state == State::ready ? "设为记忆 Agent"
                                                : "完成连接验证后才可设为当前 Agent";
    const KindIcon icon = kindIcon(agent.kind);
    row.iconIdentifier = icon.identifier;
    row.iconFallbackSymbol = icon.fallbackSymbol;
    row.showsCurrentTag = row.selected;
    row.detail = agentConnectionDetail(state, installing);
    row.accountLabel = status.accountLabel;
    row.showsProgress = busy || state == State::checking;
    if (!row.showsProgress) row.badge = agentConnectionBadge(state);
    row.primary = primaryAction(agent, state, contract, installation, context, installing, recovering);
    row.menu = menuEntries(agent, state, contract, installation, context);
    return row;
}

}  // namespace quenby::app
