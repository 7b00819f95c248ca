#pragma once

// The user's side of the active-work list, the content of "presentation.json":
// what the panel last presented, the verdicts on cards, the decisions on items
// by stable key, and the recommendation records and traces. Plain value; every
// component works on a copy and hands back a whole new state to save.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "QuenbyCore/activework/model/ActiveWorkItem.h"
#include "QuenbyCore/activework/model/ActiveWorkItemDisposition.h"
#include "QuenbyCore/activework/model/ActiveWorkItemStatusCorrection.h"
#include "QuenbyCore/activework/model/AmbrelSuggestionKind.h"
#include "QuenbyCore/activework/model/organization/ActiveWorkAttention.h"
#include "QuenbyCore/activework/model/organization/ActiveWorkGrouping.h"
#include "QuenbyCore/activework/model/recommendations/AmbrelRecommendationRecord.h"
#include "QuenbyCore/activework/model/recommendations/AmbrelRecommendationTrace.h"
#include "QuenbyCore/foundation/Json.h"
#include "QuenbyCore/foundation/StoredDate.h"
#include "QuenbyCore/foundation/Uuid.h"

namespace quenby {

struct AmbrelPresentationState {
    std::optional<Uuid> lastPresentedSuggestionID;
    std::optional<StoredDate> lastPresentedAt;
    std::optional<StoredDate> lastUserActivityAt;
    std::map<std::string, AmbrelSuggestionFeedback> feedbackBySuggestionID;  // by suggestion id text
    std::map<std::string, ActiveWorkItemDisposition> itemDispositionsByStableKey;
    std::map<std::string, ActiveWorkItem> completedItemSnapshotsByStableKey;
    std::map<std::string, ActiveWorkItemStatusCorrection> itemStatusCorrectionsByStableKey;
    std::map<std::string, ActiveWorkAttention> itemAttentionByStableKey;
    std::map<std::string, ActiveWorkGrouping> itemGroupingByStableKey;
    std::vector<Uuid> presentedSuggestionIDs;  // oldest first, no repeats after construction
    std::vector<AmbrelRecommendationTrace> recommendationTraces;
    std::vector<AmbrelRecommendationRecord> recommendationRecords;

    // The constructor: `state` with repeated presented suggestion ids removed
    // (first kept). Decoding goes through it too.
    static AmbrelPresentationState make(AmbrelPresentationState state);

    friend bool operator==(const AmbrelPresentationState&, const AmbrelPresentationState&) = default;
};

// The three optional fields are omitted when absent; the nine others are
// always written. Every key may be missing or null (its default); unknown keys
// are ignored; a malformed value fails the whole decode. Throws DecodingError.
void to_json(Json& j, const AmbrelPresentationState& v);
void from_json(const Json& j, AmbrelPresentationState& v);

// The file's text: the shared encoding, pretty printed. Throws EncodingError.
std::string encodePresentationFile(const AmbrelPresentationState& state);
// Throws DecodingError, also for a non-empty object holding none of the keys
// (not a presentation state).
AmbrelPresentationState decodePresentationFile(std::string_view text);

}  // namespace quenby
