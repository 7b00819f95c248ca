#include "QuenbyApp/period/MemoryFileAccess.h"

#include <string_view>
#include <system_error>

namespace quenby::app {

namespace {

namespace fs = std::filesystem;

// `path` lies below `folder` (both resolved): the folder's components
// followed by at least one more.
bool isInside(const fs::path& path, const fs::path& folder) {
    auto p = path.begin();
    for (auto f = folder.begin(); f != folder.end(); ++f, ++p) {
        if (f->empty()) continue;  // a trailing separator
        if (p == path.end() || *p != *f) return false;
    }
    return p != path.end();
}

}  // namespace

std::optional<fs::path> MemoryFileAccess::openablePath(const std::string& memoryPath, const fs::path& resourcesFolder) {
    if (memoryPath.empty() || resourcesFolder.empty()) return std::nullopt;
    const fs::path given(memoryPath);
    if (!given.is_absolute()) return std::nullopt;
    std::error_code error;
    const fs::path resolved = fs::canonical(given, error);
    if (error) return std::nullopt;
    const fs::path folder = fs::canonical(resourcesFolder, error);
    if (error) return std::nullopt;
    if (!isInside(resolved, folder)) return std::nullopt;
    const std::string name = resolved.filename().string();
    const std::string_view suffix = kNameSuffix;
    if (name.size() < suffix.size() || name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
        return std::nullopt;
    const fs::file_status status = fs::symlink_status(resolved, error);
    if (error || !fs::is_regular_file(status)) return std::nullopt;
    constexpr auto anyExecute = fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec;
    if ((status.permissions() & anyExecute) != fs::perms::none) return std::nullopt;
    return resolved;
}

}  // namespace quenby::app
