#include "QuenbyApp/connectors/TidewellConnectorDetailModel.h"

#include "QuenbyCore/connectors/TidewellConnectorClient.h"
#include "QuenbyCore/foundation/UnicodeText.h"

namespace quenby::app {

namespace T = TidewellDetailText;

namespace {

std::optional<std::string> accountID(const ConnectorPublished& p) {
    return p.state.account ? std::optional<std::string>(p.state.account->id) : std::nullopt;
}

}  // namespace

std::string tidewellConsoleURL() {
    return "https://" + TidewellClientConfiguration::production().openPlatformHost + "/app";
}

std::vector<std::string> tidewellRequiredScopes(bool calendars, bool tasks) {
    std::vector<std::string> out;
    if (calendars) {
        const auto& scopes = TidewellConnectorClient::calendarScopes();
        out.insert(out.end(), scopes.begin(), scopes.end());
    }
    if (tasks) out.emplace_back(TidewellConnectorClient::taskScope);
    out.emplace_back(T::kOfflineScope);
    return out;
}

std::string tidewellRequirementsText(const std::vector<std::string>& scopes) {
    std::string text(TidewellConnectorClient::redirectURI);
    for (const std::string& s : scopes) text += "\n" + s;
    return text;
}

void TidewellConnectorDetailModel::resetDraft(const ConnectorPublished& p, const ConnectorReceiver& r) {
    draft_.selection = p.state.selection;
    draft_.allowAgent = r.contentDestination.has_value() && r.contentDestination == p.state.authorizedAgentID;
    draft_.appID = p.state.account ? p.state.account->appID : std::string();
}

void TidewellConnectorDetailModel::appear(const ConnectorPublished& p, const ConnectorReceiver& r) {
    accountID_ = accountID(p);
    destination_ = r.contentDestination;
    resetDraft(p, r);
}

bool TidewellConnectorDetailModel::observe(const ConnectorPublished& p, const ConnectorReceiver& r) {
    bool clearSecret = false;
    if (accountID(p) != accountID_) {
        accountID_ = accountID(p);
        draft_.configuring = false;
        resetDraft(p, r);
        clearSecret = true;
    }
    if (r.contentDestination != destination_) {
        destination_ = r.contentDestination;
        draft_.allowAgent = false;
    }
    return clearSecret;
}

void TidewellConnectorDetailModel::reauthorize(const ConnectorPublished& p) {
    draft_.configuring = true;
    draft_.appID = p.state.account ? p.state.account->appID : std::string();
}

TidewellDetailContent TidewellConnectorDetailModel::content(const ConnectorPublished& p, const ConnectorReceiver& r,
                                                            bool secretEmpty, const LocalTimeText& time) const {
    TidewellDetailContent c;
    c.statusTitle = p.statusTitle;
    c.statusMessage = p.errorMessage ? p.errorMessage : p.state.failureMessage;
    const bool connected = p.state.account.has_value();
    const bool running = p.operation.has_value();
    c.showsSetup = !connected || draft_.configuring;
    if (c.showsSetup) {
        TidewellSetupContent& s = c.setup;
        s.fieldsEnabled = !running;
        s.requiredScopes = tidewellRequiredScopes(draft_.authorizeCalendars, draft_.authorizeTasks);
        s.redirectURI = std::string(TidewellConnectorClient::redirectURI);
        s.requirementsText = tidewellRequirementsText(s.requiredScopes);
        s.showsProgress = running;
        s.operationText = p.operation.value_or("");
        s.showsBackToManagement = !running && connected;
        // The App ID is trimmed here only to judge it; the secret is not.
        s.authorizeEnabled = !text::trimmed(draft_.appID).empty() && !secretEmpty &&
                             (draft_.authorizeCalendars || draft_.authorizeTasks);
        s.showsRetryCleanup = !connected && p.errorMessage &&
                              p.errorMessage->find(T::kCleanupFailedPhrase) != std::string::npos;
        return c;
    }
    TidewellManagementContent& m = c.management;
    m.accountName = p.state.account->name.empty() ? std::string(T::kDefaultAccountName) : p.state.account->name;
    m.reauthorizeEnabled = !running;
    const ScopeInput input{p.state, running, draft_.selection, draft_.allowAgent, r.contentDestination, r.agentName};
    m.editor = scopeEditorContent(input);
    m.preview = previewContent(input, time);
    return c;
}

}  // namespace quenby::app
