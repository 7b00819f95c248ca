#pragma once

// The Linux desktop opener: `xdg-open <address>`, and the first terminal found
// of x-terminal-emulator, gnome-terminal, konsole, xfce4-terminal and xterm.
// Programs are looked up on this process's PATH and started directly with an
// argument list in a session of their own; they are reaped in the background.

#include <optional>
#include <string>
#include <vector>

#include "QuenbyCore/platform/DesktopOpener.h"

namespace quenby {

class XdgDesktopOpener final : public DesktopOpener {
public:
    bool openURL(const std::string& url) override;
    bool runInTerminal(const std::filesystem::path& script) override;

    // The terminal invocation for `script` on the given PATH: program path and
    // arguments, or nullopt when none of the terminals is installed.
    static std::optional<std::vector<std::string>> terminalCommand(const std::filesystem::path& script,
                                                                   const std::string& searchPath);
};

}  // namespace quenby
