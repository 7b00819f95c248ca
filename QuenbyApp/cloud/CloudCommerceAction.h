#pragma once

// Which of the user's commerce actions a message answers, so that the pane
// holding that action's button shows the message beside it.

#include <string>

namespace quenby::app {

enum class CloudCommerceAction { overview, invitation, reauthentication, phoneChange, devices, deletion };

// The membership pane answers the overview and the invitation; the account
// management pane every other action.
constexpr bool answersInMembership(CloudCommerceAction action) {
    return action == CloudCommerceAction::overview || action == CloudCommerceAction::invitation;
}

struct CloudCommerceMessage {
    CloudCommerceAction action = CloudCommerceAction::overview;
    std::string text;

    friend bool operator==(const CloudCommerceMessage&, const CloudCommerceMessage&) = default;
};

}  // namespace quenby::app
