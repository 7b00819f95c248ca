#include "QuenbyCore/activework/model/AmbrelPresentationState.h"

#include <algorithm>
#include <iterator>

#include "QuenbyCore/activework/model/AmbrelSuggestion.h"

namespace quenby {

namespace {

// A missing or null key takes the empty default.
template <class T>
T orEmpty(const Json& j, std::string_view key) {
    return json::optional<T>(j, key).value_or(T{});
}

}  // namespace

AmbrelPresentationState AmbrelPresentationState::make(AmbrelPresentationState state) {
    state.presentedSuggestionIDs = uniqueIdentifiers(state.presentedSuggestionIDs);
    return state;
}

void to_json(Json& j, const AmbrelPresentationState& v) {
    j = Json::object();
    json::putOptional(j, "lastPresentedSuggestionID", v.lastPresentedSuggestionID);
    json::putOptional(j, "lastPresentedAt", v.lastPresentedAt);
    json::putOptional(j, "lastUserActivityAt", v.lastUserActivityAt);
    json::put(j, "feedbackBySuggestionID", v.feedbackBySuggestionID);
    json::put(j, "itemDispositionsByStableKey", v.itemDispositionsByStableKey);
    json::put(j, "completedItemSnapshotsByStableKey", v.completedItemSnapshotsByStableKey);
    json::put(j, "itemStatusCorrectionsByStableKey", v.itemStatusCorrectionsByStableKey);
    json::put(j, "itemAttentionByStableKey", v.itemAttentionByStableKey);
    json::put(j, "itemGroupingByStableKey", v.itemGroupingByStableKey);
    json::put(j, "presentedSuggestionIDs", v.presentedSuggestionIDs);
    json::put(j, "recommendationTraces", v.recommendationTraces);
    json::put(j, "recommendationRecords", v.recommendationRecords);
}

void from_json(const Json& j, AmbrelPresentationState& v) {
    json::requireObject(j, {});
    AmbrelPresentationState s;
    s.lastPresentedSuggestionID = json::optional<Uuid>(j, "lastPresentedSuggestionID");
    s.lastPresentedAt = json::optional<StoredDate>(j, "lastPresentedAt");
    s.lastUserActivityAt = json::optional<StoredDate>(j, "lastUserActivityAt");
    s.feedbackBySuggestionID = orEmpty<decltype(s.feedbackBySuggestionID)>(j, "feedbackBySuggestionID");
    s.itemDispositionsByStableKey = orEmpty<decltype(s.itemDispositionsByStableKey)>(j, "itemDispositionsByStableKey");
    s.completedItemSnapshotsByStableKey =
        orEmpty<decltype(s.completedItemSnapshotsByStableKey)>(j, "completedItemSnapshotsByStableKey");
    s.itemStatusCorrectionsByStableKey =
        orEmpty<decltype(s.itemStatusCorrectionsByStableKey)>(j, "itemStatusCorrectionsByStableKey");
    s.itemAttentionByStableKey = orEmpty<decltype(s.itemAttentionByStableKey)>(j, "itemAttentionByStableKey");
    s.itemGroupingByStableKey = orEmpty<decltype(s.itemGroupingByStableKey)>(j, "itemGroupingByStableKey");
    s.presentedSuggestionIDs = orEmpty<std::vector<Uuid>>(j, "presentedSuggestionIDs");
    s.recommendationTraces = orEmpty<std::vector<AmbrelRecommendationTrace>>(j, "recommendationTraces");
    s.recommendationRecords = orEmpty<std::vector<AmbrelRecommendationRecord>>(j, "recommendationRecords");
    v = AmbrelPresentationState::make(std::move(s));
}

std::string encodePresentationFile(const AmbrelPresentationState& state) {
    return encodeJSON(state, {.pretty = true});
}

AmbrelPresentationState decodePresentationFile(std::string_view text) {
    const Json root = parseJSON(text);
    // The program writes nine of the keys into every file: an object holding
    // none of them is something else, which reading as the empty state would
    // let the next save replace unseen.
    if (root.is_object() && !root.empty()) {
        static constexpr std::string_view keys[] = {
            "lastPresentedSuggestionID",         "lastPresentedAt",
            "lastUserActivityAt",                "feedbackBySuggestionID",
            "itemDispositionsByStableKey",       "completedItemSnapshotsByStableKey",
            "itemStatusCorrectionsByStableKey",  "itemAttentionByStableKey",
            "itemGroupingByStableKey",           "presentedSuggestionIDs",
            "recommendationTraces",              "recommendationRecords"};
        if (std::none_of(std::begin(keys), std::end(keys), [&](std::string_view key) { return root.contains(key); }))
            throw DecodingError("presentation.json: none of the presentation state's keys");
    }
    return json::decodeValue<AmbrelPresentationState>(root, {});
}

}  // namespace quenby
