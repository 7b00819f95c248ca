#pragma once

// One running copy per user: the lock file "com.quenby.ambrel-app.lock" in the
// runtime directory, taken before anything else is built. A second launch
// asks the running copy, over a local socket in the same directory, to show
// its main window, and exits.

#include <QObject>
#include <QSocketNotifier>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

#include "QuenbyCore/foundation/FileIO.h"

namespace quenby::app {

class SingleInstance final : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kLockFileName = "com.quenby.ambrel-app.lock";
    static constexpr const char* kSocketName = "com.quenby.ambrel-app.socket";
    static constexpr const char* kShowCommand = "show-main-window";

    // A copy started to follow one that is still ending (a relaunch): it
    // waits for that copy's lock instead of finding it held and leaving.
    struct Successor {
        pid_t previous;                  // the ending copy's process
        std::chrono::milliseconds wait;  // at most this long
    };

    // Tries the lock in `directory` (default: the runtime directory). A lock
    // file that cannot be opened counts as held elsewhere. A successor tries
    // again every 50 ms until the lock is free, the previous copy is gone
    // while the lock stays held (another copy took it), or its wait ran out.
    // A directory that cannot be found or made is neither: see
    // runtimeFolderFailure().
    explicit SingleInstance(std::optional<std::filesystem::path> directory = std::nullopt,
                            std::optional<Successor> successor = std::nullopt, QObject* parent = nullptr);
    ~SingleInstance() override;

    bool isPrimary() const { return lock_.has_value(); }
    // Why there is no directory for the lock (no private runtime folder, or
    // the one named cannot be made); none when there is one. Without it no
    // copy can hold the lock or be reached, so this one must not start.
    const std::optional<std::string>& runtimeFolderFailure() const { return runtimeFolderFailure_; }
    // Primary only: listens for later launches. Returns false when it cannot listen.
    bool listen();
    // Duplicate only: hands "show the main window" to the running copy; waits at
    // most `timeoutMs`. Returns whether the message was delivered (never
    // without a directory).
    bool notifyPrimary(int timeoutMs = 2000) const;

signals:
    // A later launch asked to show the main window.
    void showRequested();

private:
    // A later launch's connection: what it sent so far.
    struct Caller {
        int fd = -1;
        std::unique_ptr<QSocketNotifier> notifier;
        std::string received;
    };
    std::filesystem::path socketPath() const { return directory_ / kSocketName; }
    std::vector<Caller>::iterator callerOf(int fd);
    void acceptCallers();
    void readCaller(int fd);
    void dropCaller(int fd);

    std::filesystem::path directory_;
    std::optional<std::string> runtimeFolderFailure_;
    std::optional<InstanceLock> lock_;
    int listener_ = -1;
    std::unique_ptr<QSocketNotifier> listenerNotifier_;
    std::vector<Caller> callers_;  // oldest first
};

}  // namespace quenby::app
