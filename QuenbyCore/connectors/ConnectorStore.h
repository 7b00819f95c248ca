#pragma once

// The connector's state file, "tidewell.json" in the connector folder. Every
// read and write happens under one recursive lock for the whole process, which
// the active-work commit and inference also hold while they check that an
// appendix is still current and commit in the same breath. After a successful
// write the store posts notifications::connectorChanged with its folder.

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "QuenbyCore/connectors/ConnectorState.h"

namespace quenby {

class ConnectorStore {
public:
    // Far above any synchronised state: at most about 12,000 records of a few
    // kilobytes each.
    static constexpr uint64_t kMaxFileBytes = 128u << 20;

    // nullopt: the "connectors" folder of the data root. The folder is not created here.
    explicit ConnectorStore(std::optional<std::filesystem::path> rootPath = std::nullopt);

    static std::filesystem::path defaultRootPath();

    const std::filesystem::path& rootPath() const { return rootPath_; }
    std::filesystem::path filePath() const { return rootPath_ / "tidewell.json"; }

    // The stored state, or a fresh one (new revision each time) when there is
    // no file. A link (never followed), a folder or a file over kMaxFileBytes
    // in its place is moved aside (logged) and counts as no file. Throws the
    // read or decoding error unchanged, and ConnectorError for a file of
    // another schema version; never writes.
    ConnectorState load() const;
    // Folder 0700 (tightened when it exists), atomic write, file 0600, then one
    // notification after the lock is released. Throws; a failure posts nothing
    // and leaves the old file in place.
    void save(const ConnectorState& state) const;

    // SHA-256, lower-case hex, of the array's compact JSON with every "/"
    // escaped and non-ASCII raw: the connector's identity function.
    static std::string identity(const std::vector<std::string>& parts);

    // The process's one connector lock (recursive).
    static std::recursive_mutex& lock();
    template <class Body>
    static decltype(auto) withLock(Body&& body) {
        std::lock_guard guard(lock());
        return std::forward<Body>(body)();
    }

private:
    std::filesystem::path rootPath_;
};

// The folder's path after normalisation: dot segments resolved, no trailing "/".
std::string standardizedFolderPath(const std::filesystem::path& folder);

// The state file's text, pretty-printed, sorted, "/" as is.
std::string encodeConnectorState(const ConnectorState& state);

}  // namespace quenby
