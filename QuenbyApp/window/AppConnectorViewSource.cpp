#include "QuenbyApp/window/AppConnectorViewSource.h"

#include "QuenbyApp/connectors/TidewellSyncScopeModel.h"
#include "QuenbyApp/shell/AppModel.h"
#include "QuenbyApp/window/OpenWebLink.h"
#include "QuenbyCore/platform/DesktopOpener.h"

namespace quenby::app {

AppConnectorViewSource::AppConnectorViewSource(AppModel& model, const AgentController& agents,
                                               const CloudAccountAccess* cloud, ConnectorController& controller,
                                               DesktopOpener* opener)
    : model_(model), agents_(agents), cloud_(cloud), controller_(controller), opener_(opener) {}

AppConnectorViewSource::~AppConnectorViewSource() {
    for (const auto& [token, pair] : observers_) {
        model_.removeChangeObserver(pair.first);
        controller_.removeChangeObserver(pair.second);
    }
}

ConnectorPublished AppConnectorViewSource::published() const {
    ConnectorPublished p;
    static_cast<ConnectorControllerState&>(p) = controller_.published();
    p.statusTitle = controller_.statusTitle();
    return p;
}

ConnectorReceiver AppConnectorViewSource::receiver() const {
    ConnectorReceiver r;
    if (agents_.modelContentAuthorized()) r.contentDestination = agents_.selectedModelDestinationID();
    std::optional<CloudAccountSnapshot> cloud;
    if (cloud_) cloud = cloud_->snapshot();
    r.agentName = connectorAgentName(cloud, agents_.agentSettings());
    return r;
}

uint64_t AppConnectorViewSource::addChangeObserver(std::function<void()> observer) {
    const uint64_t token = next_++;
    observers_[token] = {model_.addChangeObserver(observer), controller_.addChangeObserver(observer)};
    return token;
}

void AppConnectorViewSource::removeChangeObserver(uint64_t token) {
    const auto it = observers_.find(token);
    if (it == observers_.end()) return;
    model_.removeChangeObserver(it->second.first);
    controller_.removeChangeObserver(it->second.second);
    observers_.erase(it);
}

void AppConnectorViewSource::openLink(const std::string& url) { openWebLink(model_, opener_, "connectors", url); }

void AppConnectorViewSource::reload() { controller_.reload(); }
void AppConnectorViewSource::refresh(bool automatic) { controller_.refresh(automatic); }
bool AppConnectorViewSource::connect(const std::string& appID, const std::string& secret, bool readCalendars,
                                     bool readTasks) {
    return controller_.connect(appID, secret, readCalendars, readTasks);
}
void AppConnectorViewSource::saveSelection(const ConnectorSelection& selection,
                                           const std::optional<std::string>& agentID) {
    controller_.saveSelection(selection, agentID);
}
void AppConnectorViewSource::cancel() { controller_.cancel(); }
void AppConnectorViewSource::disconnect() { controller_.disconnect(); }

}  // namespace quenby::app
