#pragma once

// What kind of reminder a suggestion card is; the first three come from the
// session triggers, the others from the active-work reply.

#include "QuenbyCore/foundation/Json.h"

namespace quenby {

enum class AmbrelSuggestionKind {
    workdayStart,
    longResume,
    breakpointResume,
    progressRisk,
    waitingResolved,
    commitmentDue,
    nextStep,
};
QUENBY_JSON_ENUM(AmbrelSuggestionKind, {{AmbrelSuggestionKind::workdayStart, "workday_start"},
                                        {AmbrelSuggestionKind::longResume, "long_resume"},
                                        {AmbrelSuggestionKind::breakpointResume, "breakpoint_resume"},
                                        {AmbrelSuggestionKind::progressRisk, "progress_risk"},
                                        {AmbrelSuggestionKind::waitingResolved, "waiting_resolved"},
                                        {AmbrelSuggestionKind::commitmentDue, "commitment_due"},
                                        {AmbrelSuggestionKind::nextStep, "next_step"}})

// The user's verdict on a suggestion card.
enum class AmbrelSuggestionFeedback { useful, notUseful };
QUENBY_JSON_ENUM(AmbrelSuggestionFeedback,
                 {{AmbrelSuggestionFeedback::useful, "useful"}, {AmbrelSuggestionFeedback::notUseful, "not_useful"}})

}  // namespace quenby
