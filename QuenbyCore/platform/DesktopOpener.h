#pragma once

// Hands addresses and scripts to the desktop: the browser for web pages, the
// user's terminal for interactive scripts. Interfaces only; the Linux
// implementation runs xdg-open and the terminal with argument lists, never a shell.

#include <filesystem>
#include <string>

namespace quenby {

// Implementations are thread-safe and do not wait for what they start.
class DesktopOpener {
public:
    virtual ~DesktopOpener() = default;

    // Opens an http(s) address in the user's browser. Returns false when the
    // address is not http(s) or no opener could be started.
    virtual bool openURL(const std::string& url) = 0;

    // Runs an executable script in a new terminal window. Returns false when no
    // terminal program could be started.
    virtual bool runInTerminal(const std::filesystem::path& script) = 0;
};

}  // namespace quenby
