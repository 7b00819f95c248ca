#include "QuenbyApp/window/OnboardingPresentation.h"

#include "QuenbyApp/agents/AgentLoginFlows.h"

#include "QuenbyCore/agents/LocalAgentAuthentication.h"
#include "QuenbyCore/foundation/UnicodeText.h"

namespace quenby::app {

namespace {

using State = AgentConnectionState;

bool offersRelogin(State state) {
    return state == State::permissionRequired || state == State::unreachable || state == State::failed;
}

}  // namespace

std::vector<OnboardingPromise> onboardingPromises() {
    return {
        {"本地观察", "数据不上传云端，不截图、不录屏", "eye"},
        {"形成记忆", "由你绑定的本地 Agent 理解", "brain"},
        {"主动陪伴", "继续工作，追踪事项", "sparkles"},
    };
}

OnboardingPermissionContent onboardingPermissionContent(const OnboardingModelState& state) {
    OnboardingPermissionContent c;
    c.installationIssue = state.installationIssue;
    c.relaunching = state.isRelaunching;
    c.installTitle = state.isRelaunching ? "正在安装…" : "安装并重新打开";
    c.granted = state.accessibilityPermissionGranted;
    c.showsRelaunchRow = !state.installationIssue && !c.granted && state.permissionRestartRecommended;
    c.relaunchTitle = state.isRelaunching ? "正在重新打开…" : "重新打开并继续";
    return c;
}

std::string onboardingConnectionText(const AgentConnectionStatus& status, bool installing) {
    // The agent page's texts, apart from the failures, which say what to do next.
    if (installing) return agentConnectionDetail(status.state, true);
    switch (status.state) {
        case State::checking:
        case State::notInstalled:
        case State::signedOut:
        case State::needsVerification:
        case State::ready:
        case State::expired: return agentConnectionDetail(status.state, false);
        case State::permissionRequired: return "当前账号缺少调用权限；可重新登录或更换 Agent";
        case State::unreachable: return "暂时无法连接服务；请检查网络后重试";
        case State::failed: {
            const std::string detail = text::asciiLowercased(status.detail);
            if (detail.find("node: no such file") != std::string::npos)
                return "未找到 corvcli 依赖的 Node.js；Ambrel将自动修复运行环境";
            if (detail.find("exact synthetic verification marker") != std::string::npos)
                return "Agent 已响应，但连接测试返回内容不符合要求";
            if (!status.detail.empty()) return status.detail;
            return "连接测试失败；可重试或重新登录";
        }
    }
    return {};
}

OnboardingAgentRow onboardingAgentRow(const LocalAgentConfiguration& agent, const AgentConnectionStatus& status,
                                      const OnboardingAgentInput& input) {
    // The row's selection, badge and primary action are those of the agent
    // page; the status line and the menu are the step's own.
    AgentRowContext context;
    context.selectedAgentID = input.settings.selectedAgentID;
    context.activeAgentOperationID = input.activeAgentOperationID;
    context.installingAgentIDs = input.installingAgentIDs;
    context.agentLoginRecoveryIDs = input.agentLoginRecoveryIDs;
    context.isAgentWorking = input.isAgentWorking;
    context.agentInteractionLockHint = input.agentInteractionLockHint;
    context.loginFlowAvailable = true;
    context.logoutFlowAvailable = true;
    context.installationFlowAvailable = true;

    OnboardingAgentRow out;
    out.row = agentRowPresentation(agent, status, context);
    const bool installing = input.installingAgentIDs.count(agent.id) > 0;
    out.row.detail = onboardingConnectionText(status, installing);
    out.detailHelp = status.detail;
    out.row.menu.clear();

    const AgentAuthenticationContract contract = LocalAgentAuthentication::contract(agent.kind);
    const std::optional<AgentInstallationContract> installation = LocalAgentInstallation::contract(agent.kind);
    // The menus stay enabled while an agent job runs: the model refuses what it must.
    if (status.state == State::notInstalled && installation) {
        AgentRowMenuEntry refresh;
        refresh.title = "重新检查";
        refresh.symbol = "arrow.clockwise";
        refresh.command = AgentRowCommand{AgentRowCommandKind::refresh, agent.id, {}, {}};
        AgentRowMenuEntry docs;
        docs.title = "打开官方安装说明";
        docs.symbol = "book.closed";
        docs.command = AgentRowCommand{AgentRowCommandKind::openDocumentation, agent.id, {}, installation->documentationURL};
        out.row.menu = {refresh, docs};
        out.row.menuHelp = "重新检查或查看官方安装说明";
        out.menuAccessibleName = installation->actionTitle + "的更多选项";
        return out;
    }
    const auto& options = contract.loginOptions;
    // A sign-in runs the program itself: none is offered while it is not installed.
    const bool canSignIn = status.state != State::notInstalled && agentProgramPresent(agent);
    if (canSignIn && !options.empty() && status.state != State::ready &&
        (options.size() >= 2 || offersRelogin(status.state))) {
        for (const auto& option : options) {
            AgentRowMenuEntry item;
            item.title = (offersRelogin(status.state) ? "重新登录 · " : "") + option.title;
            item.command = AgentRowCommand{AgentRowCommandKind::login, agent.id, option, {}};
            out.row.menu.push_back(item);
        }
        out.row.menuHelp = "其他登录方式";
    }
    return out;
}

OnboardingAgentContent onboardingAgentContent(const OnboardingAgentInput& input) {
    OnboardingAgentContent c;
    if (input.mode == ModelExecutionMode::cloud) {
        c.cloudFace = true;
        return c;
    }
    for (const auto& [agent, status] : input.agents) {
        if (agent.kind == LocalAgentKind::customCLI) continue;
        c.rows.push_back(onboardingAgentRow(agent, status, input));
    }
    c.lockHint = input.agentInteractionLockHint;
    c.sharingOn = input.settings.allowObservedContent;
    c.sharingEnabled = input.selectedModelConnectionIsReady;
    return c;
}

std::vector<OnboardingReadinessRow> onboardingReadinessRows(const OnboardingModelState& state) {
    OnboardingReadinessRow service{"本地 Agent",
                                   state.selectedAgentName ? "已连接 " + *state.selectedAgentName : "尚未选择 Agent",
                                   "checkmark.circle.fill"};
    if (state.cloudReadiness) service = {"Ambrel云服务", *state.cloudReadiness, "checkmark.circle.fill"};
    return {
        {"本地观察", "辅助功能已授权", "checkmark.circle.fill"},
        service,
        {"自动记忆", "将自动整理已记录的工作活动", "brain"},
    };
}

std::optional<std::string> firstReadyAgentToSelect(
    const AgentBindingSettings& settings,
    const std::vector<std::pair<LocalAgentConfiguration, AgentConnectionStatus>>& agents) {
    for (const auto& [agent, status] : agents)
        if (settings.selectedAgentID == agent.id && status.state == State::ready) return std::nullopt;
    for (const auto& [agent, status] : agents)
        if (status.state == State::ready) return agent.id;
    return std::nullopt;
}

void OnboardingActionResults::observe(const OnboardingMessages& now) {
    if (actionStep_) {
        if (now.error && now.error != last_.error)
            result_ = OnboardingActionResult{*now.error, true, *actionStep_};
        else if (now.operation && now.operation != last_.operation)
            result_ = OnboardingActionResult{*now.operation, false, *actionStep_};
    }
    last_ = now;
}

void OnboardingActionResults::actionTaken(int step) {
    // One result at a time: an action on another step takes the last one away.
    if (actionStep_ != step) result_.reset();
    actionStep_ = step;
}

std::optional<OnboardingActionResult> OnboardingActionResults::resultOn(int step) const {
    if (result_ && result_->step == step) return result_;
    return std::nullopt;
}

}  // namespace quenby::app
