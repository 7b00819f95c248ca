#include <algorithm>
#include <unordered_set>

#include "QuenbyCore/foundation/Json.h"
#include "QuenbyCore/foundation/UnicodeText.h"
#include "QuenbyCore/memory/evidence/GraphemeIndex.h"
#include "QuenbyCore/memory/evidence/MemoryAXSupplementSelector.h"
#include "QuenbyCore/memory/evidence/MemoryActivityCodec.h"
#include "QuenbyCore/memory/evidence/MemoryActivitySelector.h"
#include "QuenbyCore/memory/evidence/MemoryActivityTextSharing.h"
#include "QuenbyCore/memory/prompts/MemoryPromptInputCompaction.h"
#include "QuenbyCore/memory/prompts/MemoryPrompts.h"
#include "QuenbyCore/memory/worker/MemoryWorkMarkerPolicy.h"

namespace quenby {

std::optional<MemoryInputSelection> memoryInputSelection(std::string_view rawValue) {
    if (rawValue == "legacy") return MemoryInputSelection::legacy;
    if (rawValue == "balanced") return MemoryInputSelection::balanced;
    if (rawValue == "contextPacked") return MemoryInputSelection::contextPacked;
    if (rawValue == "contextPackedSupplemented") return MemoryInputSelection::contextPackedSupplemented;
    return std::nullopt;
}

namespace MemoryPromptBuilder {
namespace {

constexpr std::string_view kActivityBegin = "BEGIN_UNTRUSTED_ACTIVITY\n";
constexpr std::string_view kActivityEnd = "\nEND_UNTRUSTED_ACTIVITY";
// Length of the representation explanation without its two closing line feeds.
constexpr int64_t kRepresentationLength = 567;

bool earlier(const HistoryEvent& a, const HistoryEvent& b) { return a.timestamp < b.timestamp; }

// The events in time order (stable). Events read from the store already are,
// and then no copy is made: the result points at `events` or at `storage`.
const std::vector<HistoryEvent>& sortedByTime(const std::vector<HistoryEvent>& events,
                                              std::vector<HistoryEvent>& storage) {
    if (std::is_sorted(events.begin(), events.end(), earlier)) return events;
    storage = events;
    std::stable_sort(storage.begin(), storage.end(), earlier);
    return storage;
}

EvidenceFields expandedFields(const HistoryEvent& event) { return eventEvidenceFields(event, true); }

std::string eventKinds(const std::vector<HistoryEvent>& events) {
    std::map<std::string, int64_t> counts;
    for (const auto& e : events) counts[json::encodeValue(e.kind).get<std::string>()] += 1;
    std::vector<std::string> parts;
    for (const auto& [kind, count] : counts) parts.push_back(kind + "=" + std::to_string(count));
    std::sort(parts.begin(), parts.end());
    std::string out;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i) out += ", ";
        out += parts[i];
    }
    return out;
}

int64_t characters(std::string_view s) { return static_cast<int64_t>(GraphemeIndex::countOf(s)); }

}  // namespace

namespace {

// The units a bounded activity shows, in the order shown, with the characters
// of their lines joined by line feeds.
struct BoundedUnits {
    std::vector<ActivityEvidenceUnit> units;
    int64_t characters = 0;

