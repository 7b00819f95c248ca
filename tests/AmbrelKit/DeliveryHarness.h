#pragma once

// The panel harness with a session monitor on a calm desktop: two followed
// items, the monitor started long enough ago for returns and for the resume
// grace, the last input 20 s ago. Cards are built about the first item.

#include <algorithm>
#include <string>
#include <vector>

#include "PanelHarness.h"
#include "QuenbyCore/recommendations/RelatedWorkItems.h"

namespace ambrel::testing {

struct DeliveryHarness : PanelHarness {
    using Kind = AmbrelSuggestionKind;
    using Outcome = AmbrelRecommendationTraceOutcome;
    using Surface = AmbrelPanelState::Surface;
    using Phase = AmbrelPanelState::SuggestionPresentationPhase;

    std::vector<ActiveWorkItem> items{workItem("alpha"), workItem("beta")};

    // `suggestion`: the stored snapshot's card.
    void startDelivery(std::optional<AmbrelSuggestion> suggestion = std::nullopt,
                       AmbrelPanelEnvironment environment = {}) {
        store.saveSnapshot(snapshotOf(items, std::move(suggestion)));
        probe.clock = &clock;
        probe.lastInputAt = clock.now();
        start(true, std::move(environment));
        advance(20);
    }
    void advance(double seconds) {
        main.advance(seconds);
        run();
    }
    Timestamp now() const { return clock.now(); }

    AmbrelSuggestion returnCard(Kind kind = Kind::longResume, size_t item = 0) const {
        AmbrelSuggestion c = card(kind, {items[item].id});
        c.createdAt = now();
        return c;
    }
    // A proactive card about the first item approved just after the last
    // input; the stored snapshot must carry it for the gate to pass.
    AmbrelSuggestion proactiveCard(Kind kind = Kind::nextStep) const {
        AmbrelSuggestion c = card(kind, {items[0].id});
        c.createdAt = at(kNow);
        approve(c, items, at(kNow).addingSeconds(0.5));
        return c;
    }
    AmbrelPrototypeModel::PendingRecommendation pending(const AmbrelSuggestion& c, int priority = 0,
                                                        std::string source = "memory_refresh") const {
        AmbrelPrototypeModel::PendingRecommendation p;
        p.card = c;
        p.source = std::move(source);
        p.priority = priority;
        p.enqueuedAt = now();
        for (const ActiveWorkItem* item : relatedWorkItems(c, items)) p.originalItems.push_back(*item);
        return p;
    }
    const AmbrelPanelState& state() const { return model->state(); }
    std::vector<std::string> reasonsFor(const Uuid& id) const {
        std::vector<std::string> reasons;
        for (const auto& t : model->presentationState().recommendationTraces) {
            if (t.suggestionID == id) reasons.push_back(t.reason);
        }
        return reasons;
    }
    std::vector<std::string> sessionReasons() const {
        std::vector<std::string> reasons;
        for (const auto& t : model->presentationState().recommendationTraces) {
            if (t.source == "session_visibility") reasons.push_back(t.reason);
        }
        return reasons;
    }
    std::optional<AmbrelRecommendationDeliveryState> recordState(const Uuid& id) const {
        for (const auto& r : model->presentationState().recommendationRecords) {
            if (r.id == id) return r.deliveryState;
        }
        return std::nullopt;
    }
};

}  // namespace ambrel::testing
