#pragma once

// One agent row of the agent page as plain data: the selection control, the
// icon, the texts, the badge or progress indicator, the one prominent next
// step and the more-actions menu, with every enable rule and tooltip. The row
// view draws this and forwards the chosen command; it decides nothing.

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "QuenbyApp/window/AmbrelTheme.h"
#include "QuenbyCore/agents/AgentConnectionStatus.h"
#include "QuenbyCore/agents/LocalAgentConfiguration.h"
#include "QuenbyCore/agents/LocalAgentInstallation.h"

namespace quenby::app {

// The model's values every row reads. The sign-in, sign-out and installation
// flows are not in every build: their controls are left out while the flag
// says the flow is missing.
struct AgentRowContext {
    bool cloudMode = false;
    std::optional<std::string> selectedAgentID;
    std::optional<std::string> activeAgentOperationID;
    std::set<std::string> installingAgentIDs;
    std::set<std::string> agentLoginRecoveryIDs;
    bool isAgentWorking = false;
    std::optional<std::string> agentInteractionLockHint;
    bool loginFlowAvailable = false;
    bool logoutFlowAvailable = false;
    bool installationFlowAvailable = false;
};

// What a control of the row asks the page to do.
enum class AgentRowCommandKind {
    select,             // setSelectedAgentID
    install,            // startAgentInstallation
    login,              // beginLogin with `loginOption`
    verify,             // verifyAgent without automatic recovery
    refresh,            // refreshAgentConnection
    openDocumentation,  // open `url`
    requestLogout,      // ask for the sign-out confirmation
};

struct AgentRowCommand {
    AgentRowCommandKind kind = AgentRowCommandKind::refresh;
    std::string agentID;
    std::optional<AgentLoginOption> loginOption;
    std::string url;

    friend bool operator==(const AgentRowCommand&, const AgentRowCommand&) = default;
};

struct AgentRowBadge {
    std::string text;
    std::string symbol;
    KitTint tint = KitTint::secondary;

    friend bool operator==(const AgentRowBadge&, const AgentRowBadge&) = default;
};

enum class AgentRowPrimaryKind { none, progress, prominentButton, plainButton };

struct AgentRowPrimaryAction {
    AgentRowPrimaryKind kind = AgentRowPrimaryKind::none;
    std::string title;
    bool enabled = false;
    std::optional<std::string> help;
    std::optional<AgentRowCommand> command;

    friend bool operator==(const AgentRowPrimaryAction&, const AgentRowPrimaryAction&) = default;
};

struct AgentRowMenuEntry {
    enum class Kind { action, submenu, divider };
    Kind kind = Kind::action;
    std::string title;
    std::string symbol;
    bool enabled = true;
    bool destructive = false;
    std::optional<AgentRowCommand> command;  // for an action
    std::vector<AgentRowMenuEntry> children;  // for a submenu

    friend bool operator==(const AgentRowMenuEntry&, const AgentRowMenuEntry&) = default;
};

struct AgentRowPresentation {
    std::string agentID;
    std::string displayName;
    bool selected = false;
    std::string selectionSymbol;  // "checkmark.circle.fill" or "circle"
    KitTint selectionTint = KitTint::secondary;
    bool selectionEnabled = false;
    std::string selectionHelp;
    // What the application icon resolves, and the symbol without one.
    std::string iconIdentifier;
    std::string iconFallbackSymbol;
    bool showsCurrentTag = false;  // "当前使用"
    std::string detail;
    std::optional<std::string> accountLabel;
    bool showsProgress = false;          // in place of the badge
    std::optional<AgentRowBadge> badge;  // when no progress shows
    AgentRowPrimaryAction primary;
    std::vector<AgentRowMenuEntry> menu;
    std::string menuHelp = "更多连接操作";

    friend bool operator==(const AgentRowPresentation&, const AgentRowPresentation&) = default;
};

// The row of one agent in one state. Pure; thread-safe.
AgentRowPresentation agentRowPresentation(const LocalAgentConfiguration& agent, const AgentConnectionStatus& status,
                                          const AgentRowContext& context);

// The detail line: the installation text while installing, else the fixed
// text of the state.
std::string agentConnectionDetail(AgentConnectionState state, bool installing);

// The badge of a state; none for checking (a progress indicator shows instead).
std::optional<AgentRowBadge> agentConnectionBadge(AgentConnectionState state);

// A sign-in option whose identifier contains "device" goes through the
// device-code dialog first; any other opens the terminal at once.
bool loginNeedsDeviceCodeDialog(const AgentLoginOption& option);

}  // namespace quenby::app
