#pragma once

// The delivery queue: pending cards in delivery order. Insertion keeps the
// queue sorted with a stable sort, so entries that compare equal stay in the
// order they arrived; other edits (dropping or appending after the user
// settled an item) keep the order they leave. Plain value, main thread.

#include <optional>
#include <vector>

#include "AmbrelKit/model/AmbrelPendingRecommendation.h"

namespace ambrel {

class AmbrelRecommendationQueue {
public:
    // `returnKindsFirst`: the experimental reminder timing, which delivers
    // return cards before every proactive one.
    explicit AmbrelRecommendationQueue(bool returnKindsFirst = false) : returnKindsFirst_(returnKindsFirst) {}

    // Whether `a` is delivered before `b`: the higher priority, then the
    // earlier entry (return kinds first under the experimental timing).
    bool deliversBefore(const AmbrelPendingRecommendation& a, const AmbrelPendingRecommendation& b) const;

    bool contains(const quenby::Uuid& id) const;
    // Appends and re-sorts. The caller checks for a queued id first.
    void insert(AmbrelPendingRecommendation entry);
    // Appends without re-sorting.
    void append(AmbrelPendingRecommendation entry) { entries_.push_back(std::move(entry)); }
    std::optional<AmbrelPendingRecommendation> popFront();
    void clear() { entries_.clear(); }

    const std::vector<AmbrelPendingRecommendation>& entries() const { return entries_; }
    std::vector<AmbrelPendingRecommendation>& entries() { return entries_; }
    bool empty() const { return entries_.empty(); }
    int size() const { return static_cast<int>(entries_.size()); }
    bool returnKindsFirst() const { return returnKindsFirst_; }

private:
    bool returnKindsFirst_;
    std::vector<AmbrelPendingRecommendation> entries_;
};

}  // namespace ambrel