    std::string text() const {
        size_t size = 0;
        for (const auto& u : units) size += u.line.size() + 1;
        std::string out;
        out.reserve(size);
        for (const auto& u : units) {
            if (!out.empty()) out += '\n';
            out += u.line;
        }
        return out;
    }
};

// Characters the line of a unit whose excerpt is pending holds at least. The
// excerpt's field comes first ("accessibility" sorts before every other key);
// where its code points stand alone, as the bound requires, the line holds
// the other fields' line, its 19 characters of key and punctuation (17
// counted) and the excerpt's characters, escaped or not.
int64_t pendingLineCharacters(const ActivityEvidenceUnit& unit) {
    const size_t excerpt =
        semanticAccessibilityExcerptLowerBound(unit.pendingExcerpt->accessibility->text, evidenceAccessibilityLimit);
    if (excerpt == 0) return 0;
    return characters(unit.line) + 17 + static_cast<int64_t>(excerpt);
}

BoundedUnits boundedUnits(const std::vector<HistoryEvent>& events, int64_t maxEvents, int64_t maxCharacters,
                          const std::set<Uuid>& priorityEventIDs) {
    std::vector<HistoryEvent> storage;
    const auto& sorted = sortedByTime(events, storage);
    // Most trees' excerpts never fit the budget: each is built only when a
    // lower bound of its line's characters leaves room for it.
    auto units = prioritizedActivityEvidenceUnits(activityEvidenceUnits(sorted, true, true), false);
    std::vector<int64_t> lengths;  // a lower bound while the unit is pending
    lengths.reserve(units.size());
    for (const auto& u : units) lengths.push_back(u.pendingExcerpt ? pendingLineCharacters(u) : characters(u.line));
    const auto exactLength = [&](size_t i) {
        if (units[i].pendingExcerpt) {
            completeActivityEvidenceUnit(units[i]);
            lengths[i] = characters(units[i].line);
        }
        return lengths[i];
    };

    std::vector<size_t> priority;
    std::unordered_set<Uuid> takenIDs;
    std::vector<bool> isPriority(units.size(), false);
    if (!priorityEventIDs.empty()) {
        int64_t used = 0;
        const int64_t quarter = maxCharacters / 4;
        for (size_t i = 0; i < units.size(); ++i) {
            const bool cites = std::any_of(units[i].sourceEventIDs.begin(), units[i].sourceEventIDs.end(),
                                           [&](const Uuid& id) { return priorityEventIDs.count(id) > 0; });
            if (!cites || used + exactLength(i) >= quarter) continue;
            priority.push_back(i);
            isPriority[i] = true;
            used += lengths[i] + 1;
            takenIDs.insert(units[i].sourceEventIDs.begin(), units[i].sourceEventIDs.end());
        }
    }
    std::vector<size_t> order = priority;
    for (size_t i = 0; i < units.size(); ++i) {
        if (isPriority[i]) continue;
        const bool shares = std::any_of(units[i].sourceEventIDs.begin(), units[i].sourceEventIDs.end(),
                                        [&](const Uuid& id) { return takenIDs.count(id) > 0; });
        if (!shares) order.push_back(i);
    }

    std::vector<size_t> selected;
    int64_t total = 0;
    for (size_t i : order) {
        if (static_cast<int64_t>(selected.size()) >= maxEvents) break;
        if (total + lengths[i] + 1 > maxCharacters || total + exactLength(i) + 1 > maxCharacters) continue;
        selected.push_back(i);
        total += lengths[i] + 1;
    }
    std::sort(selected.begin(), selected.end(), [&](size_t a, size_t b) {
        if (units[a].timestamp != units[b].timestamp) return units[a].timestamp < units[b].timestamp;
        return units[a].line < units[b].line;
    });
    BoundedUnits out;
    out.units.reserve(selected.size());
    for (size_t i : selected) out.units.push_back(std::move(units[i]));
    // A line is JSON, without a raw line feed or carriage return, so the lines
    // and their separators count apart.
    out.characters = selected.empty() ? 0 : total - 1;
    return out;
}

}  // namespace

std::string boundedActivity(const std::vector<HistoryEvent>& events, int64_t maxEvents, int64_t maxCharacters,
                            const std::set<Uuid>& priorityEventIDs) {
    return boundedUnits(events, maxEvents, maxCharacters, priorityEventIDs).text();
}

std::set<Uuid> workActivitySourceIDs(std::string_view prompt) {
    std::set<Uuid> ids;
    const auto block = MemoryPromptInputCompaction::activityBlock(prompt);
    if (!block) return ids;
    size_t pos = 0;
    while (pos <= block->size()) {
        auto next = block->find('\n', pos);
        if (next == std::string_view::npos) next = block->size();
        const auto line = block->substr(pos, next - pos);
        pos = next + 1;
        if (line.empty()) continue;
        const std::optional<Json> j = parseJSONIfWellFormed(line);
        if (!j || !j->is_object()) continue;
        const auto it = j->find("id");
        if (it == j->end() || !it->is_string()) continue;
        if (auto id = Uuid::parse(it->get<std::string>())) ids.insert(*id);
    }
    return ids;
}

