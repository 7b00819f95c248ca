#pragma once

// Where the panel's cards come from: the snapshot's own suggestion, the
// return to the desk after an absence and the launch-time workday check;
// and the bookkeeping of those sources (resume spacing, activity saves, the
// batches of effective-usage samples). It reads the panel's state through a
// `View` and hands every trace, record and candidate to a `Sink`; delivery
// decides the rest. Owned by the panel's model; main thread only.

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "AmbrelKit/model/AmbrelPendingRecommendation.h"
#include "QuenbyCore/activework/organization/ActiveWorkEffectiveUsage.h"
#include "QuenbyCore/activework/model/ActiveWorkItem.h"
#include "QuenbyCore/activework/model/ActiveWorkSnapshot.h"
#include "QuenbyCore/activework/model/AmbrelPresentationState.h"
#include "QuenbyCore/activework/model/AmbrelSuggestion.h"
#include "QuenbyCore/foundation/Timestamp.h"
#include "QuenbyCore/foundation/Uuid.h"

namespace ambrel {

class AmbrelCardSources {
public:
    // What the sources read; the references stay valid while a call runs.
    struct View {
        const std::vector<quenby::ActiveWorkItem>& workItems;
        const std::optional<quenby::ActiveWorkSnapshot>& snapshot;
        const quenby::AmbrelPresentationState& presentation;
        // Cards that count as shown (asked each time: records change meanwhile).
        std::function<std::set<quenby::Uuid>()> presentedSuggestionIDs;
        quenby::Timestamp now;
    };

    // Where the sources' results go; every trace is persisted.
    struct Sink {
        std::function<void(const std::string& source, const quenby::AmbrelSuggestion* card,
                           quenby::AmbrelRecommendationTraceOutcome outcome, const std::string& reason)>
            trace;
        std::function<void(const quenby::AmbrelSuggestion& card, const std::string& source,
                           quenby::AmbrelRecommendationDeliveryState state,
                           std::optional<quenby::Timestamp> presentedAt)>
            record;
        std::function<void(const quenby::AmbrelSuggestion& card, const std::string& source, int priority,
                           std::optional<quenby::Uuid> sourceSnapshotSuggestionID,
                           std::optional<AmbrelSnapshotRecommendationContext> context)>
            schedule;
        std::function<void(const std::vector<quenby::AmbrelSuggestion>& cards, const std::string& source, int priority)>
            scheduleBriefing;
    };

    using UsageSample = quenby::ActiveWorkUsageSample;

    // The snapshot's suggestion, after the user's corrections: suppressed as
    // a repeat, recorded as already shown, or scheduled (a justified repeat
    // as a new card).
    static void offerSnapshotSuggestion(const View& view, const Sink& sink, const quenby::ActiveWorkSnapshot& current,
                                        const std::optional<quenby::ActiveWorkSnapshot>& previous,
                                        const std::string& source);
    // The cards of a return after `inactiveDuration` seconds: a briefing of
    // several, or one card.
    static void offerSessionCards(const View& view, const Sink& sink, double inactiveDuration,
                                  bool isFirstSessionOfDay);
    // The absence to offer a new workday's cards for at launch; none when no
    // new workday started. `idleReading`: seconds since the last input, when
    // known; readings outside 0...`maximumIdleReading` count as none.
    static std::optional<double> launchWorkdayAbsence(quenby::Timestamp at,
                                                      std::optional<quenby::Timestamp> lastActivity,
                                                      const std::function<std::optional<double>()>& idleReading,
                                                      std::optional<quenby::Timestamp> latestWorkdayStart,
                                                      double maximumIdleReading);
    // When the latest workday card was shown.
    static std::optional<quenby::Timestamp> latestWorkdayStartAt(
        const std::vector<quenby::AmbrelRecommendationRecord>& records);

    // Whether a resume at `at` is handled: not within `spacing` seconds after
    // the last handled one, nor before it. Remembers a handled one.
    bool admitsResume(quenby::Timestamp at, double spacing);
    // Whether the activity sample at `date` is saved now rather than left
    // staged: the first, and then one every `interval` seconds.
    bool takesActivitySave(quenby::Timestamp date, double interval);
    // The stored activity time counts as the last save (at start).
    void setLastActivitySave(std::optional<quenby::Timestamp> at) { lastActivitySaveAt_ = at; }
    // Queues a sample; hands back the batch to write when one is due (where
    // the store's next save falls due, every `saveInterval` seconds), else
    // nothing.
    std::vector<UsageSample> queueUsageSample(UsageSample sample, double saveInterval);
    // Hands back every queued sample.
    std::vector<UsageSample> takeUsageSamples();

private:
    std::optional<quenby::Timestamp> lastHandledResumeAt_;
    std::optional<quenby::Timestamp> lastActivitySaveAt_;
    std::vector<UsageSample> pendingUsageSamples_;
    std::optional<quenby::Timestamp> lastUsageFlushAt_;
};

}  // namespace ambrel
