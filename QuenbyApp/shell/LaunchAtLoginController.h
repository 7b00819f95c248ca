#pragma once

// The switch behind "start at login": it shows the status the desktop holds,
// never the one asked for. The status is read on creation, on refresh() and
// after every change; a failed change keeps its description in
// errorMessage() until a later change succeeds. The file work runs on the
// settings writer, one request at a time; while one runs, the next request
// waits (a newer request replaces a waiting one). A change asked for is made
// even when the controller goes first (the page left at once): the writer
// outlives it. Main thread only.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "QuenbyCore/foundation/OwnerGuard.h"
#include "QuenbyCore/foundation/Scheduler.h"
#include "QuenbyCore/platform/LoginItem.h"

namespace quenby::app {

class AmbrelRuntimeEnvironment;

class LaunchAtLoginController {
public:
    // Reads the status at once (on the writer). `main` is the main thread's
    // executor; `writer` the serial settings writer where the file work runs.
    // Both must outlive every task posted to them.
    LaunchAtLoginController(std::shared_ptr<LoginItem> item, Scheduler& main, Scheduler& writer);
    // Waits for nothing: a change in flight still completes on the writer, and
    // a waiting change is handed to it too; only their answers are dropped.
    ~LaunchAtLoginController();
    LaunchAtLoginController(const LaunchAtLoginController&) = delete;
    LaunchAtLoginController& operator=(const LaunchAtLoginController&) = delete;

    // This application's autostart entry: the running program (from
    // `environment`, else /proc/self/exe) with its copy's icon.
    static std::shared_ptr<LoginItem> applicationLoginItem(const AmbrelRuntimeEnvironment* environment);

    // True exactly when the last status read was enabled.
    bool isEnabled() const { return isEnabled_; }
    const std::optional<std::string>& errorMessage() const { return errorMessage_; }
    // The value a change asked for while it has not been read back yet.
    std::optional<bool> pendingChange() const;

    // Registers (true) or removes (false) the login item, then reads the status.
    void setEnabled(bool enabled);
    // Reads the status again.
    void refresh();
    // Runs on the main thread after isEnabled or errorMessage was published.
    void setOnChange(std::function<void()> onChange) { onChange_ = std::move(onChange); }

private:
    struct Request {
        std::optional<bool> change;  // none: only read the status
    };
    struct Result {
        LoginItemStatus status = LoginItemStatus::notRegistered;
        std::optional<std::string> failure;
    };
    void submit(Request request);
    void start(Request request);
    void finish(const Request& request, const Result& result);
    // The file work of one request; never throws.
    static Result perform(LoginItem& item, const Request& request);

    std::shared_ptr<LoginItem> item_;
    Scheduler& main_;
    Scheduler& writer_;
    bool isEnabled_ = false;
    std::optional<std::string> errorMessage_;
    std::optional<Request> running_;
    std::optional<Request> waiting_;
    std::function<void()> onChange_;
    OwnerGuard alive_;
};

}  // namespace quenby::app
