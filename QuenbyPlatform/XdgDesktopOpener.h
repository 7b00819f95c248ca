#pragma once

// The Linux desktop opener: `xdg-open <address or file>`, installed
// applications from their desktop entries, and the first
// terminal found of x-terminal-emulator, gnome-terminal, konsole,
// xfce4-terminal and xterm. Programs are looked up on this process's PATH and
// started directly with an argument list, each in a session of its own. They
// belong to the user's desktop and may outlive the opener; while it lives, its
// own thread reaps them as they exit.

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "QuenbyCore/foundation/ChildProcess.h"
#include "QuenbyCore/platform/DesktopOpener.h"

namespace quenby::platform {

class XdgDesktopOpener final : public DesktopOpener {
public:
    XdgDesktopOpener();
    // Stops and joins the reaping thread. Programs still running are left to
    // the desktop (reaped by the system once this process ends).
    ~XdgDesktopOpener() override;
    XdgDesktopOpener(const XdgDesktopOpener&) = delete;
    XdgDesktopOpener& operator=(const XdgDesktopOpener&) = delete;

    bool openURL(const std::string& url) override;
    bool openFile(const std::filesystem::path& file) override;
    // Looks the entry up in the XDG application folders and runs its Exec
    // line as an argument list, the program found on PATH.
    bool openApplication(const std::string& applicationIdentifier) override;
    bool runInTerminal(const std::filesystem::path& script) override;

    // The terminal invocation for `script` on the given PATH: program path and
    // arguments, or nullopt when none of the terminals is installed.
    static std::optional<std::vector<std::string>> terminalCommand(const std::filesystem::path& script,
                                                                   const std::string& searchPath);

    // Whether `url` is an http(s) address.
    static bool isOpenableURL(const std::string& url);
    // Whether `file` may be handed to xdg-open: an absolute path to a regular
    // file (after links) with no execute permission for anyone, not a desktop
    // entry and not a script (by its name, its target's name or a "#!" first line).
    static bool isOpenableFile(const std::filesystem::path& file);

    // Programs started and not yet reaped. Thread-safe.
    size_t unreapedChildren() const;

private:
    bool launch(std::vector<std::string> command);
    void reapExited(std::stop_token stop);

    mutable std::mutex mutex_;
    std::vector<std::unique_ptr<ChildProcess>> children_;
    int wakeFd_ = -1;
    std::jthread reaper_;  // started with the first program
};

}  // namespace quenby::platform
