#include "QuenbyCore/activework/model/ActiveWorkItem.h"

#include <unordered_set>

#include "QuenbyCore/foundation/UnicodeText.h"

namespace quenby {

std::string ActiveWorkItem::normalizedStableKey(std::string_view key, std::string_view fallback) {
    std::string source = text::trimmed(key);
    if (source.empty()) source = std::string(fallback);
    std::string dashed;
    bool inRun = false;
    for (char32_t c : text::toUTF32(text::lowercased(source))) {
        if (text::isLetterOrNumber(c)) {
            text::appendUTF8(dashed, c);
            inRun = false;
        } else if (!inRun) {
            dashed.push_back('-');
            inRun = true;
        }
    }
    const size_t first = dashed.find_first_not_of('-');
    if (first == std::string::npos) return "work-item";
    dashed = dashed.substr(first, dashed.find_last_not_of('-') - first + 1);
    return text::characterPrefix(dashed, maximumStableKeyCharacters);
}

ActiveWorkItem ActiveWorkItem::normalized(ActiveWorkItem fields) {
    ActiveWorkItem item = std::move(fields);
    item.stableKey = normalizedStableKey(item.stableKey, item.title);
    if (item.listContent) item.listContent = item.listContent->bound(item.currentMilestone, item.blocker);
    if (!(item.confidence > 0)) item.confidence = 0;  // NaN too: nothing to clamp it to but 0
    else if (item.confidence > 1) item.confidence = 1;
    item.evidence = ActiveWorkEvidence::merged(item.evidence);
    if (item.contextTargets) {
        std::vector<WorkContextTarget> unique;
        std::unordered_set<std::string> seen;
        for (auto& target : *item.contextTargets)
            if (seen.insert(target.id()).second) unique.push_back(std::move(target));
        item.contextTargets = std::move(unique);
    }
    return item;
}

std::vector<std::string> ActiveWorkItem::citationPaths() const {
    std::vector<std::string> all;
    for (const auto& e : evidence) {
        auto paths = e.citationPaths();
        all.insert(all.end(), paths.begin(), paths.end());
    }
    return uniquePaths(all);
}

const WorkContextTarget* ActiveWorkItem::primaryContextTarget() const {
    if (!contextTargets || contextTargets->empty()) return nullptr;
    return &contextTargets->front();
}

ActiveWorkItemStatus ActiveWorkItem::displayStatus() const {
    return isShelved() ? ActiveWorkItemStatus::shelved : canonical(status);
}

void to_json(Json& j, const ActiveWorkItem& v) {
    j = Json::object();
    json::put(j, "id", v.id);
    json::put(j, "stableKey", v.stableKey);
    json::put(j, "title", v.title);
    json::put(j, "status", v.status);
    json::put(j, "currentMilestone", v.currentMilestone);
    json::putOptional(j, "listContent", v.listContent);
    json::put(j, "lastMeaningfulActivityAt", v.lastMeaningfulActivityAt);
    json::putOptional(j, "dueAt", v.dueAt);
    json::putOptional(j, "commitmentParty", v.commitmentParty);
    json::putOptional(j, "blocker", v.blocker);
    json::putOptional(j, "evidenceSummary", v.evidenceSummary);
    json::put(j, "confidence", v.confidence);
    json::put(j, "evidence", v.evidence);
    json::putOptional(j, "contextTargets", v.contextTargets);
    json::putOptional(j, "stateEvidence", v.stateEvidence);
    json::putOptional(j, "latestEvidence", v.latestEvidence);
    json::putOptional(j, "attention", v.attention);
    json::putOptional(j, "grouping", v.grouping);
    json::putOptional(j, "organizationProposal", v.organizationProposal);
    json::putOptional(j, "goal", v.goal);
}

void from_json(const Json& j, ActiveWorkItem& v) {
    v.id = json::require<Uuid>(j, "id");
    v.stableKey = json::require<std::string>(j, "stableKey");
    v.title = json::require<std::string>(j, "title");
    v.status = json::require<ActiveWorkItemStatus>(j, "status");
    v.currentMilestone = json::require<std::string>(j, "currentMilestone");
    v.listContent = json::optional<ActiveWorkListContent>(j, "listContent");
    v.lastMeaningfulActivityAt = json::require<StoredDate>(j, "lastMeaningfulActivityAt");
    v.dueAt = json::optional<StoredDate>(j, "dueAt");
    v.commitmentParty = json::optional<std::string>(j, "commitmentParty");
    v.blocker = json::optional<std::string>(j, "blocker");
    v.evidenceSummary = json::optional<std::string>(j, "evidenceSummary");
    v.confidence = json::require<double>(j, "confidence");
    v.evidence = json::require<std::vector<ActiveWorkEvidence>>(j, "evidence");
    v.contextTargets = json::optional<std::vector<WorkContextTarget>>(j, "contextTargets");
    v.stateEvidence = json::optional<ActiveWorkStateEvidence>(j, "stateEvidence");
    v.latestEvidence = json::optional<std::vector<ActiveWorkObservationEvidence>>(j, "latestEvidence");
    v.attention = json::optional<ActiveWorkAttention>(j, "attention");
    v.grouping = json::optional<ActiveWorkGrouping>(j, "grouping");
    v.organizationProposal = json::optional<ActiveWorkOrganizationProposal>(j, "organizationProposal");
    v.goal = json::optional<ActiveWorkGoal>(j, "goal");
}

}  // namespace quenby
