#include "QuenbyCore/activework/prompt/ActiveWorkIncrementalPrompt.h"

#include <algorithm>
#include <exception>
#include <numeric>

#include "QuenbyCore/foundation/Json.h"
#include "QuenbyCore/foundation/JsonPromptText.h"
#include "QuenbyCore/foundation/UnicodeText.h"

namespace quenby {
namespace {

using Bounded = ActiveWorkIncrementalPrompt::Bounded;

// The goal's sources are shown by memory only: their quotes were checked
// when the goal was accepted.
Json goalJSON(const ActiveWorkGoal::Definition& definition) {
    Json j = Json::object();
    json::put(j, "object", definition.object);
    json::put(j, "outcome", definition.outcome);
    json::put(j, "completionCriteria", definition.completionCriteria);
    json::put(j, "kind", std::string(rawValue(definition.kind)));
    if (definition.basis) json::put(j, "basis", std::string(rawValue(*definition.basis)));
    Json sources = Json::array();
    for (const ActiveWorkDecisionProof& source : definition.sources) sources.push_back(json::encodeValue(source.memoryID));
    j["source_memory_ids"] = std::move(sources);
    return j;
}

// One observation quote within the characters it was given: whole, cut with
// "…", or (nothing left) named by its source alone.
Json sourceJSON(const ActiveWorkObservationEvidence& evidence, size_t allowed, size_t length) {
    if (allowed >= length) return json::encodeValue(evidence);
    if (allowed < 2) {
        Json j = Json::object();
        j["reference"] = json::encodeValue(evidence.reference);
        return j;
    }
    ActiveWorkObservationEvidence cut = evidence;
    cut.quote = text::characterPrefix(evidence.quote, allowed - 1) + "…";
    return json::encodeValue(cut);
}

struct QuoteShare {
    size_t allowed = Bounded::unlimited;
    size_t length = 0;
};

Json itemJSON(const ActiveWorkItem& item, const std::vector<QuoteShare>& shares) {
    Json j = Json::object();
    json::put(j, "stable_key", item.stableKey);
    json::put(j, "title", item.title);
    json::put(j, "status", std::string(rawValue(canonical(item.status))));
    json::put(j, "current_milestone", item.currentMilestone);
    json::putOptional(j, "due_at", item.dueAt);
    json::putOptional(j, "commitment_party", item.commitmentParty);
    json::putOptional(j, "blocker", item.blocker);
    json::putOptional(j, "evidence_summary", item.evidenceSummary);
    json::put(j, "last_activity_at", item.lastMeaningfulActivityAt);
    Json ids = Json::array();
    Json windows = Json::array();
    for (const ActiveWorkEvidence& evidence : item.evidence) {
        ids.push_back(json::encodeValue(evidence.memoryID));
        Json source = Json::object();
        json::put(source, "id", evidence.memoryID);
        json::put(source, "start", evidence.windowStartedAt);
        json::put(source, "end", evidence.windowEndedAt);
        windows.push_back(std::move(source));
    }
    j["evidence_memory_ids"] = std::move(ids);
    j["evidence_metadata"] = std::move(windows);
    Json latest = Json::array();
    if (item.latestEvidence) {
        for (size_t i = 0; i < item.latestEvidence->size(); ++i) {
            const QuoteShare share = i < shares.size() ? shares[i] : QuoteShare{};
            latest.push_back(sourceJSON((*item.latestEvidence)[i], share.allowed, share.length));
        }
    }
    j["previous_latest_sources"] = std::move(latest);
    if (item.goal) {
        j["goal"] = goalJSON(item.goal->definition);
        json::put(j, "goal_revision", item.goal->revision());
    }
    return j;
}

// Only what names the item and where it stands.
Json reducedJSON(const ActiveWorkItem& item) {
    Json j = Json::object();
    json::put(j, "stable_key", item.stableKey);
    json::put(j, "title", item.title);
    json::put(j, "status", std::string(rawValue(canonical(item.status))));
    return j;
}

std::string promptText(const Json& value) { return escapingAngleBrackets(text::sanitizeUTF8(encodeCompact(value))); }

// The quote budget given out newest observation first; ties keep the items'
// and their sources' order.
std::vector<std::vector<QuoteShare>> quoteShares(const std::vector<ActiveWorkItem>& items, size_t budget) {
    std::vector<std::vector<QuoteShare>> shares(items.size());
    if (budget == Bounded::unlimited) return shares;
    struct Quote {
        Timestamp observedAt;
        size_t item;
        size_t source;
    };
    std::vector<Quote> quotes;
    for (size_t i = 0; i < items.size(); ++i) {
        if (!items[i].latestEvidence) continue;
        shares[i].resize(items[i].latestEvidence->size());
        for (size_t s = 0; s < items[i].latestEvidence->size(); ++s)
            quotes.push_back({(*items[i].latestEvidence)[s].observedAt, i, s});
    }
    std::stable_sort(quotes.begin(), quotes.end(),
                     [](const Quote& a, const Quote& b) { return a.observedAt > b.observedAt; });
    size_t left = budget;
    for (const Quote& q : quotes) {
        QuoteShare& share = shares[q.item][q.source];
        share.length = text::characterCount((*items[q.item].latestEvidence)[q.source].quote);
        share.allowed = std::min(left, share.length);
        left -= share.allowed;
    }
    return shares;
}

}  // namespace

std::string ActiveWorkIncrementalPrompt::previous(const ActiveWorkSnapshot& snapshot) {
    try {
        Json items = Json::array();
        for (const ActiveWorkItem& item : snapshot.workItems) items.push_back(itemJSON(item, {}));
        return promptText(items);
    } catch (const std::exception&) {
        return unavailableText;
    }
}

ActiveWorkIncrementalPrompt::Bounded::Bounded(const ActiveWorkSnapshot& snapshot, size_t quoteCharacters) {
    const std::vector<ActiveWorkItem>& items = snapshot.workItems;
    try {
        const std::vector<std::vector<QuoteShare>> shares = quoteShares(items, quoteCharacters);
        for (size_t i = 0; i < items.size(); ++i) {
            keys_.push_back(items[i].stableKey);
            std::string whole = promptText(itemJSON(items[i], shares[i]));
            std::string small = promptText(reducedJSON(items[i]));
            const auto wholeCharacters = static_cast<int64_t>(text::characterCount(whole));
            const auto smallCharacters = static_cast<int64_t>(text::characterCount(small));
            full_.push_back({std::move(whole), wholeCharacters});
            reduced_.push_back({std::move(small), smallCharacters});
        }
    } catch (const std::exception&) {
        failed_ = true;
    }
    // Oldest activity first; then the item with less evidence; then the later one in the list.
    std::vector<size_t> order(full_.size());
    std::iota(order.begin(), order.end(), size_t{0});
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        if (items[a].lastMeaningfulActivityAt != items[b].lastMeaningfulActivityAt)
            return items[a].lastMeaningfulActivityAt < items[b].lastMeaningfulActivityAt;
        if (items[a].evidence.size() != items[b].evidence.size())
            return items[a].evidence.size() < items[b].evidence.size();
        return a > b;
    });
    rank_.assign(order.size(), 0);
    for (size_t place = 0; place < order.size(); ++place) rank_[order[place]] = place;
}

