#pragma once

// The connector views' source in the application: the connector controller's
// published values and actions, and the receiver of its content as the
// agent controller's settings and the cloud account say. Links open through
// the desktop opener as one of the model's jobs, off the main thread.

#include <cstdint>
#include <map>
#include <utility>

#include "QuenbyApp/connectors/ConnectorViewSource.h"

namespace quenby {
class DesktopOpener;
}

namespace quenby::app {

class AgentController;
class AppModel;
class CloudAccountAccess;

// Main-thread object; the model and the controllers outlive it.
class AppConnectorViewSource final : public ConnectorViewSource {
public:
    // `cloud` may be null (local mode); `opener` may be null: links then do nothing.
    AppConnectorViewSource(AppModel& model, const AgentController& agents, const CloudAccountAccess* cloud,
                           ConnectorController& controller, DesktopOpener* opener);
    ~AppConnectorViewSource() override;
    AppConnectorViewSource(const AppConnectorViewSource&) = delete;
    AppConnectorViewSource& operator=(const AppConnectorViewSource&) = delete;

    ConnectorPublished published() const override;
    ConnectorReceiver receiver() const override;
    uint64_t addChangeObserver(std::function<void()> observer) override;
    void removeChangeObserver(uint64_t token) override;
    void openLink(const std::string& url) override;

    void reload() override;
    void refresh(bool automatic) override;
    bool connect(const std::string& appID, const std::string& secret, bool readCalendars, bool readTasks) override;
    void saveSelection(const ConnectorSelection& selection, const std::optional<std::string>& agentID) override;
    void cancel() override;
    void disconnect() override;

private:
    AppModel& model_;
    const AgentController& agents_;
    const CloudAccountAccess* cloud_;
    ConnectorController& controller_;
    DesktopOpener* opener_;
    uint64_t next_ = 1;
    // Each observer's tokens at the model and at the controller.
    std::map<uint64_t, std::pair<uint64_t, uint64_t>> observers_;
};

}  // namespace quenby::app
