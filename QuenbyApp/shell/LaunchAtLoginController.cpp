#include "QuenbyApp/shell/LaunchAtLoginController.h"

#include <filesystem>
#include <utility>

#include "QuenbyApp/common/AmbrelLog.h"
#include "QuenbyApp/shell/AmbrelRuntimeEnvironment.h"
#include "QuenbyCore/events/ObservationSettings.h"
#include "QuenbyPlatform/XdgAutostartLoginItem.h"

namespace quenby::app {

namespace fs = std::filesystem;

LaunchAtLoginController::LaunchAtLoginController(std::shared_ptr<LoginItem> item, Scheduler& main, Scheduler* jobs)
    : item_(std::move(item)), main_(main), jobs_({}, jobs) {
    refresh();
}

LaunchAtLoginController::~LaunchAtLoginController() {
    *alive_ = false;
    jobs_.close();
}

std::shared_ptr<LoginItem> LaunchAtLoginController::applicationLoginItem(const AmbrelRuntimeEnvironment* environment) {
    fs::path program;
    if (environment) program = environment->program();
    std::error_code error;
    if (program.empty()) program = fs::read_symlink("/proc/self/exe", error);
    // The copy's own icon when the program runs from a laid-out copy, else the theme's.
    std::string icon = kQuenbyApplicationIdentifier;
    if (environment && environment->bundleURL())
        icon = (*environment->bundleURL() / AmbrelRuntimeEnvironment::iconMember()).string();
    return std::make_shared<platform::XdgAutostartLoginItem>(
        platform::XdgAutostartLoginItem::defaultEntryFile(kQuenbyApplicationIdentifier), program,
        AmbrelRuntimeEnvironment::desktopEntry(program, icon));
}

std::optional<bool> LaunchAtLoginController::pendingChange() const {
    if (waiting_ && waiting_->change) return waiting_->change;
    if (running_ && running_->change) return running_->change;
    return std::nullopt;
}

void LaunchAtLoginController::setEnabled(bool enabled) { submit({enabled}); }

void LaunchAtLoginController::refresh() { submit({}); }

void LaunchAtLoginController::submit(Request request) {
    if (!running_) {
        start(request);
        return;
    }
    // A waiting change is kept when only a read is asked for: the change reads too.
    if (!request.change && waiting_) return;
    waiting_ = request;
}

void LaunchAtLoginController::start(Request request) {
    running_ = request;
    std::shared_ptr<LoginItem> item = item_;
    jobs_.run<Result>(
        "installation", "login item",
        [item, change = request.change](std::stop_token) {
            Result result;
            if (change) {
                try {
                    if (*change) item->registerItem();
                    else item->unregisterItem();
                } catch (const std::exception& e) {
                    result.failure = e.what();
                }
            }
            result.status = item->status();
            return result;
        },
        main_, alive_, [this, request](JobOutcome<Result> outcome) { finish(request, outcome); });
}

void LaunchAtLoginController::finish(const Request& request, const JobOutcome<Result>& outcome) {
    running_.reset();
    if (outcome.value) {
        if (request.change) {
            errorMessage_ = outcome.value->failure;
            if (outcome.value->failure)
                AmbrelLog::lifecycle().error("Login item change failed: " + privateValue(*outcome.value->failure));
        }
        isEnabled_ = outcome.value->status == LoginItemStatus::enabled;
    } else if (request.change) {
        errorMessage_ = outcome.errorDescription;
    }
    if (waiting_) start(*std::exchange(waiting_, std::nullopt));
    if (onChange_) onChange_();
}

}  // namespace quenby::app
