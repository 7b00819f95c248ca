#pragma once

// Builders and fakes for the delivery tests.

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "QuenbyCore/activework/model/ActiveWorkItem.h"
#include "QuenbyCore/activework/model/AmbrelSuggestion.h"
#include "QuenbyCore/foundation/Clock.h"
#include "QuenbyCore/platform/DesktopActivityProbe.h"
#include "QuenbyCore/recommendations/ProactiveReminderPolicy.h"

namespace quenby::testing {

inline constexpr int64_t kDeliveryNow = 1'800'000'000;

inline Timestamp deliveryTime(double offsetSeconds = 0) {
    return Timestamp::fromWholeUnixSeconds(kDeliveryNow).addingSeconds(offsetSeconds);
}

inline ActiveWorkItem deliveryItem(std::string key) {
    ActiveWorkItem i;
    i.id = Uuid::random();
    i.stableKey = key;
    i.title = "Title " + key;
    i.currentMilestone = "milestone " + key;
    i.lastMeaningfulActivityAt = deliveryTime(-600);
    i.confidence = 0.5;
    return i;
}

inline AmbrelSuggestion deliveryCard(AmbrelSuggestionKind kind, std::vector<Uuid> related) {
    AmbrelSuggestion s;
    s.id = Uuid::random();
    s.createdAt = deliveryTime();
    s.kind = kind;
    s.title = "t";
    s.message = "m";
    s.reason = "r";
    s.relatedWorkItemIDs = std::move(related);
    s.evidenceMemoryIDs = {Uuid::random()};
    return s;
}

// Gives `card` an approved permit over `items`, assessed at `assessedAt` with
// `foreground` in front.
inline void approve(AmbrelSuggestion& card, const std::vector<ActiveWorkItem>& items, Timestamp assessedAt,
                    std::optional<std::string> foreground = "org.example.Editor") {
    ProactiveReminderPermit permit;
    permit.assessedAt = assessedAt;
    permit.contentFingerprint = ProactiveReminderPolicy::fingerprint(card, items);
    permit.foregroundBundleID = std::move(foreground);
    permit.assessmentReason = "a calm moment";
    card.proactivePermit = permit;
}

// A desktop whose answers the test sets. With a clock and `lastInputAt` the
// idle time grows as the test moves the clock, as the real one does between
// inputs; otherwise it is `idle`.
class FakeActivityProbe final : public DesktopActivityProbe {
public:
    std::optional<double> secondsSinceLastInput() const override {
        if (clock && lastInputAt) return clock->now().secondsSince(*lastInputAt);
        return idle;
    }
    std::optional<bool> displayMirroring() const override { return mirroring; }
    std::optional<std::string> frontmostBundleIdentifier() const override { return frontmost; }
    IdleObserverToken addIdleObserver(double idleSeconds, IdleObserver observer) override {
        observers.emplace(nextObserver, Watch{idleSeconds, std::move(observer)});
        return nextObserver++;
    }
    void removeIdleObserver(IdleObserverToken token) override { observers.erase(token); }

    // What the real probe does by itself when a threshold passes or input
    // comes: tells each observer whose state changed since it was last told.
    void publish() {
        const auto idleNow = secondsSinceLastInput();
        for (auto& [token, watch] : observers) {
            const bool isIdle = idleNow && *idleNow >= watch.seconds;
            if (isIdle == watch.toldIdle) continue;
            watch.toldIdle = isIdle;
            watch.observer(isIdle);
        }
    }

    struct Watch {
        double seconds = 0;
        IdleObserver observer;
        bool toldIdle = false;
    };
    std::map<IdleObserverToken, Watch> observers;
    IdleObserverToken nextObserver = 1;

    const Clock* clock = nullptr;
    std::optional<Timestamp> lastInputAt;
    std::optional<double> idle = 30;
    std::optional<bool> mirroring = false;
    std::optional<std::string> frontmost = "org.example.Editor";
};

}  // namespace quenby::testing
