// What the panel model hands the views, their hosts and the tests, and the
// handlers they install.

#include "AmbrelKit/model/AmbrelPrototypeModel.h"
#include "AmbrelKit/model/AmbrelPrototypeModelPrivate.h"

namespace ambrel {

bool AmbrelPrototypeModel::needsLaunchReturnCheck() const { return d_->needsLaunchReturnCheck_; }

std::optional<std::string> AmbrelPrototypeModel::requestedSurface() const { return d_->requestedSurface_; }

bool AmbrelPrototypeModel::hasFinishedStartup() const { return d_->startupFinished_; }

bool AmbrelPrototypeModel::isItemUndoWindowOpen() const { return d_->itemUndo_.isOpen(); }

void AmbrelPrototypeModel::reportReturnBriefingCardHeight(const quenby::Uuid& cardID, double height) {
    if (d_->returnBriefingHeightHandler_) d_->returnBriefingHeightHandler_(cardID, height);
}

bool AmbrelPrototypeModel::isRecommendationsEnabled() const { return d_->isRecommendationsEnabled_; }

const quenby::WorkSessionMonitor* AmbrelPrototypeModel::sessionMonitor() const { return d_->sessionMonitor_.get(); }

uint64_t AmbrelPrototypeModel::presentationRevision() const { return d_->surfaces_.revision; }

std::optional<quenby::Timestamp> AmbrelPrototypeModel::lastSurfaceExitAt() const { return d_->surfaces_.lastExitAt; }

bool AmbrelPrototypeModel::currentSuggestionIsProactive() const { return d_->surfaces_.currentSuggestionIsProactive; }

bool AmbrelPrototypeModel::isSuggestionHovering() const { return d_->surfaces_.isSuggestionHovering; }

bool AmbrelPrototypeModel::isSuggestionContextOpen() const { return d_->surfaces_.isSuggestionContextOpen; }

std::optional<quenby::Uuid> AmbrelPrototypeModel::hoveredReturnBriefingID() const {
    return d_->surfaces_.hoveredReturnBriefingID;
}

const quenby::ReturnBriefingDwellClock& AmbrelPrototypeModel::returnBriefingDwell() const {
    return d_->surfaces_.returnBriefingDwell;
}

bool AmbrelPrototypeModel::returnBriefingIsVisible() const { return d_->surfaces_.returnBriefingIsVisible; }

bool AmbrelPrototypeModel::hasPendingReturnPresentation() const {
    return d_->surfaces_.pendingReturnPresentation.has_value();
}

const std::vector<quenby::AmbrelSuggestion>& AmbrelPrototypeModel::recommendationNavigationCards() const {
    return d_->navigationCards_;
}

int AmbrelPrototypeModel::recommendationNavigationIndex() const { return d_->navigationIndex_; }

const AmbrelRecommendationQueue& AmbrelPrototypeModel::recommendationQueue() const { return d_->queue_; }

const std::map<quenby::Uuid, std::vector<quenby::AmbrelSuggestion>>& AmbrelPrototypeModel::returnBriefingCardsByLeadID()
    const {
    return d_->returnBriefingCardsByLeadID_;
}

void AmbrelPrototypeModel::setReturnBriefingCards(const quenby::Uuid& leadID,
                                                  std::vector<quenby::AmbrelSuggestion> cards) {
    d_->returnBriefingCardsByLeadID_[leadID] = std::move(cards);
}

const std::map<quenby::Uuid, std::set<std::string>>& AmbrelPrototypeModel::reminderItemKeysBySuggestionID() const {
    return d_->reminderItemKeysBySuggestionID_;
}

void AmbrelPrototypeModel::setRecommendationHistoryChangeHandler(std::function<void()> handler) {
    d_->recommendationHistoryChangeHandler_ = std::move(handler);
}

void AmbrelPrototypeModel::setWindowDragHandler(std::function<void(double dx, double dy, bool ended)> handler) {
    d_->windowDragHandler_ = std::move(handler);
}

void AmbrelPrototypeModel::setWindowResizeHandler(std::function<void(double heightDelta, bool ended)> handler) {
    d_->windowResizeHandler_ = std::move(handler);
}

void AmbrelPrototypeModel::setReturnBriefingHeightHandler(std::function<void(const quenby::Uuid&, double)> handler) {
    d_->returnBriefingHeightHandler_ = std::move(handler);
}

void AmbrelPrototypeModel::setWindowSessionAvailabilityHandler(std::function<void(bool)> handler) {
    d_->windowSessionAvailabilityHandler_ = std::move(handler);
}

void AmbrelPrototypeModel::setOpenMainInterfaceHandler(std::function<void()> handler) {
    d_->openMainInterfaceHandler_ = std::move(handler);
}

void AmbrelPrototypeModel::openMainInterface() {
    if (d_->openMainInterfaceHandler_) d_->openMainInterfaceHandler_();
}

}  // namespace ambrel
