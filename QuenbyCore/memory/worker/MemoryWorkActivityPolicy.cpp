#include "QuenbyCore/memory/worker/MemoryWorkActivityPolicy.h"

#include <algorithm>
#include <map>

#include "QuenbyCore/foundation/Json.h"
#include "QuenbyCore/foundation/JsonPromptText.h"
#include "QuenbyCore/foundation/UnicodeText.h"
#include "QuenbyCore/memory/evidence/GraphemeIndex.h"

namespace quenby {

namespace {

std::string jsonString(const std::string& s) { return writeJSON(Json(s), {.escapeSlashes = true}); }

}  // namespace

std::vector<MemoryWorkActivity> MemoryWorkActivityPolicy::resolve(
    const std::vector<MemoryWorkActivityCandidate>& candidates, const std::set<Uuid>& allowedEventIDs) {
    std::vector<const MemoryWorkActivityCandidate*> kept;
    for (size_t i = 0; i < candidates.size() && i < maximumCandidates; ++i) {
        const auto& c = candidates[i];
        if (text::trimmed(c.title).empty() || text::trimmed(c.summary).empty()) continue;
        if (c.sourceEventIDs.empty() || c.sourceEventIDs.size() > maximumEventsPerCandidate) continue;
        if (!std::all_of(c.sourceEventIDs.begin(), c.sourceEventIDs.end(),
                         [&](const Uuid& id) { return allowedEventIDs.count(id) > 0; }))
            continue;
        kept.push_back(&c);
    }
    std::map<Uuid, int> citations;
    for (const auto* c : kept)
        for (const auto& id : std::set<Uuid>(c->sourceEventIDs.begin(), c->sourceEventIDs.end())) ++citations[id];
    std::vector<MemoryWorkActivity> out;
    for (const auto* c : kept) {
        std::vector<Uuid> own;
        for (const auto& id : c->sourceEventIDs)
            if (citations[id] == 1) own.push_back(id);
        if (own.empty()) continue;
        out.emplace_back(c->title, c->summary, own);
    }
    return out;
}

std::string MemoryWorkActivityPolicy::encodeEntries(const std::vector<PromptEntry>& entries) {
    std::string out = "[";
    for (size_t i = 0; i < entries.size(); ++i) {
        if (i > 0) out += ",";
        out += "{\"id\":" + jsonString(entries[i].id) + ",\"title\":" + jsonString(entries[i].title) +
               ",\"summary\":" + jsonString(entries[i].summary) + "}";
    }
    out += "]";
    return out;
}

std::vector<MemoryWorkActivityPolicy::PromptEntry> MemoryWorkActivityPolicy::promptEntries(
    const MemoryResource& memory) {
    std::vector<PromptEntry> accepted;
    if (!memory.workActivities()) return accepted;
    const auto& activities = *memory.workActivities();
    for (size_t i = 0; i < activities.size() && i < maximumPromptActivities; ++i) {
        const auto& a = activities[i];
        accepted.push_back({a.id, a.title, GraphemeIndex::prefixOf(a.summary, promptSummaryCharacters)});
        try {
            if (encodeEntries(accepted).size() <= promptBudgetBytes) continue;
        } catch (const std::exception&) {
        }
        accepted.pop_back();
    }
    return accepted;
}

std::string MemoryWorkActivityPolicy::promptActivities(const MemoryResource& memory) {
    const auto entries = promptEntries(memory);
    if (entries.empty()) return "[]";
    std::string encoded;
    try {
        encoded = encodeEntries(entries);
    } catch (const std::exception&) {
        return "[]";
    }
    return escapingAngleBrackets(encoded);
}

std::optional<std::vector<std::string>> MemoryWorkActivityPolicy::selectedIDs(
    const std::optional<WorkActivitySelection>& selection, const MemoryResource& memory,
    const std::optional<ActiveWorkEvidence>& previous) {
    std::set<std::string> activityIDs;
    if (memory.workActivities())
        for (const auto& a : *memory.workActivities()) activityIDs.insert(a.id);
    if (activityIDs.empty()) return std::nullopt;

    if (selection) {
        for (const auto& [key, listed] : selection->values) {
            const auto id = Uuid::parse(key);
            if (!id || *id != memory.id()) continue;
            std::set<std::string> shown;
            for (const auto& e : promptEntries(memory)) shown.insert(e.id);
            std::set<std::string> result;
            for (const auto& l : listed)
                if (shown.count(l)) result.insert(l);
            return std::vector<std::string>(result.begin(), result.end());
        }
    }
    std::set<std::string> result;
    if (previous && previous->activityIDs)
        for (const auto& l : *previous->activityIDs)
            if (activityIDs.count(l)) result.insert(l);
    return std::vector<std::string>(result.begin(), result.end());
}

}  // namespace quenby
