#include "QuenbyApp/window/AmbrelDestination.h"

namespace quenby::app {

const std::vector<AmbrelDestinationInfo>& allDestinations() {
    static const std::vector<AmbrelDestinationInfo> table = {
        {AmbrelDestination::home, "home", "首页", "house"},
        {AmbrelDestination::memory, "memory", "记忆", "brain.head.profile"},
        {AmbrelDestination::connectors, "connectors", "连接器", "point.3.connected.trianglepath.dotted"},
        {AmbrelDestination::recommendations, "recommendations", "建议", "sparkles"},
        {AmbrelDestination::agent, "agent", "Agent", "cpu"},
        {AmbrelDestination::account, "account", "账号与云服务", "person.crop.circle"},
        {AmbrelDestination::capture, "capture", "采集与隐私", "eye.trianglebadge.exclamationmark"},
        {AmbrelDestination::general, "general", "通用", "gearshape"},
    };
    return table;
}

const AmbrelDestinationInfo& destinationInfo(AmbrelDestination destination) {
    return allDestinations()[static_cast<size_t>(destination)];
}

std::optional<AmbrelDestination> destinationFromRawValue(std::string_view rawValue) {
    for (const auto& info : allDestinations())
        if (info.rawValue == rawValue) return info.destination;
    return std::nullopt;
}

std::vector<AmbrelDestinationInfo> sidebarDestinations(const std::set<AmbrelDestination>& built) {
    std::vector<AmbrelDestinationInfo> out;
    for (const auto& info : allDestinations())
        if (built.count(info.destination)) out.push_back(info);
    return out;
}

std::optional<AmbrelDestination> initialDestination(const std::set<AmbrelDestination>& built) {
    if (built.empty()) return std::nullopt;
    if (built.count(AmbrelDestination::home)) return AmbrelDestination::home;
    return sidebarDestinations(built).front().destination;
}

}  // namespace quenby::app
