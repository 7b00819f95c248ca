#include "QuenbyCore/recommendations/AmbrelRecommendationHistory.h"

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>

#include "QuenbyCore/foundation/UnicodeText.h"
#include "QuenbyCore/recommendations/AmbrelRecommendationDeduplicationPolicy.h"
#include "QuenbyCore/recommendations/RelatedWorkItems.h"

namespace quenby {
namespace {

using Dedup = AmbrelRecommendationDeduplicationPolicy;
using State = AmbrelRecommendationDeliveryState;

template <class T>
void replaceWhenGiven(std::optional<T>& field, std::optional<T> value) {
    if (value) field = std::move(value);
}

template <class T>
void fillWhenAbsent(std::optional<T>& field, std::optional<T> value) {
    if (!field) field = std::move(value);
}

// Case-folded, without combining marks: "Café" and "cafe" compare equal.
std::u32string foldedTitle(std::string_view title) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status);
    std::string decomposed(title);
    if (U_SUCCESS(status)) {
        const icu::UnicodeString form = nfd->normalize(
            icu::UnicodeString::fromUTF8(icu::StringPiece(title.data(), static_cast<int32_t>(title.size()))), status);
        if (U_SUCCESS(status)) {
            decomposed.clear();
            form.toUTF8String(decomposed);
        }
    }
    std::u32string folded;
    for (char32_t c : text::toUTF32(decomposed)) {
        if (u_charType(static_cast<UChar32>(c)) == U_NON_SPACING_MARK) continue;
        folded.push_back(static_cast<char32_t>(u_foldCase(static_cast<UChar32>(c), U_FOLD_CASE_DEFAULT)));
    }
    return folded;
}

}  // namespace

void AmbrelRecommendationHistory::upsertRecord(AmbrelPresentationState& state, const AmbrelSuggestion& card,
                                               const std::vector<ActiveWorkItem>& workItems, const std::string& source,
                                               AmbrelRecommendationDeliveryState deliveryState,
                                               std::optional<Timestamp> presentedAt, Timestamp now) {
    const auto related = relatedWorkItems(card, workItems);
    const ActiveWorkItem* first = related.empty() ? nullptr : related.front();
    std::optional<std::vector<std::string>> keys = Dedup::relatedStableKeys(card, workItems);
    if (keys->empty()) keys.reset();
    const auto semanticKey = Dedup::semanticKey(card, workItems);
    const auto evidenceAt = Dedup::latestEvidenceAt(card, workItems);
    const std::optional<StoredDate> evidenceCutoff = evidenceAt ? std::optional<StoredDate>(*evidenceAt) : std::nullopt;
    const auto contextKey = Dedup::reminderContextKey(card, workItems, now);
    std::optional<std::string> title, progress;
    std::optional<WorkContextTarget> target;
    if (first) {
        title = first->title;
        progress = first->currentMilestone;
        if (const WorkContextTarget* primary = first->primaryContextTarget()) target = *primary;
    }

    auto& records = state.recommendationRecords;
    auto stored = std::ranges::find(records, card.id, &AmbrelRecommendationRecord::id);
    if (stored == records.end()) {
        AmbrelRecommendationRecord record;
        record.id = card.id;
        record.createdAt = card.createdAt;
        record.updatedAt = now;
        record.kind = card.kind;
        record.title = card.title;
        record.message = card.message;
        record.reason = card.reason;
        record.relatedWorkItemTitle = title;
        record.relatedWorkItemStableKeys = keys;
        record.currentProgress = progress;
        record.semanticKey = semanticKey;
        record.evidenceCutoffAt = evidenceCutoff;
        record.reminderContextKey = contextKey;
        record.source = source;
        record.deliveryState = deliveryState;
        if (presentedAt) record.presentedAt = *presentedAt;
        if (const auto rating = state.feedbackBySuggestionID.find(card.id.string());
            rating != state.feedbackBySuggestionID.end()) {
            record.feedback = rating->second;
        }
        record.contextTarget = target;
        records.push_back(std::move(record));
    } else {
        AmbrelRecommendationRecord& record = *stored;
        if (record.deliveryState != State::presented) {
            record.title = card.title;
            record.message = card.message;
            record.reason = card.reason;
            record.source = source;
            replaceWhenGiven(record.semanticKey, semanticKey);
            replaceWhenGiven(record.reminderContextKey, contextKey);
            replaceWhenGiven(record.evidenceCutoffAt, evidenceCutoff);
            replaceWhenGiven(record.relatedWorkItemTitle, title);
            replaceWhenGiven(record.currentProgress, progress);
            replaceWhenGiven(record.contextTarget, target);
            replaceWhenGiven(record.relatedWorkItemStableKeys, keys);
        } else {
            fillWhenAbsent(record.semanticKey, semanticKey);
            fillWhenAbsent(record.reminderContextKey, contextKey);
            fillWhenAbsent(record.evidenceCutoffAt, evidenceCutoff);
            fillWhenAbsent(record.relatedWorkItemTitle, title);
            fillWhenAbsent(record.currentProgress, progress);
            fillWhenAbsent(record.contextTarget, target);
            if (!record.relatedWorkItemStableKeys || record.relatedWorkItemStableKeys->empty()) {
                record.relatedWorkItemStableKeys = keys;
            }
        }
        record.updatedAt = now;
        if (deliveryState >= record.deliveryState) record.deliveryState = deliveryState;
        if (presentedAt) record.presentedAt = *presentedAt;
    }
    std::ranges::stable_sort(records, std::greater<>{},
                             [](const AmbrelRecommendationRecord& r) -> Timestamp { return r.createdAt; });
    if (records.size() > maximumRecords) records.resize(maximumRecords);
}

