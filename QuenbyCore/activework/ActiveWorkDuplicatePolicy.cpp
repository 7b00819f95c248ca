#include "QuenbyCore/activework/ActiveWorkDuplicatePolicy.h"

#include <algorithm>
#include <set>
#include <unordered_set>

#include "QuenbyCore/foundation/UnicodeText.h"

namespace quenby {
namespace {

std::set<Uuid> citedMemories(const ActiveWorkItem& item) {
    std::set<Uuid> ids;
    for (const ActiveWorkEvidence& e : item.evidence) ids.insert(e.memoryID);
    return ids;
}

bool isSubset(const std::set<Uuid>& inner, const std::set<Uuid>& outer) {
    return std::includes(outer.begin(), outer.end(), inner.begin(), inner.end());
}

// The later decision of the two; `a`'s at equal times.
template <typename T, typename Time>
std::optional<T> later(const std::optional<T>& a, const std::optional<T>& b, Time time) {
    if (!a) return b;
    if (!b) return a;
    return time(*b) > time(*a) ? b : a;
}

template <typename T>
std::optional<T> firstPresent(const std::optional<T>& p, const std::optional<T>& o) {
    return p ? p : o;
}

}  // namespace

const ActiveWorkItem& ActiveWorkDuplicatePolicy::preferred(const ActiveWorkItem& a, const ActiveWorkItem& b) {
    const std::set<Uuid> citedA = citedMemories(a);
    const std::set<Uuid> citedB = citedMemories(b);
    if (citedA != citedB) {
        if (isSubset(citedB, citedA)) return a;
        if (isSubset(citedA, citedB)) return b;
    }
    if (a.lastMeaningfulActivityAt != b.lastMeaningfulActivityAt) {
        return b.lastMeaningfulActivityAt > a.lastMeaningfulActivityAt ? b : a;
    }
    if (a.evidence.size() != b.evidence.size()) return b.evidence.size() > a.evidence.size() ? b : a;
    if (a.confidence != b.confidence) return b.confidence > a.confidence ? b : a;
    return text::characterCount(a.currentMilestone) >= text::characterCount(b.currentMilestone) ? a : b;
}

ActiveWorkItem ActiveWorkDuplicatePolicy::merge(const ActiveWorkItem& a, const ActiveWorkItem& b) {
    const bool aPreferred = &preferred(a, b) == &a;
    const ActiveWorkItem& p = aPreferred ? a : b;
    const ActiveWorkItem& o = aPreferred ? b : a;
    ActiveWorkItem merged = p;
    merged.lastMeaningfulActivityAt = std::max<Timestamp>(a.lastMeaningfulActivityAt, b.lastMeaningfulActivityAt);
    merged.confidence = std::max(a.confidence, b.confidence);
    merged.attention = later(a.attention, b.attention, [](const ActiveWorkAttention& x) { return x.decidedAt; });
    merged.grouping = later(a.grouping, b.grouping, [](const ActiveWorkGrouping& x) { return x.decidedAt; });
    merged.organizationProposal = later(a.organizationProposal, b.organizationProposal,
                                        [](const ActiveWorkOrganizationProposal& x) { return x.proof.endedAt; });
    merged.goal = firstPresent(p.goal, o.goal);
    merged.dueAt = firstPresent(p.dueAt, o.dueAt);
    merged.commitmentParty = firstPresent(p.commitmentParty, o.commitmentParty);
    merged.blocker = firstPresent(p.blocker, o.blocker);
    merged.evidenceSummary = firstPresent(p.evidenceSummary, o.evidenceSummary);
    std::vector<ActiveWorkEvidence> evidence = p.evidence;
    evidence.insert(evidence.end(), o.evidence.begin(), o.evidence.end());
    merged.evidence = ActiveWorkEvidence::merged(evidence);
    std::vector<WorkContextTarget> targets;
    std::unordered_set<std::string> seen;
    for (const auto* list : {&p.contextTargets, &o.contextTargets}) {
        if (!*list) continue;
        for (const WorkContextTarget& t : **list) {
            if (seen.insert(t.id()).second) targets.push_back(t);
        }
    }
    merged.contextTargets = std::move(targets);
    return merged;
}

ActiveWorkDuplicatePolicy::Resolution ActiveWorkDuplicatePolicy::collapse(const std::vector<ActiveWorkItem>& items) {
    Resolution r;
    for (const ActiveWorkItem& item : items) {
        r.stableKeyAliases[item.stableKey] = item.stableKey;
        r.itemIDAliases[item.id] = item.id;
        const auto found = std::find_if(r.items.begin(), r.items.end(),
                                        [&](const ActiveWorkItem& kept) { return kept.stableKey == item.stableKey; });
        if (found == r.items.end()) {
            r.items.push_back(item);
            continue;
        }
        const std::string foundKey = found->stableKey;
        const Uuid foundID = found->id;
        *found = merge(*found, item);
        for (auto& [key, target] : r.stableKeyAliases) {
            if (target == foundKey || target == item.stableKey) target = found->stableKey;
        }
        r.stableKeyAliases[foundKey] = found->stableKey;
        r.stableKeyAliases[item.stableKey] = found->stableKey;
        for (auto& [id, target] : r.itemIDAliases) {
            if (target == foundID || target == item.id) target = found->id;
        }
        r.itemIDAliases[foundID] = found->id;
        r.itemIDAliases[item.id] = found->id;
    }
    return r;
}

ActiveWorkSnapshot ActiveWorkDuplicatePolicy::collapse(const ActiveWorkSnapshot& snapshot) {
    Resolution r = collapse(snapshot.workItems);
    if (r.items == snapshot.workItems) return snapshot;
    std::optional<AmbrelSuggestion> suggestion = snapshot.suggestion;
    if (suggestion) {
        std::vector<Uuid> related;
        for (const Uuid& id : suggestion->relatedWorkItemIDs) {
            const auto alias = r.itemIDAliases.find(id);
            if (alias != r.itemIDAliases.end()) related.push_back(alias->second);
        }
        suggestion->relatedWorkItemIDs = uniqueIdentifiers(related);
    }
    ActiveWorkSnapshot result = snapshot;
    result.sourceMemoryIDs = uniqueIdentifiers(snapshot.sourceMemoryIDs);
    result.workItems = std::move(r.items);
    result.suggestion = std::move(suggestion);
    return result;
}

}  // namespace quenby
