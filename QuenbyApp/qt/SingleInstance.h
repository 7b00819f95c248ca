#pragma once

// One running copy per user: the lock file "com.quenby.ambrel-app.lock" in the
// runtime directory, taken before anything else is built. A second launch
// asks the running copy, over a local socket in the same directory, to show
// its main window, and exits.

#include <QLocalServer>
#include <QObject>
#include <QString>

#include <filesystem>
#include <optional>

#include "QuenbyCore/foundation/FileIO.h"

namespace quenby::app {

class SingleInstance final : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kLockFileName = "com.quenby.ambrel-app.lock";
    static constexpr const char* kSocketName = "com.quenby.ambrel-app.socket";
    static constexpr const char* kShowCommand = "show-main-window";

    // Tries the lock in `directory` (default: the runtime directory). A lock
    // file that cannot be opened counts as held elsewhere.
    explicit SingleInstance(std::optional<std::filesystem::path> directory = std::nullopt, QObject* parent = nullptr);
    ~SingleInstance() override;

    bool isPrimary() const { return lock_.has_value(); }
    // Primary only: listens for later launches. Returns false when it cannot listen.
    bool listen();
    // Duplicate only: hands "show the main window" to the running copy; waits at
    // most `timeoutMs`. Returns whether the message was delivered.
    bool notifyPrimary(int timeoutMs = 2000) const;

signals:
    // A later launch asked to show the main window.
    void showRequested();

private:
    QString socketPath() const;
    std::filesystem::path directory_;
    std::optional<InstanceLock> lock_;
    QLocalServer server_;
};

}  // namespace quenby::app
