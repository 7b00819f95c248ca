#include "QuenbyCore/activework/organization/ActiveWorkOrganizationPrompt.h"

#include <algorithm>
#include <climits>
#include <functional>
#include <set>
#include <vector>

#include "QuenbyCore/activework/ActiveWorkDecisionBudget.h"
#include "QuenbyCore/foundation/Json.h"
#include "QuenbyCore/foundation/JsonPromptText.h"
#include "QuenbyCore/foundation/UnicodeText.h"

namespace quenby {
namespace {

using Prompt = ActiveWorkOrganizationPrompt;

std::string bounded(const std::string& text) {
    return text::characterPrefix(text, Prompt::maximumTextCharacters);
}

// Proofs are left out: the decisions are trusted as they stand.
Json attentionJSON(const ActiveWorkAttention& attention) {
    Json j = Json::object();
    j["isShelved"] = attention.isShelved;
    j["origin"] = rawValue(attention.origin);
    j["reason"] = bounded(attention.reason);
    j["decidedAt"] = json::encodeValue(attention.decidedAt);
    if (attention.resumeWhen) j["resumeWhen"] = bounded(*attention.resumeWhen);
    return j;
}

// Proofs and goal bindings are left out.
Json groupingJSON(const ActiveWorkGrouping& grouping) {
    Json j = Json::object();
    if (grouping.parentKey) j["parentKey"] = *grouping.parentKey;
    j["kind"] = rawValue(grouping.kind);
    j["reason"] = bounded(grouping.reason);
    j["decidedAt"] = json::encodeValue(grouping.decidedAt);
    j["isUserDecision"] = grouping.isUserDecision;
    return j;
}

template <class Value>
Json presentEntries(const std::map<std::string, Value>& decisions, const std::set<std::string>& presentKeys,
                    Json (*convert)(const Value&)) {
    Json j = Json::object();
    for (const auto& [key, value] : decisions)
        if (presentKeys.contains(key)) j[key] = convert(value);
    return j;
}

const std::vector<ActiveWorkItem>& itemsOf(const std::optional<ActiveWorkSnapshot>& previous) {
    static const std::vector<ActiveWorkItem> noItems;
    return previous ? previous->workItems : noItems;
}

const AmbrelPresentationState& stateOf(const std::optional<AmbrelPresentationState>& presentation) {
    static const AmbrelPresentationState none;
    return presentation ? *presentation : none;
}

// Completed steps under present items, in code-point order of their keys.
std::vector<const ActiveWorkItem*> stepsUnder(const AmbrelPresentationState& state,
                                              const std::set<std::string>& presentKeys) {
    std::vector<const ActiveWorkItem*> steps;
    for (const auto& [_, completed] : state.completedItemSnapshotsByStableKey) {
        if (completed.grouping && completed.grouping->parentKey && presentKeys.contains(*completed.grouping->parentKey))
            steps.push_back(&completed);
    }
    std::stable_sort(steps.begin(), steps.end(),
                     [](const ActiveWorkItem* a, const ActiveWorkItem* b) { return a->stableKey < b->stableKey; });
    return steps;
}

Json itemJSON(const ActiveWorkItem& item) {
    Json j = Json::object();
    j["stableKey"] = item.stableKey;
    if (item.attention) j["attention"] = attentionJSON(*item.attention);
    if (item.grouping) j["grouping"] = groupingJSON(*item.grouping);
    return j;
}

Json stepJSON(const ActiveWorkItem& step) {
    return Json::object({{"stableKey", step.stableKey},
                         {"parentKey", *step.grouping->parentKey},
                         {"outcome", step.goal ? step.goal->definition.outcome : step.title}});
}

// The context of the items whose index `kept` marks (all without it).
Json contextJSON(const std::vector<ActiveWorkItem>& items, const AmbrelPresentationState& state,
                 const std::vector<bool>* kept = nullptr) {
    std::set<std::string> presentKeys;
    Json itemsJSON = Json::array();
    for (size_t i = 0; i < items.size(); ++i) {
        if (kept && !(*kept)[i]) continue;
        presentKeys.insert(items[i].stableKey);
        itemsJSON.push_back(itemJSON(items[i]));
    }
    std::vector<const ActiveWorkItem*> steps = stepsUnder(state, presentKeys);
    if (steps.size() > Prompt::maximumCompletedSteps) steps.resize(Prompt::maximumCompletedSteps);
    Json stepsJSON = Json::array();
    for (const ActiveWorkItem* step : steps) stepsJSON.push_back(stepJSON(*step));

    return Json::object(
        {{"items", std::move(itemsJSON)},
         {"attentionFeedback", presentEntries(state.itemAttentionByStableKey, presentKeys, attentionJSON)},
         {"groupingFeedback", presentEntries(state.itemGroupingByStableKey, presentKeys, groupingJSON)},
         {"completedSteps", std::move(stepsJSON)}});
}

std::string tagged(const std::function<Json()>& context) {
    std::string encoded;
    try {
        encoded = escapingAngleBrackets(encodeCompact(context()));
    } catch (const std::exception&) {
        encoded = "{}";
    }
    return "\n<work_organization>\n" + encoded + "\n</work_organization>";
}

int64_t encodedCharacters(const Json& value) {
    return static_cast<int64_t>(text::characterCount(escapingAngleBrackets(encodeCompact(value))));
}

// The latest decision on an item, its own or stored for its key.
Timestamp latestDecision(const ActiveWorkItem& item, const AmbrelPresentationState& state) {
    Timestamp latest = Timestamp::fromMicroseconds(INT64_MIN);
    auto consider = [&](Timestamp t) { latest = std::max(latest, t); };
    if (item.attention) consider(item.attention->decidedAt);
    if (item.grouping) consider(item.grouping->decidedAt);
    if (auto a = state.itemAttentionByStableKey.find(item.stableKey); a != state.itemAttentionByStableKey.end())
        consider(a->second.decidedAt);
    if (auto g = state.itemGroupingByStableKey.find(item.stableKey); g != state.itemGroupingByStableKey.end())
        consider(g->second.decidedAt);
    return latest;
}

}  // namespace

std::string ActiveWorkOrganizationPrompt::context(const std::optional<ActiveWorkSnapshot>& previous,
                                                  const std::optional<AmbrelPresentationState>& presentation) {
    return tagged([&] { return contextJSON(itemsOf(previous), stateOf(presentation)); });
}

std::string ActiveWorkOrganizationPrompt::context(const std::optional<ActiveWorkSnapshot>& previous,
                                                  const AmbrelPresentationState& presentation,
                                                  const std::set<std::string>& shownKeys, int64_t budget) {
    std::string whole = context(previous, presentation);
    if (static_cast<int64_t>(text::characterCount(whole)) <= budget) return whole;
    const std::vector<ActiveWorkItem>& items = itemsOf(previous);
    // Each item with what is decided for its key, priced by its JSON members
    // and their commas; the empty block is always there.
    std::vector<ActiveWorkDecisionBudget::Entry> entries;
    try {
        const std::vector<const ActiveWorkItem*> allSteps = stepsUnder(presentation, [&] {
            std::set<std::string> keys;
            for (const ActiveWorkItem& item : items) keys.insert(item.stableKey);
            return keys;
        }());
        std::set<std::string> priced;
        for (const ActiveWorkItem& item : items) {
            int64_t cost = encodedCharacters(itemJSON(item)) + 1;
            if (priced.insert(item.stableKey).second) {
                // A member "key":{...} and its comma: the one-member object less one brace.
                if (auto a = presentation.itemAttentionByStableKey.find(item.stableKey);
                    a != presentation.itemAttentionByStableKey.end())
                    cost += encodedCharacters(Json::object({{item.stableKey, attentionJSON(a->second)}})) - 1;
                if (auto g = presentation.itemGroupingByStableKey.find(item.stableKey);
                    g != presentation.itemGroupingByStableKey.end())
                    cost += encodedCharacters(Json::object({{item.stableKey, groupingJSON(g->second)}})) - 1;
                for (const ActiveWorkItem* step : allSteps)
                    if (*step->grouping->parentKey == item.stableKey) cost += encodedCharacters(stepJSON(*step)) + 1;
            }
            entries.push_back({item.stableKey, latestDecision(item, presentation), cost});
        }
    } catch (const std::exception&) {
        return tagged([] { return Json::object(); });
    }
    const int64_t empty = static_cast<int64_t>(text::characterCount(
        tagged([&] { return contextJSON({}, presentation); })));
    const std::vector<bool> kept = ActiveWorkDecisionBudget::listed(entries, shownKeys, budget - empty);
    return tagged([&] { return contextJSON(items, presentation, &kept); });
}

}  // namespace quenby
