#include "QuenbyApp/window/AgentSettingsPresentation.h"

#include "QuenbyCore/agents/LocalAgentAuthentication.h"

namespace quenby::app {

AgentPageContent agentPageContent(const AgentPageInput& in) {
    AgentPageContent page;
    const bool cloud = in.rows.cloudMode;
    page.showsCloudNotice = cloud;
    for (const auto& [agent, status] : in.agents) page.rows.push_back(agentRowPresentation(agent, status, in.rows));
    if (in.rows.agentInteractionLockHint)
        page.footer = AgentPageFooter{*in.rows.agentInteractionLockHint, std::string("hourglass"), false};
    else if (in.agentOperationMessage)
        page.footer = AgentPageFooter{*in.agentOperationMessage, std::nullopt, true};
    page.sharingOn = in.settings.allowObservedContent;
    page.sharingEnabled = in.settings.selectedAgent().has_value() && !cloud;
    page.runtimeOn = in.runtimeEnabled;
    page.runtimeDetail = in.runtimeDetail;
    page.summarizeEnabled =
        in.modelContentAuthorized && in.selectedModelConnectionIsReady && !in.rows.isAgentWorking;
    return page;
}

SignOutConfirmation signOutConfirmation(const AgentBindingSettings& settings, const std::string& pendingAgentID) {
    const LocalAgentConfiguration* agent = nullptr;
    for (const auto& candidate : settings.agents)
        if (candidate.id == pendingAgentID) {
            agent = &candidate;
            break;
        }
    SignOutConfirmation out;
    out.title = "退出 " + (agent ? agent->displayName : std::string("Agent")) + " 的登录？";
    if (!agent) out.message = "这会清除服务方保存在本机的登录凭据。";
    else if (auto warning = LocalAgentAuthentication::contract(agent->kind).logoutWarning) out.message = *warning;
    else out.message = "这会清除 " + agent->displayName + " 保存在本机的登录凭据，再次使用前需要重新登录。";
    return out;
}

}  // namespace quenby::app
