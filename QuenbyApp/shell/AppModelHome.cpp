#include <utility>

#include "QuenbyApp/home/AmbrelHomeController.h"
#include "QuenbyApp/shell/AppModel.h"

namespace quenby::app {

AmbrelHomeController& AppModel::homeController() {
    if (!homeController_) homeController_ = std::make_unique<AmbrelHomeController>(*this);
    return *homeController_;
}

PeriodSheetServices AppModel::periodSheetServices() {
    return {};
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
