#include "QuenbyCore/recommendations/AmbrelTriggerPolicy.h"

namespace quenby {

AmbrelSuggestionKind suggestionKind(WorkSessionSuggestionScope scope) {
    switch (scope) {
        case WorkSessionSuggestionScope::workdayStart:
            return AmbrelSuggestionKind::workdayStart;
        case WorkSessionSuggestionScope::longResume:
            return AmbrelSuggestionKind::longResume;
        case WorkSessionSuggestionScope::breakpointResume:
            break;
    }
    return AmbrelSuggestionKind::breakpointResume;
}

std::optional<WorkSessionTriggerDecision> AmbrelTriggerPolicy::decision(const WorkSessionTriggerContext& context) {
    if (!context.hasOpenWorkItems || !context.hasMeaningfulStateChange) return std::nullopt;
    if (context.isFirstSessionOfDay) return WorkSessionTriggerDecision{WorkSessionSuggestionScope::workdayStart};
    // A duration that is not a number fails both comparisons.
    if (context.inactiveDuration >= longResumeThreshold) {
        return WorkSessionTriggerDecision{WorkSessionSuggestionScope::longResume};
    }
    if (context.inactiveDuration >= shortResumeThreshold && context.hasStrongBreakpoint) {
        return WorkSessionTriggerDecision{WorkSessionSuggestionScope::breakpointResume};
    }
    return std::nullopt;
}

WorkSessionSuggestionPresentationMode WorkSessionSuggestionPresentationPolicy::mode(WorkSessionSuggestionScope scope,
                                                                                    int candidateCount) {
    const bool briefingScope =
        scope == WorkSessionSuggestionScope::workdayStart || scope == WorkSessionSuggestionScope::longResume;
    return briefingScope && candidateCount > 1 ? WorkSessionSuggestionPresentationMode::returnBriefing
                                               : WorkSessionSuggestionPresentationMode::singleCard;
}

std::optional<double> WorkSessionActivityTransitionTracker::observe(double idleDuration) {
    const std::optional<double> previous = previousIdleDuration_;
    previousIdleDuration_ = idleDuration;
    if (previous && *previous >= resumeThreshold_ && idleDuration <= activeResetThreshold_) return previous;
    return std::nullopt;
}

}  // namespace quenby