ActiveWorkIncrementalPrompt::Bounded::Form ActiveWorkIncrementalPrompt::Bounded::form(size_t index, size_t reduced,
                                                                                       size_t dropped) const {
    if (rank_[index] < dropped) return Form::dropped;
    if (rank_[index] < std::max(reduced, dropped)) return Form::reduced;
    return Form::full;
}

std::string ActiveWorkIncrementalPrompt::Bounded::text(size_t reduced, size_t dropped) const {
    if (failed_) return unavailableText;
    std::string out = "[";
    bool first = true;
    for (size_t i = 0; i < full_.size(); ++i) {
        const Form shown = form(i, reduced, dropped);
        if (shown == Form::dropped) continue;
        if (!first) out += ',';
        first = false;
        out += shown == Form::full ? full_[i].text : reduced_[i].text;
    }
    out += ']';
    return out;
}

int64_t ActiveWorkIncrementalPrompt::Bounded::characters(size_t reduced, size_t dropped) const {
    if (failed_) return static_cast<int64_t>(text::characterCount(unavailableText));
    int64_t total = 2;
    int64_t shownItems = 0;
    for (size_t i = 0; i < full_.size(); ++i) {
        const Form shown = form(i, reduced, dropped);
        if (shown == Form::dropped) continue;
        ++shownItems;
        total += shown == Form::full ? full_[i].characters : reduced_[i].characters;
    }
    return total + std::max<int64_t>(0, shownItems - 1);
}

std::set<std::string> ActiveWorkIncrementalPrompt::Bounded::keys(size_t reduced, size_t dropped, bool inShort) const {
    std::set<std::string> keys;
    if (failed_) return keys;
    for (size_t i = 0; i < keys_.size(); ++i) {
        const Form shown = form(i, reduced, dropped);
        if (shown == Form::full || (inShort && shown == Form::reduced)) keys.insert(keys_[i]);
    }
    return keys;
}

}  // namespace quenby
