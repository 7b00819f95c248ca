#include "QuenbyApp/window/RecommendationPagePresentation.h"

#include "QuenbyApp/window/LocalTimeText.h"
#include "QuenbyCore/foundation/UnicodeText.h"

namespace quenby::app {

namespace {

namespace T = RecommendationPageText;

bool contains(std::string_view text, std::string_view loweredQuery) {
    // Both sides are valid UTF-8, so a byte match starts and ends on characters.
    return text::lowercased(text).find(loweredQuery) != std::string::npos;
}

bool matches(const AmbrelRecommendationRecord& r, std::string_view loweredQuery) {
    return contains(r.title, loweredQuery) || contains(r.message, loweredQuery) ||
           contains(r.reason, loweredQuery) || contains(r.relatedWorkItemTitle.value_or(""), loweredQuery) ||
           contains(r.currentProgress.value_or(""), loweredQuery);
}

}  // namespace

std::vector<AmbrelRecommendationRecord> filteredRecommendations(const std::vector<AmbrelRecommendationRecord>& records,
                                                                std::string_view searchText) {
    const std::string query = text::lowercased(text::trimmed(text::sanitizeUTF8(searchText)));
    if (query.empty()) return records;
    std::vector<AmbrelRecommendationRecord> kept;
    for (const AmbrelRecommendationRecord& record : records)
        if (matches(record, query)) kept.push_back(record);
    return kept;
}

RecommendationEmptyState recommendationEmptyState(std::string_view searchText) {
    if (searchText.empty()) return {"sparkles", "还没有建议记录", "Ambrel形成建议后，无论是否弹出，都会保存在这里。"};
    return {"magnifyingglass", "没有匹配的建议", "换个关键词试试。"};
}

std::string suggestionKindLabel(AmbrelSuggestionKind kind) {
    switch (kind) {
        case AmbrelSuggestionKind::workdayStart: return "工作梳理";
        case AmbrelSuggestionKind::longResume:
        case AmbrelSuggestionKind::breakpointResume: return "继续工作";
        case AmbrelSuggestionKind::progressRisk: return "风险提醒";
        case AmbrelSuggestionKind::waitingResolved: return "等待有进展";
        case AmbrelSuggestionKind::commitmentDue: return "承诺提醒";
        case AmbrelSuggestionKind::nextStep: return "推进建议";
    }
    return "推进建议";
}

RecommendationDeliveryLabel deliveryLabel(AmbrelRecommendationDeliveryState state) {
    switch (state) {
        case AmbrelRecommendationDeliveryState::saved: return {"已保存", KitTint::secondary};
        case AmbrelRecommendationDeliveryState::queued: return {"等待展示", KitTint::secondary};
        case AmbrelRecommendationDeliveryState::presented: return {"已提醒", KitTint::positive};
    }
    return {"已保存", KitTint::secondary};
}

std::optional<std::string> feedbackMark(const std::optional<AmbrelSuggestionFeedback>& feedback) {
    if (!feedback) return std::nullopt;
    return *feedback == AmbrelSuggestionFeedback::useful ? "✓ 有用" : "× 没用";
}

std::string recommendationSwitchDetail(bool enabled) { return enabled ? T::kDetailOn : T::kDetailOff; }

std::string contextTargetSymbol(WorkContextTargetKind kind) {
    switch (kind) {
        case WorkContextTargetKind::webPage: return "safari";
        case WorkContextTargetKind::file: return "doc";
        case WorkContextTargetKind::applicationWindow: return "macwindow";
    }
    return "macwindow";
}

std::optional<RecommendationWorkItemBox> workItemBox(const AmbrelRecommendationRecord& record) {
    if (!record.relatedWorkItemTitle) return std::nullopt;
    RecommendationWorkItemBox box{T::kWorkItemPrefix + *record.relatedWorkItemTitle, std::nullopt};
    if (record.currentProgress && !text::trimmed(*record.currentProgress).empty()) box.progress = record.currentProgress;
    return box;
}

RecommendationCardContent recommendationCardContent(const AmbrelRecommendationRecord& record,
                                                    const LocalTimeText& times) {
    RecommendationCardContent card;
    card.id = record.id;
    card.kindLabel = suggestionKindLabel(record.kind);
    card.delivery = deliveryLabel(record.deliveryState);
    card.timeText = times.dateAndShortTime(record.createdAt);
    card.title = record.title;
    card.message = record.message;
    card.workItem = workItemBox(record);
    if (record.contextTarget)
        card.context = RecommendationContextButton{contextTargetSymbol(record.contextTarget->kind),
                                                   record.contextTarget->actionTitle(), *record.contextTarget};
    card.reason = record.reason;
    card.feedbackMark = feedbackMark(record.feedback);
    return card;
}

RecommendationPageContent recommendationPageContent(const std::vector<AmbrelRecommendationRecord>& records,
                                                    bool recommendationsEnabled, std::string_view searchText,
                                                    const LocalTimeText& times) {
    RecommendationPageContent page;
    page.recommendationsEnabled = recommendationsEnabled;
    page.switchDetail = recommendationSwitchDetail(recommendationsEnabled);
    page.showsClearButton = !searchText.empty();
    for (const AmbrelRecommendationRecord& record : filteredRecommendations(records, searchText))
        page.cards.push_back(recommendationCardContent(record, times));
    if (page.cards.empty()) page.emptyState = recommendationEmptyState(searchText);
    return page;
}

}  // namespace quenby::app
