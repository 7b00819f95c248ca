#pragma once

// Hands addresses, documents and scripts to the desktop: the browser for web
// pages, the user's application for a document, the user's terminal for
// interactive scripts. Interfaces only; the Linux implementation runs xdg-open
// and the terminal with argument lists, never a shell.

#include <chrono>
#include <filesystem>
#include <stop_token>
#include <string>

namespace quenby {

// What an opener said of a target, for callers that tell the user only what happened.
enum class OpenerVerdict {
    opened,     // the opener exited with status 0
    failed,     // refused, not started, a non-zero status or a signal
    undecided,  // still running when the wait ended: left to run, never ended
};

// Implementations are thread-safe. The calls that wait say so; the others do
// not wait for what they start.
class DesktopOpener {
public:
    virtual ~DesktopOpener() = default;

    // Opens an http(s) address in the user's browser without waiting for the
    // outcome. Returns false when the address is not http(s) or no opener could
    // be started.
    virtual bool openURL(const std::string& url) = 0;

    // Each opens an http(s) address, or a document (only an absolute path to a
    // regular file that nobody may execute and that is no program, installer,
    // launcher, desktop entry or script, judged by name and content), and wait
    // at most `deadline` for the opener's verdict. True when the opener exited
    // with status 0, or still runs at the deadline (where the desktop has no
    // launcher of its own, xdg-open runs the application itself and stays until
    // it ends). False when the target is refused, no opener could be started,
    // it failed (a non-zero status or a signal) or `stop` was requested first.
    // Both block: never call them on the main thread.
    virtual bool openURLAndWait(const std::string& url, std::chrono::milliseconds deadline,
                                std::stop_token stop) = 0;
    virtual bool openFileAndWait(const std::filesystem::path& file, std::chrono::milliseconds deadline,
                                 std::stop_token stop) = 0;

    // Shows a folder (an absolute path to a folder, not a link to one) with
    // whatever the desktop shows folders with, and waits at most `deadline`
    // (or until `stop`) for the opener's verdict. Whatever the opener starts
    // belongs to the user and is never ended. Blocks: never on the main thread.
    virtual OpenerVerdict openFolderAndWait(const std::filesystem::path& folder, std::chrono::milliseconds deadline,
                                            std::stop_token stop) {
        (void)folder, (void)deadline, (void)stop;
        return OpenerVerdict::failed;
    }

    // Starts the installed application whose desktop-file id is
    // `applicationIdentifier` ("org.gnome.TextEditor"), from its desktop entry.
    // Returns false when the id is not a valid desktop-file id, no such entry
    // is installed, it cannot be run without a terminal, or it could not be
    // started. May read the installed desktop entries: not for the main thread.
    virtual bool openApplication(const std::string& applicationIdentifier) = 0;

    // Runs an executable script in a new terminal window. Returns false when no
    // terminal program could be started.
    virtual bool runInTerminal(const std::filesystem::path& script) = 0;
};

}  // namespace quenby
