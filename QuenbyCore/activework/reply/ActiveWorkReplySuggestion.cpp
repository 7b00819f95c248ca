// The reply's suggestion becomes the snapshot's card only when it is grounded
// in the supplied memories or this request's observations and points at items
// really in the new snapshot; otherwise the parse simply has no card.

#include <algorithm>
#include <set>

#include "QuenbyCore/activework/reply/ActiveWorkResponseParser.h"
#include "QuenbyCore/activework/reply/UniqueList.h"
#include "QuenbyCore/foundation/UnicodeText.h"

namespace quenby {
namespace {

constexpr size_t titleCharacters = 30;
constexpr size_t messageCharacters = 220;
constexpr size_t reasonCharacters = 180;

constexpr std::string_view withinADay[] = {"今天",  "今日",    "明天",          "次日",           "上午",
                                           "下午",  "下班前",  "today",         "tomorrow",       "this morning",
                                           "this afternoon", "by end of day"};

std::string bounded(std::string_view text, size_t limit) { return text::characterPrefix(text::trimmed(text), limit); }

}  // namespace

AmbrelSuggestionKind ActiveWorkResponseParser::normalizedSuggestionKind(
    AmbrelSuggestionKind kind, std::string_view message, std::string_view reason,
    const std::vector<const ActiveWorkItem*>& relatedItems) {
    if (kind != AmbrelSuggestionKind::nextStep || relatedItems.empty()) return kind;
    const bool owed = std::any_of(relatedItems.begin(), relatedItems.end(),
                                  [](const ActiveWorkItem* item) { return item->commitmentParty.has_value(); });
    if (!owed) return kind;
    std::string joined = std::string(message) + " " + std::string(reason);
    for (const ActiveWorkItem* item : relatedItems)
        joined += " " + item->currentMilestone + " " + item->evidenceSummary.value_or("");
    joined = text::lowercased(joined);
    for (std::string_view phrase : withinADay)
        if (joined.find(phrase) != std::string::npos) return AmbrelSuggestionKind::commitmentDue;
    return kind;
}

std::optional<AmbrelSuggestion> ActiveWorkResponseParser::makeSuggestion(
    const std::optional<SuggestionCandidate>& candidate, const std::vector<ActiveWorkItem>& items,
    const std::set<Uuid>& allowedMemoryIDs, const std::optional<ActiveWorkSnapshot>& previousSnapshot,
    Timestamp generatedAt, const std::map<std::string, std::string>& stableKeyAliases,
    const ActiveWorkInferenceContext* inferenceContext, const std::set<std::string>& unresolvedStableKeys) {
    if (!candidate) return std::nullopt;

    // Related items, through the keys the duplicate collapse merged.
    std::map<std::string, const ActiveWorkItem*> byKey;
    for (const ActiveWorkItem& item : items) byKey.emplace(item.stableKey, &item);
    UniqueList<Uuid> relatedIDs;
    for (const std::string& written : candidate->relatedStableKeys) {
        std::string key = normalizeKey(written, written);
        if (auto alias = stableKeyAliases.find(key); alias != stableKeyAliases.end()) key = alias->second;
        if (auto it = byKey.find(key); it != byKey.end()) relatedIDs.add(it->second->id);
    }
    std::vector<const ActiveWorkItem*> related;
    for (const ActiveWorkItem& item : items)
        if (relatedIDs.contains(item.id)) related.push_back(&item);

    // An incremental card may not rest on an item this reply left unreconciled.
    if (inferenceContext) {
        for (const ActiveWorkItem* item : related)
            if (unresolvedStableKeys.contains(item->stableKey)) return std::nullopt;
    }

    std::vector<ActiveWorkObservationEvidence> latest;
    bool everyObservationResolved = true;
    if (inferenceContext && candidate->latestEvidence) {
        for (const ActiveWorkObservationReference& reference : *candidate->latestEvidence) {
            if (auto evidence = inferenceContext->resolve(reference)) latest.push_back(std::move(*evidence));
            else everyObservationResolved = false;
        }
    }

    std::set<Uuid> allowed = allowedMemoryIDs;
    if (inferenceContext)
        for (const ActiveWorkItem* item : related)
            for (const ActiveWorkEvidence& e : item->evidence) allowed.insert(e.memoryID);

    UniqueList<Uuid> evidenceIDs;
    for (const std::string& written : candidate->evidenceMemoryIDs) {
        auto id = Uuid::parse(written);
        if (id && allowed.contains(*id)) evidenceIDs.add(*id);
    }
    if (evidenceIDs.values().empty() && latest.empty()) return std::nullopt;
    if (inferenceContext) {
        const std::set<std::string> distinct(candidate->evidenceMemoryIDs.begin(), candidate->evidenceMemoryIDs.end());
        if (!everyObservationResolved || distinct.size() != evidenceIDs.values().size()) return std::nullopt;
    }

    std::string title = bounded(candidate->title, titleCharacters);
    std::string message = bounded(candidate->message, messageCharacters);
    std::string reason = bounded(candidate->reason, reasonCharacters);
    if (title.empty() || message.empty() || reason.empty()) return std::nullopt;

    const std::optional<AmbrelSuggestionKind> written = AmbrelSuggestionKindFromRaw(candidate->kind);
    if (!written) return std::nullopt;
    const AmbrelSuggestionKind kind = normalizedSuggestionKind(*written, message, reason, related);

    // A restated card keeps its identity, and with it the user's feedback on it.
    Uuid id = Uuid::random();
    Timestamp createdAt = generatedAt;
    if (previousSnapshot && previousSnapshot->suggestion) {
        const AmbrelSuggestion& previous = *previousSnapshot->suggestion;
        const std::set<Uuid> previousRelated(previous.relatedWorkItemIDs.begin(), previous.relatedWorkItemIDs.end());
        const std::set<Uuid> previousEvidence(previous.evidenceMemoryIDs.begin(), previous.evidenceMemoryIDs.end());
        if (previous.kind == kind && previous.message == message &&
            previousRelated == relatedIDs.set() && previousEvidence == evidenceIDs.set()) {
            id = previous.id;
            createdAt = previous.createdAt;
        }
    }
    return AmbrelSuggestion::make(id, createdAt, kind, std::move(title), std::move(message), std::move(reason),
                                  relatedIDs.take(), evidenceIDs.take(),
                                  latest.empty() ? std::nullopt : std::optional(std::move(latest)));
}

}  // namespace quenby
