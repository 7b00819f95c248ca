#pragma once

// When a single proactive reminder card may be shown: the user is present,
// has paused typing for a while without walking away, and no card or panel
// surface was just on screen; and whether a card that waited in the queue is
// still true. Pure functions; thread-safe; never throw.

#include <optional>
#include <string>
#include <vector>

#include "QuenbyCore/activework/model/ActiveWorkItem.h"
#include "QuenbyCore/activework/model/AmbrelSuggestion.h"
#include "QuenbyCore/foundation/Json.h"
#include "QuenbyCore/foundation/Timestamp.h"

namespace quenby {

// Why a card must still wait. The raw values are written into traces and
// records as denial and wait reasons; never shown.
enum class SingleReminderWaitReason {
    activityUnavailable,
    inactiveSession,
    resumedRecently,
    recentInput,
    possibleAbsence,
    recentPresentation,
    recentSurfaceExit,
};
QUENBY_JSON_ENUM(SingleReminderWaitReason,
                 {{SingleReminderWaitReason::activityUnavailable, "delivery_activity_unavailable"},
                  {SingleReminderWaitReason::inactiveSession, "delivery_session_inactive"},
                  {SingleReminderWaitReason::resumedRecently, "delivery_resume_grace"},
                  {SingleReminderWaitReason::recentInput, "delivery_waiting_for_input_pause"},
                  {SingleReminderWaitReason::possibleAbsence, "delivery_user_may_be_away"},
                  {SingleReminderWaitReason::recentPresentation, "delivery_recent_presentation"},
                  {SingleReminderWaitReason::recentSurfaceExit, "delivery_recent_surface_exit"}})

struct SingleReminderDeliveryPolicy {
    using WaitReason = SingleReminderWaitReason;

    // The activity reading the session monitor hands to the timing rules.
    struct Activity {
        Timestamp sampledAt;
        std::optional<double> idleDuration;  // seconds since the last input; none when unknown
        bool sessionIsActive = false;        // the desktop is available
        std::optional<Timestamp> resumedAt;  // start of the current stretch of availability

        friend bool operator==(const Activity&, const Activity&) = default;
    };

    static constexpr double maximumActivityAge = 4;
    static constexpr double resumeGrace = 15;
    static constexpr double minimumInputPause = 12;
    static constexpr double possibleAbsenceIdle = 120;
    static constexpr double presentationSpacing = 180;
    static constexpr double surfaceExitSpacing = 30;
    static constexpr double futureCreationTolerance = 5;
    static constexpr double queuedLifetime = 1800;

    // Why the moment is not calm enough for a card; none when it is.
    static std::optional<WaitReason> waitReason(const std::optional<Activity>& activity,
                                                std::optional<Timestamp> lastPresentedAt,
                                                std::optional<Timestamp> lastSurfaceExitAt, Timestamp now);

    // Why a queued card is no longer valid ("delivery_candidate_from_future",
    // "delivery_candidate_expired", "delivery_related_work_no_longer_current",
    // "delivery_related_work_changed"); none when it still is. Of duplicate
    // identifiers in `currentItems` the first is used.
    static std::optional<std::string> invalidationReason(const AmbrelSuggestion& card, Timestamp enqueuedAt,
                                                         const std::vector<ActiveWorkItem>& originalItems,
                                                         const std::vector<ActiveWorkItem>& currentItems,
                                                         Timestamp now);
};

}  // namespace quenby
