#include "QuenbyApp/shell/LaunchAtLoginController.h"

#include <filesystem>
#include <utility>

#include "QuenbyApp/common/AmbrelLog.h"
#include "QuenbyApp/shell/AmbrelRuntimeEnvironment.h"
#include "QuenbyCore/events/ObservationSettings.h"
#include "QuenbyPlatform/XdgAutostartLoginItem.h"

namespace quenby::app {

namespace fs = std::filesystem;

LaunchAtLoginController::LaunchAtLoginController(std::shared_ptr<LoginItem> item, Scheduler& main, Scheduler& writer)
    : item_(std::move(item)), main_(main), writer_(writer) {
    refresh();
}

LaunchAtLoginController::~LaunchAtLoginController() {
    alive_.retire();
    // The user's last flip is kept: the page that asked may be gone, the writer is not.
    if (waiting_ && waiting_->change)
        writer_.post([item = item_, request = *waiting_] { perform(*item, request); });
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

LaunchAtLoginController::Result LaunchAtLoginController::perform(LoginItem& item, const Request& request) {
    Result result;
    try {
        if (request.change) {
            try {
                if (*request.change)
                    item.registerItem();
                else
                    item.unregisterItem();
            } catch (const std::exception& e) {
                result.failure = e.what();
            }
        }
        result.status = item.status();
    } catch (const std::exception& e) {
        if (!result.failure) result.failure = e.what();
    }
    return result;
}

void LaunchAtLoginController::start(Request request) {
    running_ = request;
    // Holds the item, not this controller: the change completes without it.
    writer_.post([item = item_, request, main = &main_, alive = alive_.token(), this] {
        Result result = perform(*item, request);
        main->post([alive, this, request, result = std::move(result)] {
            if (OwnerGuard::alive(alive)) finish(request, result);
        });
    });
}

void LaunchAtLoginController::finish(const Request& request, const Result& result) {
    running_.reset();
    if (request.change) {
        errorMessage_ = result.failure;
        if (result.failure) AmbrelLog::lifecycle().error("Login item change failed: " + privateValue(*result.failure));
    }
    isEnabled_ = result.status == LoginItemStatus::enabled;
    if (waiting_) start(*std::exchange(waiting_, std::nullopt));
    if (onChange_) onChange_();
}

}  // namespace quenby::app