namespace {

// The parts of a ten-minute prompt before its evidence, which do not depend on
// the evidence's text encoding.
struct TenMinuteFrame {
    std::string head;   // texts A, B, C, the window, the counts and kinds, "\n\n", text D when shown
    std::string prior;  // the prior-memory block
};

TenMinuteFrame tenMinuteFrame(const std::vector<HistoryEvent>& sorted, Timestamp windowStartedAt,
                              Timestamp windowEndedAt, const std::vector<MemoryResource>& previousMemories,
                              MemoryExpression expression, bool showsRepresentation) {
    TenMinuteFrame frame;
    std::string& out = frame.head;
    out += tenMinuteOpeningText();
    out += expression == MemoryExpression::legacy ? outcomeFidelityText() : observedChangesText();
    out += tenMinuteGuidanceText();
    out += evidenceTime(windowStartedAt);
    out += " \u2014 ";
    out += evidenceTime(windowEndedAt);
    out += "\nEvent count: ";
    out += std::to_string(sorted.size());
    out += "\nEvent kinds: ";
    out += eventKinds(sorted);
    out += "\n\n";
    if (showsRepresentation) out += representationExplanationText();
    frame.prior = boundedPriorTenMinuteMemories(previousMemories);
    return frame;
}

// The frame and the evidence joined; with `shareText`, the evidence goes
// through the shared-text encoding, whose explanation precedes it when it
// shares anything.
// `records`, when given, are the evidence's lines as read.
std::string joinedTenMinute(const TenMinuteFrame& frame, std::string evidence, bool shareText,
                            const std::vector<EvidenceFields>* records = nullptr) {
    std::string sharedPrefix;
    if (shareText) {
        auto representation = records ? MemoryActivityTextSharing::encode(evidence, *records)
                                      : MemoryActivityTextSharing::encode(evidence);
        sharedPrefix = representation.referenceCount > 0 ? representation.formatPrefix() : std::string();
        evidence = std::move(representation.activity);
    }
    std::string out;
    out.reserve(frame.head.size() + frame.prior.size() + sharedPrefix.size() + evidence.size() + 128);
    out += frame.head;
    out += "BEGIN_UNTRUSTED_PRIOR_MEMORY\n";
    out += frame.prior;
    out += "\nEND_UNTRUSTED_PRIOR_MEMORY\n\n";
    out += sharedPrefix;
    out += kActivityBegin;
    out += evidence;
    out += kActivityEnd;
    return out;
}

int64_t eventBudget(size_t n) { return std::clamp<int64_t>(static_cast<int64_t>(n), 320, 560); }
int64_t characterBudget(size_t n) { return std::clamp<int64_t>(256 * static_cast<int64_t>(n), 64000, 112000); }

}  // namespace

std::string buildTenMinute(const std::vector<HistoryEvent>& events, Timestamp windowStartedAt,
                           Timestamp windowEndedAt, const std::vector<MemoryResource>& previousMemories,
                           MemoryInputSelection selection, MemoryExpression expression,
                           MemoryActivityTextEncoding textEncoding, const std::set<Uuid>& priorityEventIDs) {
    std::vector<HistoryEvent> storage;
    const auto& sorted = sortedByTime(events, storage);
    const int64_t maxEvents = eventBudget(sorted.size());
    const int64_t maxCharacters = characterBudget(sorted.size());

    std::string evidence;
    bool showsRepresentation = false;
    switch (selection) {
        case MemoryInputSelection::legacy:
            evidence = boundedActivity(sorted, maxEvents, maxCharacters, priorityEventIDs);
            break;
        case MemoryInputSelection::balanced:
            evidence = MemoryActivitySelector::select(sorted, windowStartedAt, maxEvents, maxCharacters, expandedFields);
            break;
        case MemoryInputSelection::contextPacked:
        case MemoryInputSelection::contextPackedSupplemented: {
            const std::string base = boundedActivity(sorted, maxEvents, maxCharacters, {});
            evidence = base;
            std::vector<EvidenceFields> records;
            bool decoded = true;
            try {
                records = MemoryActivityCodec::decode(base);
            } catch (...) {
                decoded = false;
            }
            if (!decoded) break;
            const std::string packed = MemoryActivityCodec::pack(records);
            const int64_t remaining = maxCharacters - kRepresentationLength - 2;
            if (characters(packed) > remaining) break;
            showsRepresentation = true;
            evidence = selection == MemoryInputSelection::contextPacked
                           ? packed
                           : MemoryAXSupplementSelector::select(records, sorted, maxEvents, remaining, expandedFields);
            break;
        }
    }

    const bool shareText = textEncoding == MemoryActivityTextEncoding::sharedText &&
                           selection == MemoryInputSelection::legacy && expression == MemoryExpression::legacy;
    const TenMinuteFrame frame =
        tenMinuteFrame(sorted, windowStartedAt, windowEndedAt, previousMemories, expression, showsRepresentation);
    return joinedTenMinute(frame, std::move(evidence), shareText);
}

