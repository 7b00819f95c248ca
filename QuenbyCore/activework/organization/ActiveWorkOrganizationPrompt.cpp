#include "QuenbyCore/activework/organization/ActiveWorkOrganizationPrompt.h"

#include <algorithm>
#include <set>
#include <vector>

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

Json contextJSON(const std::optional<ActiveWorkSnapshot>& previous,
                 const std::optional<AmbrelPresentationState>& presentation) {
    const std::vector<ActiveWorkItem> noItems;
    const std::vector<ActiveWorkItem>& items = previous ? previous->workItems : noItems;
    std::set<std::string> presentKeys;
    for (const ActiveWorkItem& item : items) presentKeys.insert(item.stableKey);

    Json itemsJSON = Json::array();
    for (const ActiveWorkItem& item : items) {
        Json j = Json::object();
        j["stableKey"] = item.stableKey;
        if (item.attention) j["attention"] = attentionJSON(*item.attention);
        if (item.grouping) j["grouping"] = groupingJSON(*item.grouping);
        itemsJSON.push_back(std::move(j));
    }

    const AmbrelPresentationState none;
    const AmbrelPresentationState& state = presentation ? *presentation : none;

    // Steps of outcomes still in the list, in code-point order of their keys.
    std::vector<const ActiveWorkItem*> steps;
    for (const auto& [_, completed] : state.completedItemSnapshotsByStableKey) {
        if (completed.grouping && completed.grouping->parentKey && presentKeys.contains(*completed.grouping->parentKey))
            steps.push_back(&completed);
    }
    std::stable_sort(steps.begin(), steps.end(),
                     [](const ActiveWorkItem* a, const ActiveWorkItem* b) { return a->stableKey < b->stableKey; });
    if (steps.size() > Prompt::maximumCompletedSteps) steps.resize(Prompt::maximumCompletedSteps);
    Json stepsJSON = Json::array();
    for (const ActiveWorkItem* step : steps) {
        stepsJSON.push_back(Json::object({{"stableKey", step->stableKey},
                                          {"parentKey", *step->grouping->parentKey},
                                          {"outcome", step->goal ? step->goal->definition.outcome : step->title}}));
    }

    return Json::object(
        {{"items", std::move(itemsJSON)},
         {"attentionFeedback", presentEntries(state.itemAttentionByStableKey, presentKeys, attentionJSON)},
         {"groupingFeedback", presentEntries(state.itemGroupingByStableKey, presentKeys, groupingJSON)},
         {"completedSteps", std::move(stepsJSON)}});
}

}  // namespace

std::string ActiveWorkOrganizationPrompt::context(const std::optional<ActiveWorkSnapshot>& previous,
                                                  const std::optional<AmbrelPresentationState>& presentation) {
    std::string encoded;
    try {
        encoded = escapingAngleBrackets(encodeCompact(contextJSON(previous, presentation)));
    } catch (const std::exception&) {
        encoded = "{}";
    }
    return "\n<work_organization>\n" + encoded + "\n</work_organization>";
}

}  // namespace quenby
