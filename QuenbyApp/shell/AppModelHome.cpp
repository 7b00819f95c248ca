#include <utility>

#include "QuenbyApp/home/AmbrelHomeController.h"
#include "QuenbyApp/period/MemoryFileAccess.h"
#include "QuenbyApp/shell/AppModel.h"
#include "QuenbyCore/memory/store/MemoryStore.h"
#include "QuenbyCore/recommendations/WorkContextRestorer.h"

namespace quenby::app {

AmbrelHomeController& AppModel::homeController() {
    if (!homeController_) homeController_ = std::make_unique<AmbrelHomeController>(*this);
    return *homeController_;
}

PeriodSheetServices AppModel::periodSheetServices() {
    // The sheets may keep these after the model has gone: then nothing answers.
    const OwnerGuard::Token alive = alive_;
    auto refuse = [this, alive](std::function<void(bool)> done) {
        deps_.main.post([alive, done = std::move(done)] {
            if (OwnerGuard::alive(alive)) done(false);
        });
    };
    PeriodSheetServices services;
    services.openMemoryFile = [this, alive, refuse](const std::string& memoryPath, std::function<void(bool)> done) {
        if (!OwnerGuard::alive(alive)) return;
        if (!deps_.desktopOpener || !deps_.memoryStore) return refuse(std::move(done));
        DesktopOpener* opener = deps_.desktopOpener;
        const std::filesystem::path resources = deps_.memoryStore->resourcesURL();
        runJob<bool>(
            "home", "open a memory file",
            [opener, resources, memoryPath](std::stop_token stop) {
                const auto path = MemoryFileAccess::openablePath(memoryPath, resources);
                return path && opener->openFileAndWait(*path, WorkContextRestorer::kOpenerDeadline, stop);
            },
            [done = std::move(done)](JobOutcome<bool> outcome) { done(outcome.value.value_or(false)); });
    };
    services.restoreContext = [this, alive, refuse](const WorkContextTarget& target, std::function<void(bool)> done) {
        if (!OwnerGuard::alive(alive)) return;
        if (!deps_.restoreContext) return refuse(std::move(done));
        deps_.restoreContext(target, std::move(done));
    };
    return services;
}

void AppModel::showCurrentWork() {
    if (!deps_.surface) return;
    if (!hasStartedAmbrelSurface_) {
        if (ambrelSurfaceStartTask_) deps_.main.cancel(*std::exchange(ambrelSurfaceStartTask_, std::nullopt));
        startAmbrelSurface(isAmbrelVisible_);
    }
    deps_.surface->showWorkItems();
}

}  // namespace quenby::app