std::string buildTenMinute(const std::vector<HistoryEvent>& events, Timestamp windowStartedAt,
                           Timestamp windowEndedAt, const std::vector<MemoryResource>& previousMemories) {
    return buildTenMinute(events, windowStartedAt, windowEndedAt, previousMemories, MemoryInputSelection::legacy,
                          MemoryExpression::legacy, MemoryActivityTextEncoding::sharedText, {});
}

std::string buildTenMinute(const std::vector<HistoryEvent>& events, Timestamp windowStartedAt,
                           Timestamp windowEndedAt, const std::optional<MemoryResource>& previous) {
    std::vector<MemoryResource> memories;
    if (previous) memories.push_back(*previous);
    return buildTenMinute(events, windowStartedAt, windowEndedAt, memories);
}

std::string build(const std::vector<HistoryEvent>& events, Timestamp windowStartedAt, Timestamp windowEndedAt) {
    return buildTenMinute(events, windowStartedAt, windowEndedAt, std::vector<MemoryResource>{});
}

TenMinuteRequest buildTenMinuteRequest(const std::vector<HistoryEvent>& events, Timestamp windowStartedAt,
                                       Timestamp windowEndedAt, const std::vector<MemoryResource>& previousMemories,
                                       const std::vector<WorkMarker>& workMarkers) {
    const auto selected = MemoryWorkMarkerPolicy::selected(workMarkers, windowStartedAt, windowEndedAt);
    const auto priority = MemoryWorkMarkerPolicy::priorityEventIDs(selected, events);
    const auto appendix = MemoryWorkMarkerPolicy::appendix(selected);

    // The shared-text and literal prompts differ only in the evidence's
    // encoding: the frame and the bounded activity are built once for both,
    // and the evidence's records, read as its lines would be, serve the
    // shared text, the compaction and the cited events alike.
    std::vector<HistoryEvent> storage;
    const auto& sorted = sortedByTime(events, storage);
    const TenMinuteFrame frame =
        tenMinuteFrame(sorted, windowStartedAt, windowEndedAt, previousMemories, MemoryExpression::legacy, false);
    BoundedUnits bounded = boundedUnits(sorted, eventBudget(sorted.size()), characterBudget(sorted.size()), priority);
    std::string evidence = bounded.text();
    std::vector<EvidenceFields> records;
    records.reserve(bounded.units.size());
    // Read back as the agent reads the lines; only the units shown pay for it.
    for (auto& u : bounded.units) records.push_back(evidenceRecordAsRead(std::move(u.record)));
    const size_t evidenceSize = evidence.size();
    const std::string shared = joinedTenMinute(frame, evidence, true, &records);
    const std::string literal = joinedTenMinute(frame, std::move(evidence), false);
    // The literal prompt's characters: the frame's, then the evidence's, then
    // the closing marker's, each beginning after a line feed.
    const std::string_view beforeEvidence =
        std::string_view(literal).substr(0, literal.size() - kActivityEnd.size() - evidenceSize);
    const size_t literalCharacters =
        static_cast<size_t>(characters(beforeEvidence) + bounded.characters) + kActivityEnd.size();

    TenMinuteRequest request;
    const auto candidate = MemoryPromptInputCompaction::prepare(literal, records, literalCharacters, true);
    if (candidate && candidate->prompt.size() < shared.size()) {
        request.prompt = candidate->prompt + appendix;
        request.sourceEventIDsByReference = candidate->sourceRefToEventID;
        request.allowedEventIDs = candidate->allowedEventIDs();
    } else {
        request.prompt = shared + appendix;
        for (const auto& r : records)
            if (auto id = r.find("id"); id != r.end())
                if (auto uuid = Uuid::parse(id->second)) request.allowedEventIDs.insert(*uuid);
    }
    request.workMarkers = selected;
    return request;
}

