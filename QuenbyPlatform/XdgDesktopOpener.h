#pragma once

// The Linux desktop opener: `xdg-open <address or file>` (a file only when
// OpenableDocumentPolicy passes it, and then by its resolved path), installed
// applications from their desktop entries, and the first
// terminal found of x-terminal-emulator, gnome-terminal, konsole,
// xfce4-terminal and xterm. Programs are looked up on this process's PATH and
// started directly with an argument list, each in a session of its own. They
// belong to the user's desktop and may outlive the opener; while it lives, its
// own thread reaps them as they exit. An awaited xdg-open is waited for on the
// caller's thread; still running at the deadline, it is reaped like the
// others. Nothing started here is ever ended by the opener.

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "QuenbyCore/foundation/ChildProcess.h"
#include "QuenbyCore/foundation/WakeFd.h"
#include "QuenbyCore/platform/DesktopOpener.h"
#include "QuenbyPlatform/DesktopEntryCatalog.h"

namespace quenby::platform {

class XdgDesktopOpener final : public DesktopOpener {
public:
    // `applications` (kept) answers openApplication; absent: the XDG folders
    // are read at each call.
    explicit XdgDesktopOpener(std::shared_ptr<DesktopEntryCatalog> applications = nullptr);
    // Stops and joins the reaping thread. Programs still running are left to
    // the desktop (reaped by the system once this process ends).
    ~XdgDesktopOpener() override;
    XdgDesktopOpener(const XdgDesktopOpener&) = delete;
    XdgDesktopOpener& operator=(const XdgDesktopOpener&) = delete;

    bool openURL(const std::string& url) override;
    bool openURLAndWait(const std::string& url, std::chrono::milliseconds deadline, std::stop_token stop) override;
    bool openFileAndWait(const std::filesystem::path& file, std::chrono::milliseconds deadline,
                         std::stop_token stop) override;
    OpenerVerdict openFolderAndWait(const std::filesystem::path& folder, std::chrono::milliseconds deadline,
                                    std::stop_token stop) override;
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

    // Programs started and not yet reaped. Thread-safe.
    size_t unreapedChildren() const;

private:
    bool launch(std::vector<std::string> command);
    // How an awaited opener ended the wait.
    enum class WaitEnd { succeeded, failed, timedOut, stopped };
    WaitEnd launchAndWait(std::vector<std::string> command, std::chrono::milliseconds deadline, std::stop_token stop);
    // The verdict of openURLAndWait and openFileAndWait: one still running at the deadline has handed the target over.
    static bool handedOver(WaitEnd end) { return end == WaitEnd::succeeded || end == WaitEnd::timedOut; }
    void adopt(std::unique_ptr<ChildProcess> child);
    void reapExited(std::stop_token stop);

    const std::shared_ptr<DesktopEntryCatalog> applications_;
    mutable std::mutex mutex_;
    std::vector<std::unique_ptr<ChildProcess>> children_;
    WakeFd wake_;  // new programs to reap and the stop
    std::jthread reaper_;  // started with the first program
};

}  // namespace quenby::platform
