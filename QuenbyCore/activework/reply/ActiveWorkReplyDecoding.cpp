// The reply's records, decoded strictly: exact keys, no conversion between
// JSON types, null for an optional key is absent, null for a required key is
// missing. A failure anywhere fails the whole reply.

#include "QuenbyCore/activework/reply/ActiveWorkResponseParser.h"
#include "QuenbyCore/foundation/UnicodeText.h"

namespace quenby {

using Parser = ActiveWorkResponseParser;

void from_json(const Json& j, Parser::AnswerScopeCandidate& v) {
    json::requireObject(j, {});
    v.requestMemoryID = json::require<std::string>(j, "request_memory_id");
    v.requestQuote = json::require<std::string>(j, "request_quote");
    v.requestedOutcome = json::require<std::string>(j, "requested_outcome");
    v.answeredOutcome = json::require<std::string>(j, "answered_outcome");
}

void from_json(const Json& j, Parser::StateEvidenceCandidate& v) {
    json::requireObject(j, {});
    v.kind = json::require<ActiveWorkStateEvidenceKind>(j, "kind");
    v.quote = json::require<std::string>(j, "quote");
    v.memoryID = json::require<std::string>(j, "memory_id");
    v.answerScope = json::optional<Parser::AnswerScopeCandidate>(j, "answer_scope");
    v.goalCompletion = json::optional<ActiveWorkGoalCompletionCandidate>(j, "goal_completion");
}

void from_json(const Json& j, Parser::Candidate& v) {
    json::requireObject(j, {});
    v.stableKey = json::require<std::string>(j, "stable_key");
    v.title = json::require<std::string>(j, "title");
    v.status = json::require<ActiveWorkReplyStatus>(j, "status");
    v.goal = json::optional<ActiveWorkGoalCandidate>(j, "goal");
    v.currentMilestone = json::require<std::string>(j, "current_milestone");
    v.listContent = json::optional<ActiveWorkListContent>(j, "list_content");
    v.dueAt = json::optional<std::string>(j, "due_at");
    v.commitmentParty = json::optional<std::string>(j, "commitment_party");
    v.blocker = json::optional<std::string>(j, "blocker");
    v.confidence = json::require<double>(j, "confidence");
    v.evidenceSummary = json::optional<std::string>(j, "evidence_summary");
    v.evidenceMemoryIDs = json::require<std::vector<std::string>>(j, "evidence_memory_ids");
    // The one lenient value: any other shape is an empty selection.
    v.activitySelection = json::optional<WorkActivitySelection>(j, "activity_ids_by_memory");
    v.stateEvidence = json::optional<Parser::StateEvidenceCandidate>(j, "state_evidence");
    v.latestEvidence = json::optional<std::vector<ActiveWorkObservationReference>>(j, "latest_evidence");
    v.engagementMemoryID = json::optional<std::string>(j, "engagement_memory_id");
    v.engagementQuote = json::optional<std::string>(j, "engagement_quote");
}

void from_json(const Json& j, Parser::SuggestionCandidate& v) {
    json::requireObject(j, {});
    v.kind = json::require<std::string>(j, "kind");
    v.title = json::require<std::string>(j, "title");
    v.message = json::require<std::string>(j, "message");
    v.reason = json::require<std::string>(j, "reason");
    v.relatedStableKeys = json::require<std::vector<std::string>>(j, "related_stable_keys");
    v.evidenceMemoryIDs = json::require<std::vector<std::string>>(j, "evidence_memory_ids");
    v.latestEvidence = json::optional<std::vector<ActiveWorkObservationReference>>(j, "latest_evidence");
}

void from_json(const Json& j, Parser::Envelope& v) {
    json::requireObject(j, {});
    v.items = json::require<std::vector<Parser::Candidate>>(j, "items");
    v.suggestion = json::optional<Parser::SuggestionCandidate>(j, "suggestion");
    v.organizationChanges = json::optional<std::vector<ActiveWorkOrganizationCandidate>>(j, "organization_changes");
}

namespace {

// The standard grammar only; the top level must be an object or an array.
bool isJSONContainer(std::string_view text) {
    if (!text::isValidUTF8(text)) return false;
    try {
        const Json value = parseJSON(text);
        return value.is_object() || value.is_array();
    } catch (const DecodingError&) {
        return false;
    }
}

}  // namespace

std::optional<std::string> ActiveWorkResponseParser::jsonData(std::string_view reply) {
    const std::string trimmed = text::trimmed(reply);
    if (isJSONContainer(trimmed)) return trimmed;
    const size_t first = trimmed.find('{');
    const size_t last = trimmed.rfind('}');
    if (first == std::string::npos || last == std::string::npos || last < first) return std::nullopt;
    std::string inner = trimmed.substr(first, last - first + 1);
    if (isJSONContainer(inner)) return inner;
    return std::nullopt;
}

ActiveWorkResponseParser::Envelope ActiveWorkResponseParser::decodeEnvelope(std::string_view json) {
    return decodeJSON<Envelope>(json);
}

}  // namespace quenby
