#pragma once

// What the system knows of one agent's connection: installed, signed in,
// verified by a live test, and the sign-in and sign-out commands of each kind.
// Held in memory only.

#include <optional>
#include <string>
#include <vector>

#include "QuenbyCore/foundation/Json.h"
#include "QuenbyCore/foundation/Timestamp.h"

namespace quenby {

enum class AgentConnectionState {
    checking,
    notInstalled,
    signedOut,
    needsVerification,
    ready,
    expired,
    permissionRequired,
    unreachable,
    failed,
};

QUENBY_JSON_ENUM(AgentConnectionState, {{AgentConnectionState::checking, "checking"},
                                        {AgentConnectionState::notInstalled, "notInstalled"},
                                        {AgentConnectionState::signedOut, "signedOut"},
                                        {AgentConnectionState::needsVerification, "needsVerification"},
                                        {AgentConnectionState::ready, "ready"},
                                        {AgentConnectionState::expired, "expired"},
                                        {AgentConnectionState::permissionRequired, "permissionRequired"},
                                        {AgentConnectionState::unreachable, "unreachable"},
                                        {AgentConnectionState::failed, "failed"}})

inline bool isReady(AgentConnectionState state) { return state == AgentConnectionState::ready; }

// Plain value.
struct AgentConnectionStatus {
    AgentConnectionState state = AgentConnectionState::checking;
    std::string detail;
    Timestamp checkedAt;
    std::optional<std::string> accountLabel;
    std::optional<Timestamp> expiresAt;

    // "checking" with "Checking installation and authentication…".
    static AgentConnectionStatus checking(Timestamp at);

    bool isReady() const { return state == AgentConnectionState::ready; }

    friend bool operator==(const AgentConnectionStatus&, const AgentConnectionStatus&) = default;
};

struct AgentLoginOption {
    std::string id;
    std::string title;
    std::vector<std::string> arguments;

    friend bool operator==(const AgentLoginOption&, const AgentLoginOption&) = default;
};

struct AgentAuthenticationContract {
    std::vector<std::string> statusArguments;
    std::vector<AgentLoginOption> loginOptions;
    std::optional<std::vector<std::string>> logoutArguments;  // absent: no sign-out command
    std::optional<std::string> logoutWarning;

    friend bool operator==(const AgentAuthenticationContract&, const AgentAuthenticationContract&) = default;
};

}  // namespace quenby
