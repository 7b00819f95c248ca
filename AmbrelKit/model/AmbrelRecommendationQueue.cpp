#include "AmbrelKit/model/AmbrelRecommendationQueue.h"

#include <algorithm>

#include "QuenbyCore/delivery/ProactiveDeliveryGate.h"

namespace ambrel {

bool AmbrelPendingRecommendation::isReturnKind() const {
    return quenby::ProactiveDeliveryGate::isReturnKind(card.kind);
}

bool AmbrelRecommendationQueue::deliversBefore(const AmbrelPendingRecommendation& a,
                                               const AmbrelPendingRecommendation& b) const {
    if (returnKindsFirst_ && a.isReturnKind() != b.isReturnKind()) return a.isReturnKind();
    if (a.priority != b.priority) return a.priority > b.priority;
    return a.enqueuedAt < b.enqueuedAt;
}

bool AmbrelRecommendationQueue::contains(const quenby::Uuid& id) const {
    return std::ranges::any_of(entries_, [&](const AmbrelPendingRecommendation& e) { return e.id() == id; });
}

void AmbrelRecommendationQueue::insert(AmbrelPendingRecommendation entry) {
    entries_.push_back(std::move(entry));
    std::ranges::stable_sort(entries_, [this](const auto& a, const auto& b) { return deliversBefore(a, b); });
}

std::optional<AmbrelPendingRecommendation> AmbrelRecommendationQueue::popFront() {
    if (entries_.empty()) return std::nullopt;
    AmbrelPendingRecommendation first = std::move(entries_.front());
    entries_.erase(entries_.begin());
    return first;
}

}  // namespace ambrel
