#include "QuenbyCore/activework/model/inference/ActiveWorkInferenceContext.h"

#include <algorithm>
#include <set>

#include "QuenbyCore/foundation/Uuid.h"

namespace quenby {

void to_json(Json& j, const LatestObservationRecord& v) {
    j = Json::object();
    json::put(j, "sourceEventIDs", v.sourceEventIDs);
    json::put(j, "evidenceForm", v.evidenceForm);
    json::put(j, "fields", v.fields);
}

void from_json(const Json& j, LatestObservationRecord& v) {
    v.sourceEventIDs = json::require<std::vector<std::string>>(j, "sourceEventIDs");
    v.evidenceForm = json::require<std::string>(j, "evidenceForm");
    v.fields = json::require<std::map<std::string, std::string>>(j, "fields");
}

std::optional<ActiveWorkObservationEvidence> ActiveWorkInferenceContext::resolve(
    const ActiveWorkObservationReference& reference) const {
    if (reference.sourceEventIDs.empty()) return std::nullopt;
    std::set<Uuid> cited;
    for (const auto& text : reference.sourceEventIDs) {
        const auto id = Uuid::parse(text);
        // A repeated identifier is as suspect as an unreadable one.
        if (!id || !cited.insert(*id).second) return std::nullopt;
    }

    const LatestObservationRecord* match = nullptr;
    for (const auto& record : observations) {
        std::set<Uuid> ids;
        for (const auto& text : record.sourceEventIDs)
            if (const auto id = Uuid::parse(text)) ids.insert(*id);
        if (ids != cited) continue;
        if (match) return std::nullopt;  // ambiguous: two records with one identifier set
        match = &record;
    }
    if (!match) return std::nullopt;

    const auto quote = match->fields.find(reference.field);
    if (quote == match->fields.end()) return std::nullopt;
    const auto timeText = match->fields.find("time");
    if (timeText == match->fields.end()) return std::nullopt;
    const auto observedAt = parseISO8601(timeText->second);
    if (!observedAt) return std::nullopt;
    if (observedAt->secondsSince(cutoff) < -observationWindow || !(*observedAt < cutoff)) return std::nullopt;
    return ActiveWorkObservationEvidence::make(reference, quote->second, *observedAt);
}

}  // namespace quenby
