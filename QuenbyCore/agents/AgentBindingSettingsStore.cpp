#include "QuenbyCore/agents/AgentBindingSettingsStore.h"

#include <mutex>

#include "QuenbyCore/foundation/Clock.h"
#include "QuenbyCore/foundation/FileIO.h"

namespace quenby {

AgentBindingSettingsStore::AgentBindingSettingsStore(std::optional<std::filesystem::path> baseDirectory)
    : fileURL_((baseDirectory ? *baseDirectory : paths::dataRoot()) / kFileName) {}

Json AgentBindingSettingsStore::removingUnsupportedAgents(Json root) {
    if (!root.is_object() || root.empty()) return root;
    auto agents = root.find("agents");
    if (agents == root.end() || !agents->is_array()) return root;
    for (const auto& agent : *agents)
        if (!agent.is_object()) return root;

    Json kept = Json::array();
    for (const auto& agent : *agents) {
        auto kind = agent.find("kind");
        if (kind != agent.end() && kind->is_string() && LocalAgentKindFromRaw(kind->get_ref<const std::string&>()))
            kept.push_back(agent);
    }
    if (kept.size() == agents->size()) return root;

    auto selected = root.find("selectedAgentID");
    if (selected != root.end() && selected->is_string()) {
        bool named = false;
        for (const auto& agent : kept) {
            auto id = agent.find("id");
            if (id != agent.end() && *id == *selected) named = true;
        }
        if (!named) *selected = nullptr;
    }
    root["agents"] = std::move(kept);
    return root;
}

AgentBindingSettings AgentBindingSettingsStore::loadLocked() const {
    auto bytes = readStoreFile(fileURL_, SystemClock::shared().now(), kMaxFileBytes);
    if (!bytes) return AgentBindingSettings{};
    Json root = removingUnsupportedAgents(parseJSON(*bytes));
    auto settings = json::decodeValue<AgentBindingSettings>(root, "agent-bindings");
    for (auto& agent : settings.agents) agent = agent.upgradingTimeout();
    return settings;
}

AgentBindingSettings AgentBindingSettingsStore::load() const {
    std::lock_guard lock(processLockForPath(fileURL_));
    return loadLocked();
}

void AgentBindingSettingsStore::save(const AgentBindingSettings& settings) {
    std::string bytes = encodeJSON(settings, {.pretty = true});
    std::lock_guard lock(processLockForPath(fileURL_));
    createPrivateDirectories(fileURL_.parent_path());
    // A damaged file is kept aside for the user rather than silently replaced.
    std::optional<std::string> damage;
    try {
        (void)loadLocked();
    } catch (const DecodingError& e) {
        damage = storeFileDamage(e);
    }
    if (damage) setStoreFileAside(fileURL_, SystemClock::shared().now(), *damage);
    writeFileAtomically(fileURL_, bytes, 0600);
}

AgentBindingSettings AgentBindingSettingsStore::update(const std::function<void(AgentBindingSettings&)>& change) {
    std::lock_guard lock(processLockForPath(fileURL_));
    AgentBindingSettings settings = loadLocked();
    change(settings);
    save(settings);
    return settings;
}

}  // namespace quenby
