#pragma once

// What a return to the desktop may offer: a workday-start card, a card after a
// long absence, or a card after a short break while work was in flight; and
// whether the candidate cards are shown one by one or as a return briefing.
// Pure functions and small values; thread-safe.

#include <optional>

#include "QuenbyCore/activework/model/AmbrelSuggestionKind.h"
#include "QuenbyCore/foundation/Json.h"
#include "QuenbyCore/foundation/Timestamp.h"

namespace quenby {

// In the order of the first three suggestion kinds, with the same raw values.
enum class WorkSessionSuggestionScope { workdayStart, longResume, breakpointResume };
QUENBY_JSON_ENUM(WorkSessionSuggestionScope, {{WorkSessionSuggestionScope::workdayStart, "workday_start"},
                                              {WorkSessionSuggestionScope::longResume, "long_resume"},
                                              {WorkSessionSuggestionScope::breakpointResume, "breakpoint_resume"}})

// The suggestion kind with the scope's raw value.
AmbrelSuggestionKind suggestionKind(WorkSessionSuggestionScope scope);

enum class WorkSessionSuggestionPresentationMode { singleCard, returnBriefing };

// The facts of one return.
struct WorkSessionTriggerContext {
    Timestamp now;
    double inactiveDuration = 0;  // seconds away
    bool isFirstSessionOfDay = false;
    bool hasOpenWorkItems = false;
    bool hasStrongBreakpoint = false;  // work was in flight when the user left
    bool hasMeaningfulStateChange = false;

    friend bool operator==(const WorkSessionTriggerContext&, const WorkSessionTriggerContext&) = default;
};

struct WorkSessionTriggerDecision {
    WorkSessionSuggestionScope scope = WorkSessionSuggestionScope::workdayStart;

    friend bool operator==(const WorkSessionTriggerDecision&, const WorkSessionTriggerDecision&) = default;
};

struct AmbrelTriggerPolicy {
    static constexpr double shortResumeThreshold = 720;
    static constexpr double longResumeThreshold = 1800;

    static std::optional<WorkSessionTriggerDecision> decision(const WorkSessionTriggerContext& context);
};

struct WorkSessionSuggestionPresentationPolicy {
    // A briefing for more than one workday-start or long-resume candidate.
    static WorkSessionSuggestionPresentationMode mode(WorkSessionSuggestionScope scope, int candidateCount);
};

// Finds, in a series of idle-time samples, the moment a long idle period turns
// into activity. Its owner resets it by building a new one.
class WorkSessionActivityTransitionTracker {
public:
    WorkSessionActivityTransitionTracker(double resumeThreshold, double activeResetThreshold)
        : resumeThreshold_(resumeThreshold), activeResetThreshold_(activeResetThreshold) {}

    double resumeThreshold() const { return resumeThreshold_; }
    double activeResetThreshold() const { return activeResetThreshold_; }

    // The idle time of the absence that just ended, when a sample of at least
    // the resume threshold is directly followed by one of at most the reset
    // threshold.
    std::optional<double> observe(double idleDuration);

private:
    double resumeThreshold_;
    double activeResetThreshold_;
    std::optional<double> previousIdleDuration_;
};

}  // namespace quenby
