#pragma once

// Where agent programs are looked for on Linux, as data: the folders every
// child's PATH starts with, and per agent kind the executable names and the
// known install locations tried after the search path.

#include <filesystem>
#include <string>
#include <vector>

#include "QuenbyCore/agents/LocalAgentKind.h"

namespace quenby {

struct AgentSearchList {
    std::vector<std::string> names;                  // looked for in each PATH folder, in order
    std::vector<std::filesystem::path> knownPaths;  // tried after every PATH folder, in order

    friend bool operator==(const AgentSearchList&, const AgentSearchList&) = default;
};

// The roots the lists are built from. Tests point all three into a temporary tree.
struct AgentSearchLocations {
    std::filesystem::path home;
    std::filesystem::path dataRoot;
    std::filesystem::path systemRoot = "/";

    // The current user's home, paths::dataRoot() and "/".
    static AgentSearchLocations current();

    // The names and known locations for `kind`; empty for customCLI.
    AgentSearchList forKind(LocalAgentKind kind) const;

    // The fixed folders of a child's PATH, after the executable's own folder:
    // ~/.local/bin, ~/bin, ~/.npm-global/bin, /usr/local/bin,
    // /home/linuxbrew/.linuxbrew/bin, /usr/bin, /bin, /usr/sbin, /sbin.
    std::vector<std::string> standardFolders() const;

    // home/.local: the user's own install prefix (npm --prefix), whose bin
    // folder is the first of standardFolders().
    std::filesystem::path userInstallPrefix() const;

    // dataRoot/managed-tools/corvcli/bin/corvcli (looked up, never written here).
    std::filesystem::path managedCorvcliPath() const;
};

// $HOME when it is an absolute path, else the password database's entry for
// the current user, else "/". Thread-safe.
std::filesystem::path currentHomeDirectory();

}  // namespace quenby
