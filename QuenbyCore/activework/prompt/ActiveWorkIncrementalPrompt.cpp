#include "QuenbyCore/activework/prompt/ActiveWorkIncrementalPrompt.h"

#include <exception>

#include "QuenbyCore/foundation/Json.h"
#include "QuenbyCore/foundation/JsonPromptText.h"
#include "QuenbyCore/foundation/UnicodeText.h"

namespace quenby {
namespace {

// The goal's sources are shown by memory only: their quotes were checked
// when the goal was accepted.
Json goalJSON(const ActiveWorkGoal::Definition& definition) {
    Json j = Json::object();
    json::put(j, "object", definition.object);
    json::put(j, "outcome", definition.outcome);
    json::put(j, "completionCriteria", definition.completionCriteria);
    json::put(j, "kind", std::string(rawValue(definition.kind)));
    if (definition.basis) json::put(j, "basis", std::string(rawValue(*definition.basis)));
    Json sources = Json::array();
    for (const ActiveWorkDecisionProof& source : definition.sources) sources.push_back(json::encodeValue(source.memoryID));
    j["source_memory_ids"] = std::move(sources);
    return j;
}

Json itemJSON(const ActiveWorkItem& item) {
    Json j = Json::object();
    json::put(j, "stable_key", item.stableKey);
    json::put(j, "title", item.title);
    json::put(j, "status", std::string(rawValue(canonical(item.status))));
    json::put(j, "current_milestone", item.currentMilestone);
    json::putOptional(j, "due_at", item.dueAt);
    json::putOptional(j, "commitment_party", item.commitmentParty);
    json::putOptional(j, "blocker", item.blocker);
    json::putOptional(j, "evidence_summary", item.evidenceSummary);
    json::put(j, "last_activity_at", item.lastMeaningfulActivityAt);
    Json ids = Json::array();
    Json windows = Json::array();
    for (const ActiveWorkEvidence& evidence : item.evidence) {
        ids.push_back(json::encodeValue(evidence.memoryID));
        Json source = Json::object();
        json::put(source, "id", evidence.memoryID);
        json::put(source, "start", evidence.windowStartedAt);
        json::put(source, "end", evidence.windowEndedAt);
        windows.push_back(std::move(source));
    }
    j["evidence_memory_ids"] = std::move(ids);
    j["evidence_metadata"] = std::move(windows);
    j["previous_latest_sources"] =
        json::encodeValue(item.latestEvidence.value_or(std::vector<ActiveWorkObservationEvidence>{}));
    if (item.goal) {
        j["goal"] = goalJSON(item.goal->definition);
        json::put(j, "goal_revision", item.goal->revision());
    }
    return j;
}

}  // namespace

std::string ActiveWorkIncrementalPrompt::previous(const ActiveWorkSnapshot& snapshot) {
    try {
        Json items = Json::array();
        for (const ActiveWorkItem& item : snapshot.workItems) items.push_back(itemJSON(item));
        return escapingAngleBrackets(text::sanitizeUTF8(encodeCompact(items)));
    } catch (const std::exception&) {
        return unavailableText;
    }
}

}  // namespace quenby
