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

namespace {

// The identifier aliases of a collapse, kept as classes of identifiers that
// share a target, so that pointing a whole class at a new target is one
// union instead of a pass over every alias.
class IdentifierAliases {
public:
    // `id` stands for itself again.
    void standsForItself(const Uuid& id) { member_[id] = classOf(id); }
    // Every identifier that stood for `a` or `b` stands for `target` (one of
    // the two), and so do `a` and `b` themselves.
    void fold(const Uuid& a, const Uuid& b, const Uuid& target) {
        const size_t ca = classOf(a);
        const size_t cb = classOf(b);
        size_t root = ca;
        if (ca != cb) {
            root = size_[ca] >= size_[cb] ? ca : cb;
            const size_t other = root == ca ? cb : ca;
            parent_[other] = root;
            size_[root] += size_[other];
        }
        classes_.erase(a);
        classes_.erase(b);
        label_[root] = target;
        classes_[target] = root;
        member_[a] = root;
        member_[b] = root;
    }
    std::map<Uuid, Uuid> resolved() {
        std::map<Uuid, Uuid> aliases;
        for (const auto& [id, node] : member_) aliases.emplace(id, label_[find(node)]);
        return aliases;
    }

private:
    size_t classOf(const Uuid& target) {
        auto [at, inserted] = classes_.try_emplace(target, parent_.size());
        if (inserted) {
            parent_.push_back(at->second);
            size_.push_back(1);
            label_.push_back(target);
        }
        return find(at->second);
    }
    size_t find(size_t node) {
        while (parent_[node] != node) node = parent_[node] = parent_[parent_[node]];
        return node;
    }

    std::map<Uuid, size_t> classes_;  // target -> its class
    std::map<Uuid, size_t> member_;   // identifier -> the class of its target
    std::vector<size_t> parent_;
    std::vector<size_t> size_;
    std::vector<Uuid> label_;
};

}  // namespace

ActiveWorkDuplicatePolicy::Resolution ActiveWorkDuplicatePolicy::collapse(const std::vector<ActiveWorkItem>& items) {
    Resolution r;
    std::map<std::string, size_t> positions;  // key -> its item in r.items
    IdentifierAliases ids;
    for (const ActiveWorkItem& item : items) {
        // Items fold only under equal keys, and a fold keeps the key: every key stands for itself.
        r.stableKeyAliases[item.stableKey] = item.stableKey;
        ids.standsForItself(item.id);
        const auto [found, isNew] = positions.try_emplace(item.stableKey, r.items.size());
        if (isNew) {
            r.items.push_back(item);
            continue;
        }
        ActiveWorkItem& kept = r.items[found->second];
        const Uuid keptID = kept.id;
        kept = merge(kept, item);
        ids.fold(keptID, item.id, kept.id);
    }
    r.itemIDAliases = ids.resolved();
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
