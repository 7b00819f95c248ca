#pragma once

// What the connectors page and the suite's sheet read and call: the connector
// controller's published values, who would receive the connector's content
// (from the application model), and the controller's actions. The views see
// only this, so they are drawn and driven against a fake in tests.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "QuenbyApp/connectors/ConnectorController.h"
#include "QuenbyCore/connectors/ConnectorState.h"

namespace quenby::app {

// The controller's published fields at one moment, with its status line.
struct ConnectorPublished : ConnectorControllerState {
    std::string statusTitle;
};

// Who would get observed content now, and the name the sheet gives it.
struct ConnectorReceiver {
    // The selected model destination while content sharing is authorised; none otherwise.
    std::optional<std::string> contentDestination;
    std::string agentName;

    friend bool operator==(const ConnectorReceiver&, const ConnectorReceiver&) = default;
};

// Main-thread object; every call returns at once. The actions are the
// controller's; `refresh(false)` is the user's manual sync.
class ConnectorViewSource : public ConnectorActions {
public:
    virtual ConnectorPublished published() const = 0;
    virtual ConnectorReceiver receiver() const = 0;
    // `observer` runs on the main thread after any published value or the receiver changed.
    virtual uint64_t addChangeObserver(std::function<void()> observer) = 0;
    virtual void removeChangeObserver(uint64_t token) = 0;
    // Opens an https address in the browser; the desktop opener runs off the main thread.
    virtual void openLink(const std::string& url) = 0;
};

}  // namespace quenby::app