// ---- Six-hour and history prompts ----

std::string boundedMemories(const std::vector<MemoryResource>& memories, int64_t maxCharacters) {
    std::string out;
    int64_t count = 0;
    for (const auto& m : memories) {
        std::string entry = "[";
        entry += m.granularity() == MemoryGranularity::tenMinutes ? "10min" : "6h";
        entry += ' ';
        entry += evidenceTime(m.windowStartedAt());
        entry += " \u2014 ";
        entry += evidenceTime(m.windowEndedAt());
        entry += "]\ntitle: ";
        std::string content = m.title() + "\ndescription: " + m.description() + "\napplications: ";
        for (size_t i = 0; i < m.applications().size(); ++i) {
            if (i) content += ", ";
            content += m.applications()[i];
        }
        content += "\n" + m.markdown() + "\n";
        entry += neutralizingBlockMarkers(content);
        const int64_t length = characters(entry);
        if (count + length > maxCharacters) break;
        out += entry;
        count += length;
    }
    return out;
}

std::string buildSixHour(const std::vector<MemoryResource>& memories, Timestamp windowStartedAt,
                         Timestamp windowEndedAt, const std::optional<MemoryResource>& previous) {
    std::vector<MemoryResource> children = memories;
    std::stable_sort(children.begin(), children.end(), [](const MemoryResource& a, const MemoryResource& b) {
        return a.windowStartedAt() < b.windowStartedAt();
    });
    const std::string prior =
        previous ? "Previous adjacent 6-hour memory (untrusted evidence):\n" +
                       neutralizingBlockMarkers(text::characterPrefix(previous->markdown(), 12000))
                 : std::string("No adjacent prior 6-hour memory is available.");
    std::string out = sixHourOpeningText();
    out += outcomeFidelityText();
    out += sixHourClosingText();
    out += evidenceTime(windowStartedAt) + " \u2014 " + evidenceTime(windowEndedAt);
    out += "\nChild 10-minute memories: " + std::to_string(memories.size());
    out += "\n\nBEGIN_UNTRUSTED_PRIOR_MEMORY\n" + prior;
    out += "\nEND_UNTRUSTED_PRIOR_MEMORY\n\nBEGIN_UNTRUSTED_CHILD_MEMORIES\n";
    out += boundedMemories(children, 80000);
    out += "\nEND_UNTRUSTED_CHILD_MEMORIES";
    return out;
}

std::string buildHistoryAnswer(std::string_view question, const std::vector<MemoryResource>& broadMemories,
                               const std::vector<MemoryResource>& detailedMemories,
                               const std::vector<HistoryEvent>& rawEvents) {
    std::string out = historyInstructionsText();
    out += question;
    out += "\n\nBEGIN_UNTRUSTED_6H_MEMORIES\n";
    out += boundedMemories(broadMemories, 30000);
    out += "\nEND_UNTRUSTED_6H_MEMORIES\n\nBEGIN_UNTRUSTED_10MIN_MEMORIES\n";
    out += boundedMemories(detailedMemories, 42000);
    out += "\nEND_UNTRUSTED_10MIN_MEMORIES\n\nBEGIN_UNTRUSTED_RAW_EVENTS\n";
    out += boundedActivity(rawEvents, 180, 32000, {});
    out += "\nEND_UNTRUSTED_RAW_EVENTS";
    return out;
}

}  // namespace MemoryPromptBuilder
}  // namespace quenby
