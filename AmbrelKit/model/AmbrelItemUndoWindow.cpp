#include "AmbrelKit/model/AmbrelItemUndoWindow.h"

#include <utility>

namespace ambrel {

void AmbrelItemUndoWindow::open(const quenby::Uuid& actionID, double seconds, std::function<void()> ranOut) {
    actionID_ = actionID;
    timer_.arm(seconds, [this, ranOut = std::move(ranOut)] {
        actionID_.reset();
        ranOut();
    });
}

std::optional<quenby::Uuid> AmbrelItemUndoWindow::close() {
    const bool wasOpen = timer_.isArmed();
    timer_.cancel();
    std::optional<quenby::Uuid> withdrawn = wasOpen ? actionID_ : std::nullopt;
    actionID_.reset();
    return withdrawn;
}

void AmbrelItemUndoWindow::forget() {
    timer_.cancel();
    actionID_.reset();
}

}  // namespace ambrel
