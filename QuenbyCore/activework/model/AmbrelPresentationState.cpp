#include "QuenbyCore/activework/model/AmbrelPresentationState.h"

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
    return decodeJSON<AmbrelPresentationState>(text);
}

}  // namespace quenby
