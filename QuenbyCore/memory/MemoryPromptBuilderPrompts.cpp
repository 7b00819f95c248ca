#include <algorithm>
#include <unordered_set>

#include "QuenbyCore/foundation/UnicodeText.h"
#include "QuenbyCore/memory/MemoryAXSupplementSelector.h"
#include "QuenbyCore/memory/MemoryActivityCodec.h"
#include "QuenbyCore/memory/MemoryActivitySelector.h"
#include "QuenbyCore/memory/MemoryActivityTextSharing.h"
#include "QuenbyCore/memory/MemoryPromptInputCompaction.h"
#include "QuenbyCore/memory/MemoryPrompts.h"
#include "QuenbyCore/memory/MemoryWorkMarkerPolicy.h"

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

std::vector<HistoryEvent> sortedByTime(const std::vector<HistoryEvent>& events) {
    std::vector<HistoryEvent> sorted = events;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const HistoryEvent& a, const HistoryEvent& b) { return a.timestamp < b.timestamp; });
    return sorted;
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

int64_t characters(std::string_view s) { return static_cast<int64_t>(text::characterCount(s)); }

// The text between the last activity markers, or nullopt when they are missing
// or out of order.
std::optional<std::string_view> activityBlock(std::string_view prompt) {
    const auto begin = prompt.rfind(kActivityBegin);
    const auto end = prompt.rfind(kActivityEnd);
    if (begin == std::string_view::npos || end == std::string_view::npos) return std::nullopt;
    const auto bodyStart = begin + kActivityBegin.size();
    if (end < bodyStart) return std::nullopt;
    return prompt.substr(bodyStart, end - bodyStart);
}

}  // namespace

std::string boundedActivity(const std::vector<HistoryEvent>& events, int64_t maxEvents, int64_t maxCharacters,
                            const std::set<Uuid>& priorityEventIDs) {
    const auto sorted = sortedByTime(events);
    const auto units = prioritizedActivityEvidenceUnits(activityEvidenceUnits(sorted, true), false);
    std::vector<int64_t> lengths;
    lengths.reserve(units.size());
    for (const auto& u : units) lengths.push_back(characters(u.line));

    std::vector<size_t> priority;
    std::unordered_set<Uuid> takenIDs;
    std::vector<bool> isPriority(units.size(), false);
    if (!priorityEventIDs.empty()) {
        int64_t used = 0;
        const int64_t quarter = maxCharacters / 4;
        for (size_t i = 0; i < units.size(); ++i) {
            const bool cites = std::any_of(units[i].sourceEventIDs.begin(), units[i].sourceEventIDs.end(),
                                           [&](const Uuid& id) { return priorityEventIDs.count(id) > 0; });
            if (!cites || used + lengths[i] >= quarter) continue;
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
        if (total + lengths[i] + 1 > maxCharacters) continue;
        selected.push_back(i);
        total += lengths[i] + 1;
    }
    std::sort(selected.begin(), selected.end(), [&](size_t a, size_t b) {
        if (units[a].timestamp != units[b].timestamp) return units[a].timestamp < units[b].timestamp;
        return units[a].line < units[b].line;
    });
    std::string out;
    for (size_t k = 0; k < selected.size(); ++k) {
        if (k) out += '\n';
        out += units[selected[k]].line;
    }
    return out;
}

std::set<Uuid> workActivitySourceIDs(std::string_view prompt) {
    std::set<Uuid> ids;
    const auto block = activityBlock(prompt);
    if (!block) return ids;
    size_t pos = 0;
    while (pos <= block->size()) {
        auto next = block->find('\n', pos);
        if (next == std::string_view::npos) next = block->size();
        const auto line = block->substr(pos, next - pos);
        pos = next + 1;
        if (line.empty()) continue;
        const Json j = Json::parse(line.begin(), line.end(), nullptr, false);
        if (!j.is_object()) continue;
        const auto it = j.find("id");
        if (it == j.end() || !it->is_string()) continue;
        if (auto id = Uuid::parse(it->get<std::string>())) ids.insert(*id);
    }
    return ids;
}

std::string buildTenMinute(const std::vector<HistoryEvent>& events, Timestamp windowStartedAt,
                           Timestamp windowEndedAt, const std::vector<MemoryResource>& previousMemories,
                           MemoryInputSelection selection, MemoryExpression expression,
                           MemoryActivityTextEncoding textEncoding, const std::set<Uuid>& priorityEventIDs) {
    const auto sorted = sortedByTime(events);
    const int64_t n = static_cast<int64_t>(sorted.size());
    const int64_t maxEvents = std::clamp<int64_t>(n, 320, 560);
    const int64_t maxCharacters = std::clamp<int64_t>(256 * n, 64000, 112000);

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

    std::string sharedPrefix;
    if (textEncoding == MemoryActivityTextEncoding::sharedText && selection == MemoryInputSelection::legacy &&
        expression == MemoryExpression::legacy) {
        auto representation = MemoryActivityTextSharing::encode(evidence);
        sharedPrefix = representation.referenceCount > 0 ? representation.formatPrefix() : std::string();
        evidence = std::move(representation.activity);
    }

    std::string out;
    out.reserve(evidence.size() + 16384);
    out += tenMinuteOpeningText();
    out += expression == MemoryExpression::legacy ? outcomeFidelityText() : observedChangesText();
    out += tenMinuteGuidanceText();
    out += evidenceTime(windowStartedAt);
    out += " \u2014 ";
    out += evidenceTime(windowEndedAt);
    out += "\nEvent count: ";
    out += std::to_string(n);
    out += "\nEvent kinds: ";
    out += eventKinds(sorted);
    out += "\n\n";
    if (showsRepresentation) out += representationExplanationText();
    out += "BEGIN_UNTRUSTED_PRIOR_MEMORY\n";
    out += boundedPriorTenMinuteMemories(previousMemories);
    out += "\nEND_UNTRUSTED_PRIOR_MEMORY\n\n";
    out += sharedPrefix;
    out += kActivityBegin;
    out += evidence;
    out += kActivityEnd;
    return out;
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

    const std::string shared =
        buildTenMinute(events, windowStartedAt, windowEndedAt, previousMemories, MemoryInputSelection::legacy,
                       MemoryExpression::legacy, MemoryActivityTextEncoding::sharedText, priority);
    const std::string literal =
        buildTenMinute(events, windowStartedAt, windowEndedAt, previousMemories, MemoryInputSelection::legacy,
                       MemoryExpression::legacy, MemoryActivityTextEncoding::literal, priority);

    TenMinuteRequest request;
    const auto candidate = MemoryPromptInputCompaction::prepare(literal, true);
    if (candidate && candidate->prompt.size() < shared.size()) {
        request.prompt = candidate->prompt + appendix;
        request.sourceEventIDsByReference = candidate->sourceRefToEventID;
        request.allowedEventIDs = candidate->allowedEventIDs();
    } else {
        request.prompt = shared + appendix;
        request.allowedEventIDs = workActivitySourceIDs(shared);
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
        entry += " " + evidenceTime(m.windowStartedAt()) + " \u2014 " + evidenceTime(m.windowEndedAt()) + "]\ntitle: ";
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
