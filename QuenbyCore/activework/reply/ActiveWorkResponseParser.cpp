#include "QuenbyCore/activework/reply/ActiveWorkResponseParser.h"

#include <algorithm>
#include <limits>

#include "QuenbyCore/activework/ActiveWorkDuplicatePolicy.h"
#include "QuenbyCore/activework/organization/ActiveWorkOrganizationPolicy.h"
#include "QuenbyCore/activework/reply/ActiveWorkReplyReconciliation.h"
#include "QuenbyCore/activework/reply/UniqueList.h"
#include "QuenbyCore/foundation/UnicodeText.h"
#include "QuenbyCore/recommendations/ProactiveReminderPolicy.h"
#include "QuenbyCore/recommendations/WorkContextEvidenceIndex.h"

namespace quenby {
namespace {

// Year 1, what a missing window end counts as.
constexpr Timestamp distantPast = Timestamp::fromWholeUnixSeconds(-62'135'596'800);
constexpr double titleMatchThreshold = 0.6;

// Plain substrings of the lower-cased milestone, blocker and evidence summary.
constexpr std::string_view riskPhrases[] = {
    "已逾期", "逾期", "超过截止", "错过截止", "可能延期", "预计延期", "延期风险", "无法按时", "不能按时", "难以按时",
    "赶不上", "来不及完成", "来不及交付", "无法完成", "不能完成", "无法交付", "不能交付", "交付有风险", "完不成",
    "overdue", "past due", "likely delay", "likely to be delayed", "miss the deadline", "cannot finish on time",
    "cannot complete on time", "cannot deliver on time", "unable to finish on time", "unable to deliver on time",
    "delivery at risk"};

int statusRank(ActiveWorkItemStatus status) {
    switch (status) {
        case ActiveWorkItemStatus::atRisk: return 0;
        case ActiveWorkItemStatus::progressing: return 1;
        case ActiveWorkItemStatus::waiting: return 2;
        case ActiveWorkItemStatus::toResume: return 3;
        case ActiveWorkItemStatus::paused: return 4;
        case ActiveWorkItemStatus::shelved: return 5;
    }
    return 5;
}

std::set<std::string> titleTokens(std::string_view title) {
    std::set<std::string> tokens;
    const std::string key = ActiveWorkResponseParser::normalizeKey(title, title);
    size_t start = 0;
    while (start <= key.size()) {
        size_t end = key.find('-', start);
        if (end == std::string::npos) end = key.size();
        if (end > start) tokens.insert(key.substr(start, end - start));
        start = end + 1;
    }
    return tokens;
}

template <class T>
std::vector<T> withoutRepeats(const std::vector<T>& values) {
    return UniqueList<T>(values).take();
}

}  // namespace

std::string ActiveWorkResponseParser::normalizeKey(std::string_view key, std::string_view fallback) {
    return ActiveWorkItem::normalizedStableKey(key, fallback);
}

std::optional<std::string> ActiveWorkResponseParser::cleanedOptional(const std::optional<std::string>& value,
                                                                      size_t limit) {
    if (!value) return std::nullopt;
    std::string cleaned = text::characterPrefix(text::trimmed(*value), limit);
    if (cleaned.empty()) return std::nullopt;
    return cleaned;
}

std::optional<Timestamp> ActiveWorkResponseParser::parseDate(const std::optional<std::string>& value) {
    if (!value) return std::nullopt;
    return parseISO8601(*value);
}

ActiveWorkItemStatus ActiveWorkResponseParser::normalizedStatus(ActiveWorkItemStatus status,
                                                               std::string_view milestone,
                                                               std::optional<Timestamp> dueAt,
                                                               const std::optional<std::string>& blocker,
                                                               const std::optional<std::string>& evidenceSummary,
                                                               Timestamp, Timestamp generatedAt) {
    if (dueAt && !(*dueAt > generatedAt)) return ActiveWorkItemStatus::atRisk;
    const std::string joined =
        text::lowercased(std::string(milestone) + " " + blocker.value_or("") + " " + evidenceSummary.value_or(""));
    for (std::string_view phrase : riskPhrases)
        if (joined.find(phrase) != std::string::npos) return ActiveWorkItemStatus::atRisk;
    switch (status) {
        case ActiveWorkItemStatus::atRisk:  // the model's at_risk alone is not believed
        case ActiveWorkItemStatus::toResume:
        case ActiveWorkItemStatus::paused: return ActiveWorkItemStatus::progressing;
        default: return status;
    }
}

const ActiveWorkItem* ActiveWorkResponseParser::bestPreviousMatch(std::string_view title,
                                                                  const std::vector<ActiveWorkItem>& candidates) {
    const std::set<std::string> tokens = titleTokens(title);
    if (tokens.empty()) return nullptr;
    const ActiveWorkItem* best = nullptr;
    double bestScore = 0;
    for (const ActiveWorkItem& candidate : candidates) {
        const std::set<std::string> other = titleTokens(candidate.title);
        size_t shared = 0;
        for (const std::string& t : other) shared += tokens.contains(t) ? 1 : 0;
        const size_t all = tokens.size() + other.size() - shared;
        const double score = static_cast<double>(shared) / static_cast<double>(all);
        if (score >= titleMatchThreshold && (!best || score > bestScore)) {
            best = &candidate;
            bestScore = score;
        }
    }
    return best;
}

ActiveWorkInferenceResult ActiveWorkResponseParser::parseResult(std::string_view reply, const Inputs& inputs) {
    // 1. Find and decode; the decoding error itself is not reported.
    const std::optional<std::string> json = jsonData(reply);
    if (!json) throw ActiveWorkInferenceError::invalidResponse();
    Envelope envelope;
    try {
        envelope = decodeEnvelope(*json);
    } catch (const DecodingError&) {
        throw ActiveWorkInferenceError::invalidResponse();
    }

    // 2-4. Reconcile the reply's items with the previous ones.
    const WorkContextEvidenceIndex targets(inputs.memories, inputs.segmentsFolder);
    ActiveWorkReplyReconciliation::Outcome outcome =
        ActiveWorkReplyReconciliation::reconcile(envelope.items, inputs, targets);

    // 5. Only a reply with something usable in it is a result.
    if (outcome.items.empty() && outcome.completions.empty() && !outcome.suppressedByUser &&
        !(envelope.items.empty() && !inputs.memories.empty()))
        throw ActiveWorkInferenceError::noEvidenceBackedItems();

    // 6. One item per key.
    ActiveWorkDuplicatePolicy::Resolution collapsed = ActiveWorkDuplicatePolicy::collapse(outcome.items);

    // 7. Organisation changes, except those from items whose goal was refused.
    std::vector<ActiveWorkOrganizationCandidate> changes;
    for (ActiveWorkOrganizationCandidate& change : envelope.organizationChanges.value_or(
             std::vector<ActiveWorkOrganizationCandidate>{})) {
        if (!outcome.goalRejectedKeys.contains(normalizeKey(change.sourceKey, change.sourceKey)))
            changes.push_back(std::move(change));
    }
    const std::vector<ActiveWorkItem> noItems;
    const std::vector<ActiveWorkItem>& previousItems =
        inputs.previousSnapshot ? inputs.previousSnapshot->workItems : noItems;
    std::vector<ActiveWorkItem> items = ActiveWorkOrganizationPolicy::attaching(
        changes, std::move(collapsed.items), inputs.memories, inputs.generatedAt, inputs.suppliedPrompt,
        previousItems);

    // 8. Rank.
    std::stable_sort(items.begin(), items.end(), [](const ActiveWorkItem& a, const ActiveWorkItem& b) {
        if (statusRank(a.status) != statusRank(b.status)) return statusRank(a.status) < statusRank(b.status);
        if (a.confidence != b.confidence) return a.confidence > b.confidence;
        return a.lastMeaningfulActivityAt > b.lastMeaningfulActivityAt;
    });

    // 9. The card, with the permits only this request can give it.
    const ActiveWorkInferenceContext* context = inputs.inferenceContext ? &*inputs.inferenceContext : nullptr;
    std::set<Uuid> suppliedIDs;
    std::vector<Uuid> sourceMemoryIDs;
    Timestamp windowEnd = inputs.previousSnapshot ? Timestamp(inputs.previousSnapshot->sourceWindowEndedAt)
                                                  : distantPast;
    for (const MemoryResource& memory : inputs.memories) {
        suppliedIDs.insert(memory.id());
        sourceMemoryIDs.push_back(memory.id());
        windowEnd = std::max(windowEnd, memory.windowEndedAt());
    }
    const std::set<std::string> unreconciled(outcome.unreconciledKeys.begin(), outcome.unreconciledKeys.end());
    std::optional<AmbrelSuggestion> card =
        makeSuggestion(envelope.suggestion, items, suppliedIDs, inputs.previousSnapshot, inputs.generatedAt,
                       collapsed.stableKeyAliases, context, unreconciled);
    if (card) {
        card->connectorAuthorization = context ? context->connectorAuthorization : std::nullopt;
        card->proactivePermit = ProactiveReminderPolicy::permit(*json, *card, items, inputs.memories, context);
    }

    // 10-11. The snapshot and the bookkeeping.
    ActiveWorkInferenceResult result;
    result.snapshot = ActiveWorkSnapshot::make(ActiveWorkSnapshot::currentSchemaVersion, inputs.generatedAt,
                                               inputs.providerID, sourceMemoryIDs, windowEnd, std::move(items),
                                               std::move(card));
    result.inferredCompletions = std::move(outcome.completions);
    result.stableKeyAliases = std::move(collapsed.stableKeyAliases);
    result.unreconciledStableKeys = withoutRepeats(outcome.unreconciledKeys);
    result.unresolvedEvidenceByKey = std::move(outcome.unresolvedEvidence);
    result.reconciledStableKeys = withoutRepeats(outcome.reconciledKeys);
    // The work-marker reviews are read by the marker policy the caller gives.
    if (inputs.markerReviews) result.markerReviews = inputs.markerReviews(*json);
    return result;
}

}  // namespace quenby
