#include "QuenbyCore/activework/model/ActiveWorkStateEvidence.h"

namespace quenby {

void to_json(Json& j, const ActiveWorkAnswerScope& v) {
    j = Json::object();
    json::put(j, "requestMemoryID", v.requestMemoryID);
    json::put(j, "requestQuote", v.requestQuote);
    json::put(j, "requestedOutcome", v.requestedOutcome);
    json::put(j, "answeredOutcome", v.answeredOutcome);
}

void from_json(const Json& j, ActiveWorkAnswerScope& v) {
    v.requestMemoryID = json::require<Uuid>(j, "requestMemoryID");
    v.requestQuote = json::require<std::string>(j, "requestQuote");
    v.requestedOutcome = json::require<std::string>(j, "requestedOutcome");
    v.answeredOutcome = json::require<std::string>(j, "answeredOutcome");
}

void to_json(Json& j, const ActiveWorkStateEvidence& v) {
    j = Json::object();
    json::put(j, "kind", v.kind);
    json::put(j, "memoryID", v.memoryID);
    json::put(j, "quote", v.quote);
    json::put(j, "windowStartedAt", v.windowStartedAt);
    json::put(j, "windowEndedAt", v.windowEndedAt);
    json::putOptional(j, "answerScope", v.answerScope);
    json::putOptional(j, "goalCompletion", v.goalCompletion);
}

void from_json(const Json& j, ActiveWorkStateEvidence& v) {
    v.kind = json::require<ActiveWorkStateEvidenceKind>(j, "kind");
    v.memoryID = json::require<Uuid>(j, "memoryID");
    v.quote = json::require<std::string>(j, "quote");
    v.windowStartedAt = json::require<StoredDate>(j, "windowStartedAt");
    v.windowEndedAt = json::require<StoredDate>(j, "windowEndedAt");
    v.answerScope = json::optional<ActiveWorkAnswerScope>(j, "answerScope");
    v.goalCompletion = json::optional<ActiveWorkGoalCompletion>(j, "goalCompletion");
}

}  // namespace quenby
