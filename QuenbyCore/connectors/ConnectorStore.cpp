#include "QuenbyCore/connectors/ConnectorStore.h"

#include <sys/stat.h>

#include <system_error>

#include "QuenbyCore/foundation/Clock.h"
#include "QuenbyCore/foundation/FileIO.h"
#include "QuenbyCore/foundation/NotificationCenter.h"

namespace quenby {

namespace {
constexpr const char* kOtherSchemaMessage = "连接器数据来自其他版本，未覆盖已有内容。";
}

ConnectorStore::ConnectorStore(std::optional<std::filesystem::path> rootPath)
    : rootPath_(rootPath ? std::move(*rootPath) : defaultRootPath()) {}

std::filesystem::path ConnectorStore::defaultRootPath() { return paths::dataRoot() / "connectors"; }

std::recursive_mutex& ConnectorStore::lock() {
    static std::recursive_mutex mutex;
    return mutex;
}

ConnectorState ConnectorStore::load() const {
    std::lock_guard guard(lock());
    const auto text = readStoreFile(filePath(), SystemClock::shared().now(), kMaxFileBytes);
    if (!text) return ConnectorState();
    const Json document = parseJSON(*text);
    // The version is looked at before the rest, so a later layout reads as
    // another version rather than as damage.
    if (document.is_object()) {
        if (const Json* version = json::member(document, "schemaVersion");
            version && version->is_number() && *version != ConnectorState::kSchemaVersion)
            throw ConnectorError::message(kOtherSchemaMessage);
    }
    auto state = json::decodeValue<ConnectorState>(document, {});
    if (state.schemaVersion != ConnectorState::kSchemaVersion) throw ConnectorError::message(kOtherSchemaMessage);
    return state;
}

void ConnectorStore::save(const ConnectorState& state) const {
    {
        std::lock_guard guard(lock());
        createPrivateDirectories(rootPath_);
        const std::string bytes = encodeConnectorState(state);
        writeFileAtomically(filePath(), bytes, 0600);
        if (::chmod(filePath().c_str(), 0600) != 0)
            throw std::system_error(errno, std::generic_category(), "chmod " + filePath().string());
    }
    NotificationCenter::shared().post(notifications::connectorChanged, rootPath_.string());
}

std::string ConnectorStore::identity(const std::vector<std::string>& parts) {
    return sha256Hex(writeJSON(json::encodeValue(parts), {.escapeSlashes = true}));
}

std::string standardizedFolderPath(const std::filesystem::path& folder) {
    std::string text = folder.lexically_normal().string();
    while (text.size() > 1 && text.ends_with('/')) text.pop_back();
    return text;
}

std::string encodeConnectorState(const ConnectorState& state) {
    return writeJSON(json::encodeValue(state), {.pretty = true});
}

}  // namespace quenby
