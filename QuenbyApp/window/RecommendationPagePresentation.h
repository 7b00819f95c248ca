#pragma once

// The recommendation page as plain data: the search over the stored
// recommendation records, the empty states, the proactive switch's texts and
// one history card per record (kind and delivery labels, the work-item box,
// the context button, the feedback mark). Derived afresh from the model's
// records, the switch and the search text as typed on every redraw.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "QuenbyApp/window/AmbrelTheme.h"
#include "QuenbyCore/activework/model/recommendations/AmbrelRecommendationRecord.h"

namespace quenby::app {

class LocalTimeText;

// The records whose title, message, reason, work-item title or progress holds
// `searchText` (trimmed, both sides lower-cased), in their given order; all of
// them when the trimmed text is empty.
std::vector<AmbrelRecommendationRecord> filteredRecommendations(const std::vector<AmbrelRecommendationRecord>& records,
                                                                std::string_view searchText);

struct RecommendationEmptyState {
    std::string symbol;
    std::string title;
    std::string detail;

    friend bool operator==(const RecommendationEmptyState&, const RecommendationEmptyState&) = default;
};
// Keyed on the search text as typed, before trimming.
RecommendationEmptyState recommendationEmptyState(std::string_view searchText);

std::string suggestionKindLabel(AmbrelSuggestionKind kind);

struct RecommendationDeliveryLabel {
    std::string text;
    KitTint tint = KitTint::secondary;

    friend bool operator==(const RecommendationDeliveryLabel&, const RecommendationDeliveryLabel&) = default;
};
RecommendationDeliveryLabel deliveryLabel(AmbrelRecommendationDeliveryState state);

// "✓ 有用" or "× 没用"; none without feedback.
std::optional<std::string> feedbackMark(const std::optional<AmbrelSuggestionFeedback>& feedback);
// The switch row's detail for the switch's state.
std::string recommendationSwitchDetail(bool enabled);
// The system symbol of the context button for a target of `kind`.
std::string contextTargetSymbol(WorkContextTargetKind kind);

// The box of the item the user was working on when the card was formed.
struct RecommendationWorkItemBox {
    std::string heading;                  // "当时在处理 · " and the item's title
    std::optional<std::string> progress;  // as stored, untrimmed; none when blank

    friend bool operator==(const RecommendationWorkItemBox&, const RecommendationWorkItemBox&) = default;
};
// None without a work-item title, whatever the progress.
std::optional<RecommendationWorkItemBox> workItemBox(const AmbrelRecommendationRecord& record);

struct RecommendationContextButton {
    std::string symbol;
    std::string title;  // the target's action title
    WorkContextTarget target;

    friend bool operator==(const RecommendationContextButton&, const RecommendationContextButton&) = default;
};

struct RecommendationCardContent {
    Uuid id;
    std::string kindLabel;
    RecommendationDeliveryLabel delivery;
    std::string timeText;  // the abbreviated date and the short time
    std::string title;
    std::string message;
    std::optional<RecommendationWorkItemBox> workItem;
    std::optional<RecommendationContextButton> context;
    std::string reason;
    std::optional<std::string> feedbackMark;

    friend bool operator==(const RecommendationCardContent&, const RecommendationCardContent&) = default;
};
RecommendationCardContent recommendationCardContent(const AmbrelRecommendationRecord& record,
                                                    const LocalTimeText& times);

struct RecommendationPageContent {
    bool recommendationsEnabled = true;
    std::string switchDetail;
    bool showsClearButton = false;  // while the search text is not empty as typed
    // One card per kept record, in the model's order; the empty state when none is kept.
    std::vector<RecommendationCardContent> cards;
    std::optional<RecommendationEmptyState> emptyState;

    friend bool operator==(const RecommendationPageContent&, const RecommendationPageContent&) = default;
};
RecommendationPageContent recommendationPageContent(const std::vector<AmbrelRecommendationRecord>& records,
                                                    bool recommendationsEnabled, std::string_view searchText,
                                                    const LocalTimeText& times);

namespace RecommendationPageText {
inline constexpr const char* kTitle = "建议";
inline constexpr const char* kSubtitle = "回看Ambrel整理过的建议与反馈";
inline constexpr const char* kSymbol = "sparkles";
inline constexpr const char* kSearchPlaceholder = "搜索建议、事项或进度";
inline constexpr const char* kSearchSymbol = "magnifyingglass";
inline constexpr const char* kClearSymbol = "xmark.circle.fill";
inline constexpr const char* kSectionTitle = "主动推荐";
inline constexpr const char* kSectionSubtitle = "与悬浮Ambrel是否常驻相互独立";
inline constexpr const char* kSectionSymbol = "bell.badge.fill";
inline constexpr const char* kSwitchTitle = "允许Ambrel主动给出建议";
inline constexpr const char* kDetailOn = "建议会主动出现，并保存在这里";
inline constexpr const char* kDetailOff = "新建议仍会形成记录，但不会主动弹出";
inline constexpr const char* kWorkItemPrefix = "当时在处理 · ";
inline constexpr const char* kContextArrowSymbol = "arrow.up.forward";
}  // namespace RecommendationPageText

}  // namespace quenby::app
