#include "QuenbyCore/agents/AgentSearchLocations.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

#include "QuenbyCore/foundation/FileIO.h"

namespace quenby {

namespace {

std::filesystem::path underRoot(const std::filesystem::path& root, const std::filesystem::path& absolute) {
    return root / absolute.relative_path();
}

}  // namespace

std::filesystem::path currentHomeDirectory() {
    if (const char* home = std::getenv("HOME"); home && home[0] == '/') return home;
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
    passwd entry{};
    passwd* result = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &result) == 0 && result && result->pw_dir &&
        result->pw_dir[0] == '/')
        return result->pw_dir;
    return "/";
}

AgentSearchLocations AgentSearchLocations::current() {
    return AgentSearchLocations{currentHomeDirectory(), paths::dataRoot(), "/"};
}

std::filesystem::path AgentSearchLocations::userInstallPrefix() const { return home / ".local"; }

std::vector<std::string> AgentSearchLocations::standardFolders() const {
    auto sys = [&](const char* p) { return underRoot(systemRoot, p).string(); };
    return {
        (userInstallPrefix() / "bin").string(),
        (home / "bin").string(),
        (home / ".npm-global/bin").string(),
        sys("/usr/local/bin"),
        sys("/home/linuxbrew/.linuxbrew/bin"),
        sys("/usr/bin"),
        sys("/bin"),
        sys("/usr/sbin"),
        sys("/sbin"),
    };
}

std::filesystem::path AgentSearchLocations::managedCorvcliPath() const {
    return dataRoot / "managed-tools/corvcli/bin/corvcli";
}

AgentSearchList AgentSearchLocations::forKind(LocalAgentKind kind) const {
    auto sys = [&](const char* p) { return underRoot(systemRoot, p); };
    switch (kind) {
        case LocalAgentKind::codexCLI:
            return {{"codex"},
                    {home / ".local/bin/codex", home / ".npm-global/bin/codex", sys("/usr/local/bin/codex"),
                     sys("/home/linuxbrew/.linuxbrew/bin/codex")}};
        case LocalAgentKind::claudeCode:
            return {{"claude"},
                    {home / ".local/bin/claude", home / ".claude/local/claude", home / ".npm-global/bin/claude",
                     sys("/usr/local/bin/claude"), sys("/home/linuxbrew/.linuxbrew/bin/claude")}};
        case LocalAgentKind::pellenCLI:
            return {{"pellencli", "pellenx", "pellen-cli"},
                    {home / ".local/bin/pellencli", home / ".local/bin/pellenx", home / ".local/bin/pellen-cli"}};
        case LocalAgentKind::ostraMCP:
            return {{"corvcli"},
                    {sys("/home/linuxbrew/.linuxbrew/bin/corvcli"), sys("/usr/local/bin/corvcli"),
                     managedCorvcliPath()}};
        case LocalAgentKind::customCLI:
            return {};
    }
    return {};
}

}  // namespace quenby
