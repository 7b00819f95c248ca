#pragma once

// Keeps the agent settings in "agent-bindings.json" under the data root. The
// file is the only state: every load reads it anew, every save replaces it.
// The application and the panel each build a store over the same file; both
// take the process-wide lock of that file, and read-modify-write goes through
// update() so that neither side loses the other's change.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>

#include "QuenbyCore/agents/AgentBindingSettings.h"
#include "QuenbyCore/foundation/Json.h"

namespace quenby {

// Thread-safe (actor).
class AgentBindingSettingsStore {
public:
    static constexpr const char* kFileName = "agent-bindings.json";
    // Far above any real file, which holds a handful of agents.
    static constexpr uint64_t kMaxFileBytes = 1 << 20;

    // `baseDirectory` absent: paths::dataRoot(). Nothing is read or created here.
    explicit AgentBindingSettingsStore(std::optional<std::filesystem::path> baseDirectory = std::nullopt);

    AgentBindingSettingsStore(const AgentBindingSettingsStore&) = delete;
    AgentBindingSettingsStore& operator=(const AgentBindingSettingsStore&) = delete;

    const std::filesystem::path& fileURL() const { return fileURL_; }

    // The saved settings; the initial settings when there is no file. Agents of
    // unknown or missing kind are dropped (and a selection naming one of them
    // cleared); the old 90 s / 120 s time-outs of named kinds load as 360 s.
    // Throws std::system_error when the file cannot be read and DecodingError
    // when it does not decode; the file is left as it is. What is never a
    // settings file (a link, a folder, a file over kMaxFileBytes) is moved
    // aside ("<name>.damaged-<time>", logged) and reads as no file.
    AgentBindingSettings load() const;

    // Creates the folder (0700, with parents) and replaces the file atomically
    // (pretty form, mode 0600). A file in place that does not decode is first
    // moved aside ("<name>.damaged-<time>", logged) rather than overwritten. Throws
    // std::system_error or EncodingError; on failure the previous file stays.
    void save(const AgentBindingSettings& settings);

    // Loads, applies `change` and saves, all under the file's process-wide
    // lock; returns what was saved. Throws what load() and save() throw (and
    // whatever `change` throws, in which case nothing is written). `change`
    // must not call back into a store of the same file from another thread.
    AgentBindingSettings update(const std::function<void(AgentBindingSettings&)>& change);

    // The JSON with agents of unknown or missing kind removed and a
    // selectedAgentID naming none of the kept agents set to null. Input that is
    // not an object with an "agents" list of objects is returned unchanged.
    static Json removingUnsupportedAgents(Json root);

private:
    AgentBindingSettings loadLocked() const;

    const std::filesystem::path fileURL_;
};

}  // namespace quenby
