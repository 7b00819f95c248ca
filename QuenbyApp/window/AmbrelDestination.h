#pragma once

// The destinations of the main window, in sidebar order, with their labels and
// symbols. The sidebar shows only those whose pages this build has.

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace quenby::app {

enum class AmbrelDestination { home, memory, connectors, recommendations, agent, account, capture, general };

struct AmbrelDestinationInfo {
    AmbrelDestination destination;
    std::string rawValue;
    std::string label;
    std::string symbol;  // a system symbol name

    friend bool operator==(const AmbrelDestinationInfo&, const AmbrelDestinationInfo&) = default;
};

// All eight, in sidebar order. Thread-safe.
const std::vector<AmbrelDestinationInfo>& allDestinations();
const AmbrelDestinationInfo& destinationInfo(AmbrelDestination destination);
// Exact, case-sensitive match of a raw value; none for any other text.
std::optional<AmbrelDestination> destinationFromRawValue(std::string_view rawValue);
// The destinations of `built`, in sidebar order.
std::vector<AmbrelDestinationInfo> sidebarDestinations(const std::set<AmbrelDestination>& built);
// What the window shows first: home when it is built, else the first built one.
std::optional<AmbrelDestination> initialDestination(const std::set<AmbrelDestination>& built);

}  // namespace quenby::app
