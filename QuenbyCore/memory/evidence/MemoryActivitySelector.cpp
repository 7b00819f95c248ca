#include "QuenbyCore/memory/evidence/MemoryActivitySelector.h"

#include <algorithm>
#include <map>

#include "QuenbyCore/memory/evidence/GraphemeIndex.h"

namespace quenby {

namespace {

constexpr int64_t kMinimumRecordCap = 640;
constexpr int64_t kMarkerLength = 31;
constexpr int64_t kMarkedMinimum = kMarkerLength + 16;

int64_t length(std::string_view s) { return static_cast<int64_t>(GraphemeIndex::countOf(s)); }

}  // namespace

const std::vector<std::string>& MemoryActivitySelector::contentKeys() {
    static const std::vector<std::string> keys{"accessibility", "editor_value", "typed_text", "selected_text",
                                               "diagnostic"};
    return keys;
}

const std::string& MemoryActivitySelector::omissionMarker() {
    static const std::string marker = "\n[... omitted source text ...]\n";
    return marker;
}

std::string MemoryActivitySelector::encode(const EvidenceFields& record) {
    return MemoryPromptBuilder::evidenceRecordLine(record);
}

MemoryActivitySelector::Family MemoryActivitySelector::family(const HistoryEvent& e) {
    if (e.accessibility && !e.accessibility->text.empty()) return Family::interface;
    switch (e.kind) {
        case HistoryEventKind::keyboardInput:
        case HistoryEventKind::keyboardTextInput:
        case HistoryEventKind::keyboardSubmit:
        case HistoryEventKind::keyboardNewline:
        case HistoryEventKind::keyboardIMEConfirm:
        case HistoryEventKind::keyboardShortcut:
        case HistoryEventKind::selectionChanged: return Family::input;
        default: return Family::context;
    }
}

std::vector<size_t> MemoryActivitySelector::spread(const std::vector<size_t>& positions) {
    return MemoryPromptBuilder::spreadAcrossTimeline(positions);
}

std::optional<std::string> MemoryActivitySelector::render(const Candidate& c, int64_t limit) {
    const int64_t fullLength = length(c.full);
    if (fullLength <= limit) return c.full;

    struct Content {
        std::string name;
        const std::string* value;
        GraphemeIndex index;
    };
    EvidenceFields base;
    std::vector<Content> content;
    for (const auto& [k, v] : c.fields) {
        const auto& keys = contentKeys();
        if (std::find(keys.begin(), keys.end(), k) != keys.end()) content.push_back({k, &v, GraphemeIndex(v)});
        else base.emplace(k, v);
    }
    base["evidence_truncated"] = "true";
    base["original_record_characters"] = std::to_string(fullLength);
    if (content.empty() || length(encode(base)) + 100 >= limit) return std::nullopt;
    std::stable_sort(content.begin(), content.end(), [](const Content& a, const Content& b) {
        if (a.index.count() != b.index.count()) return a.index.count() < b.index.count();
        return a.name < b.name;
    });

    auto shortened = [&](int64_t budget) {
        EvidenceFields record = base;
        int64_t remaining = budget;
        const auto m = static_cast<int64_t>(content.size());
        for (int64_t k = 1; k <= m; ++k) {
            const auto& field = content[static_cast<size_t>(k - 1)];
            const auto valueLength = static_cast<int64_t>(field.index.count());
            const int64_t allowance = std::clamp<int64_t>(remaining / (m - k + 1), 0, valueLength);
            remaining -= allowance;
            if (valueLength <= allowance) {
                record[field.name] = *field.value;
            } else if (allowance > kMarkedMinimum) {
                const int64_t d = allowance - kMarkerLength;
                const int64_t h = (d + 1) / 2;
                const int64_t t = d - h;
                std::string v(field.index.prefix(static_cast<size_t>(h)));
                v += omissionMarker();
                v += field.index.suffix(static_cast<size_t>(t));
                record[field.name] = std::move(v);
            } else {
                record[field.name] = "[omitted]";
            }
        }
        return encode(record);
    };

    std::optional<std::string> best;
    int64_t low = 0;
    int64_t high = limit;
    while (low <= high) {
        const int64_t b = low + (high - low) / 2;
        std::string line = shortened(b);
        if (length(line) <= limit) {
            best = std::move(line);
            low = b + 1;
        } else {
            high = b - 1;
        }
    }
    return best;
}

std::string MemoryActivitySelector::select(const std::vector<HistoryEvent>& events, Timestamp startedAt,
                                           int64_t maxEvents, int64_t maxCharacters, const FieldFunction& fields) {
    if (maxEvents < 1 || maxCharacters < 1) return {};
    std::vector<const HistoryEvent*> sorted;
    sorted.reserve(events.size());
    for (const auto& e : events) sorted.push_back(&e);
    std::stable_sort(sorted.begin(), sorted.end(), [](const HistoryEvent* a, const HistoryEvent* b) {
        if (a->timestamp != b->timestamp) return a->timestamp < b->timestamp;
        return a->id.string() < b->id.string();
    });
    std::vector<Candidate> candidates;
    std::vector<int64_t> fullLengths;
    candidates.reserve(sorted.size());
    int64_t total = 0;
    for (const auto* e : sorted) {
        Candidate c{e, fields(*e), {}};
        c.full = encode(c.fields);
        fullLengths.push_back(length(c.full));
        total += fullLengths.back() + 1;
        candidates.push_back(std::move(c));
    }
    auto join = [&](const std::map<size_t, std::string>& chosen) {
        std::string out;
        for (const auto& [p, line] : chosen) {
            if (!out.empty()) out.push_back('\n');
            out += line;
        }
        return out;
    };
    if (static_cast<int64_t>(candidates.size()) <= maxEvents && total <= maxCharacters) {
        std::map<size_t, std::string> all;
        for (size_t i = 0; i < candidates.size(); ++i) all.emplace(i, candidates[i].full);
        return join(all);
    }

    // Groups by (minute, family), keys ascending; positions ascending within a group.
    std::map<std::pair<int64_t, int>, std::vector<size_t>> groups;
    for (size_t i = 0; i < candidates.size(); ++i) {
        const int64_t offset = candidates[i].event->timestamp.microseconds() - startedAt.microseconds();
        const int64_t minute = offset < 0 ? 0 : offset / 60'000'000;
        groups[{minute, static_cast<int>(family(*candidates[i].event))}].push_back(i);
    }
    std::vector<std::vector<size_t>> lanes;
    for (const auto& [key, group] : groups) lanes.push_back(spread(group));

    const int64_t d = std::max<int64_t>(
        1, std::min({3 * static_cast<int64_t>(lanes.size()), static_cast<int64_t>(candidates.size()), maxEvents}));
    const int64_t cap = std::max<int64_t>(kMinimumRecordCap, maxCharacters / d);

    std::map<size_t, std::string> chosen;
    std::vector<size_t> cursors(lanes.size(), 0);
    int64_t used = 0;
    while (static_cast<int64_t>(chosen.size()) < maxEvents) {
        bool choseAny = false;
        for (size_t l = 0; l < lanes.size(); ++l) {
            if (cursors[l] >= lanes[l].size() || static_cast<int64_t>(chosen.size()) >= maxEvents) continue;
            const size_t p = lanes[l][cursors[l]++];
            const int64_t remaining = maxCharacters - used - 1;
            if (remaining < 1) continue;
            if (auto line = render(candidates[p], std::min(remaining, cap))) {
                used += length(*line) + 1;
                chosen.emplace(p, std::move(*line));
                choseAny = true;
            }
        }
        if (!choseAny) break;
    }

    // Widening: give shortened records back what the budget still allows.
    for (auto& [p, line] : chosen) {
        if (line == candidates[p].full) continue;
        const int64_t current = length(line);
        const int64_t limit = maxCharacters - used + current;
        if (auto wider = render(candidates[p], limit)) {
            const int64_t widened = length(*wider);
            if (widened > current) {
                used += widened - current;
                line = std::move(*wider);
            }
        }
    }
    return join(chosen);
}

}  // namespace quenby