void AmbrelRecommendationHistory::withdrawRecord(AmbrelPresentationState& state, const Uuid& cardID, Timestamp now) {
    auto stored = std::ranges::find(state.recommendationRecords, cardID, &AmbrelRecommendationRecord::id);
    if (stored == state.recommendationRecords.end() || stored->deliveryState == State::presented) return;
    stored->deliveryState = State::saved;
    stored->updatedAt = now;
}

bool AmbrelRecommendationHistory::hydrateContextTargets(AmbrelPresentationState& state,
                                                        const std::vector<ActiveWorkItem>& workItems, Timestamp now) {
    bool changed = false;
    for (AmbrelRecommendationRecord& record : state.recommendationRecords) {
        if (record.contextTarget) continue;
        // The keys the record's semantic key names: the stored related keys
        // may come from another listing of the items.
        const std::vector<std::string> keys = Dedup::stableKeys(record.semanticKey);
        auto item = std::ranges::find_if(
            workItems, [&](const ActiveWorkItem& i) { return std::ranges::find(keys, i.stableKey) != keys.end(); });
        if (item == workItems.end() && record.relatedWorkItemTitle) {
            const std::u32string title = foldedTitle(*record.relatedWorkItemTitle);
            item =
                std::ranges::find_if(workItems, [&](const ActiveWorkItem& i) { return foldedTitle(i.title) == title; });
        }
        if (item == workItems.end()) continue;
        if (const WorkContextTarget* target = item->primaryContextTarget()) {
            record.contextTarget = *target;
            record.updatedAt = now;
            changed = true;
        }
    }
    return changed;
}

void AmbrelRecommendationHistory::appendTrace(AmbrelPresentationState& state, const Uuid& id, const std::string& source,
                                              const AmbrelSuggestion* card, AmbrelRecommendationTraceOutcome outcome,
                                              const std::string& reason, Timestamp now) {
    AmbrelRecommendationTrace trace;
    trace.id = id;
    trace.createdAt = now;
    trace.source = source;
    if (card) {
        trace.suggestionID = card->id;
        trace.kind = card->kind;
    }
    trace.outcome = outcome;
    trace.reason = reason;
    auto& traces = state.recommendationTraces;
    traces.push_back(std::move(trace));
    if (traces.size() > maximumTraces) {
        traces.erase(traces.begin(), traces.begin() + static_cast<std::ptrdiff_t>(traces.size() - maximumTraces));
    }
}

std::set<Uuid> AmbrelRecommendationHistory::presentedSuggestionIDs(const AmbrelPresentationState& state) {
    std::set<Uuid> ids(state.presentedSuggestionIDs.begin(), state.presentedSuggestionIDs.end());
    for (const AmbrelRecommendationTrace& trace : state.recommendationTraces) {
        if (trace.outcome == AmbrelRecommendationTraceOutcome::presented && trace.suggestionID) {
            ids.insert(*trace.suggestionID);
        }
    }
    return ids;
}

std::optional<Timestamp> AmbrelRecommendationHistory::latestWorkdayStartAt(const AmbrelPresentationState& state) {
    std::optional<Timestamp> latestAt;
    for (const AmbrelRecommendationRecord& record : state.recommendationRecords) {
        if (record.kind != AmbrelSuggestionKind::workdayStart || record.deliveryState != State::presented) continue;
        const Timestamp at = record.presentedAt ? *record.presentedAt : record.createdAt;
        if (!latestAt || at > *latestAt) latestAt = at;
    }
    return latestAt;
}

}  // namespace quenby
