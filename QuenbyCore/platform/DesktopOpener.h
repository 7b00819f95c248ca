#pragma once

// Hands addresses, documents and scripts to the desktop: the browser for web
// pages, the user's application for a document, the user's terminal for
// interactive scripts. Interfaces only; the Linux implementation runs xdg-open
// and the terminal with argument lists, never a shell.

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

    // Opens a document in the user's application for it. Only an absolute path
    // to a regular file that nobody may execute and that is neither a desktop
    // entry nor a script is opened; returns false otherwise or when no opener
    // could be started.
    virtual bool openFile(const std::filesystem::path& file) = 0;

    // Starts the installed application whose desktop-file id is
    // `applicationIdentifier` ("org.gnome.TextEditor"), from its desktop entry.
    // Returns false when the id is not a valid desktop-file id, no such entry
    // is installed, it cannot be run without a terminal, or it could not be started.
    virtual bool openApplication(const std::string& applicationIdentifier) = 0;

    // Runs an executable script in a new terminal window. Returns false when no
    // terminal program could be started.
    virtual bool runInTerminal(const std::filesystem::path& script) = 0;
};

}  // namespace quenby
