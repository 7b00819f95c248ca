#include "QuenbyCore/memory/evidence/MemoryAXSupplementSelector.h"

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <unicode/regex.h>
#include <unicode/unistr.h>

#include "QuenbyCore/foundation/UnicodeText.h"
#include "QuenbyCore/memory/evidence/AccessibilityEvidence.h"
#include "QuenbyCore/memory/evidence/GraphemeIndex.h"
#include "QuenbyCore/memory/evidence/MemoryActivityCodec.h"

namespace quenby {

namespace {

constexpr std::string_view kDroppedFragmentKeys[] = {"accessibility", "editor_value", "typed_text", "selected_text",
                                                     "shortcut",      "input_count",  "ended_at",   "delta_x",
                                                     "delta_y",       "diagnostic"};

int64_t length(std::string_view s) { return static_cast<int64_t>(GraphemeIndex::countOf(s)); }

using text::nonEmptyLines;

icu::RegexMatcher* attributeMatcher() {
    static const std::unique_ptr<icu::RegexPattern> pattern = [] {
        UErrorCode status = U_ZERO_ERROR;
        UParseError pe;
        std::unique_ptr<icu::RegexPattern> p(icu::RegexPattern::compile(
            icu::UnicodeString::fromUTF8(MemoryAXSupplementSelector::attributePattern()), pe, status));
        return U_SUCCESS(status) ? std::move(p) : nullptr;
    }();
    thread_local std::unique_ptr<icu::RegexMatcher> matcher = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::RegexMatcher> m(pattern ? pattern->matcher(status) : nullptr);
        return U_SUCCESS(status) ? std::move(m) : nullptr;
    }();
    return matcher.get();
}

std::string field(const EvidenceFields& r, const std::string& key) {
    auto it = r.find(key);
    return it == r.end() ? std::string() : it->second;
}

// Line keys to small integer ids, with each line's weight.
class LineTable {
public:
    LineTable(const std::map<std::string, std::string>& windowIdentity) : windowIdentity_(windowIdentity) {}

    int64_t id(std::string_view line, const EvidenceFields& record) {
        const EvidenceFields attrs = MemoryAXSupplementSelector::attributes(line);
        std::string key;
        for (const char* name : {"bundle", "window", "url"}) {
            key += name;
            key += "=";
            key += field(record, name);
            key += "\x1f";
        }
        if (auto w = record.find("window_id"); w != record.end()) {
            key += w->second;
        } else if (auto idIt = record.find("id"); idIt != record.end()) {
            if (auto known = windowIdentity_.find(idIt->second); known != windowIdentity_.end()) key += known->second;
        }
        key += "\x1e";
        key += line.substr(0, 2) == "- " ? "removed" : "observed";
        key += "\x1e";
        key += MemoryActivityCodec::encode(attrs);
        auto [it, inserted] = ids_.try_emplace(std::move(key), static_cast<int64_t>(weights_.size()));
        if (inserted) {
            int64_t longest = 0;
            for (const auto& [name, value] : attrs)
                if (name != "role") longest = std::max(longest, length(value));
            weights_.push_back(std::min<int64_t>(MemoryAXSupplementSelector::maximumLineWeight,
                                                 std::max<int64_t>(1, longest)));
        }
        return it->second;
    }

    int64_t weight(int64_t id) const { return weights_[static_cast<size_t>(id)]; }

private:
    const std::map<std::string, std::string>& windowIdentity_;
    std::map<std::string, int64_t> ids_;
    std::vector<int64_t> weights_;
};

}  // namespace

const std::string& MemoryAXSupplementSelector::attributePattern() {
    static const std::string pattern = R"re(\b(role|value|title|description)="((?:\\.|[^"\\])*)")re";
    return pattern;
}

bool MemoryAXSupplementSelector::isSemantic(std::string_view line) {
    for (const char* name : {"value", "title", "description"})
        if (MemoryPromptBuilder::accessibilityLineHasAttribute(line, name)) return true;
    return false;
}

EvidenceFields MemoryAXSupplementSelector::attributes(std::string_view line) {
    EvidenceFields out;
    icu::RegexMatcher* m = attributeMatcher();
    if (!m) return out;
    const icu::UnicodeString input = icu::UnicodeString::fromUTF8(icu::StringPiece(line.data(), static_cast<int32_t>(line.size())));
    m->reset(input);
    UErrorCode status = U_ZERO_ERROR;
    while (m->find(status) && U_SUCCESS(status)) {
        icu::UnicodeString name = m->group(1, status);
        icu::UnicodeString value = m->group(2, status);
        if (U_FAILURE(status)) break;
        if (value.isEmpty()) continue;
        std::string n, v;
        name.toUTF8String(n);
        value.toUTF8String(v);
        out[n] = std::move(v);
    }
    m->reset(icu::UnicodeString());
    return out;
}

std::string MemoryAXSupplementSelector::select(const std::vector<EvidenceFields>& baseline,
                                               const std::vector<HistoryEvent>& events, int64_t maxEvents,
                                               int64_t maxCharacters, const FieldFunction& fullFields) {
    const MemoryActivityCodec::Encoder encoder(baseline);
    const std::string packed = encoder.render(baseline);
    const int64_t packedLength = length(packed);
    if (static_cast<int64_t>(baseline.size()) >= maxEvents || packedLength >= maxCharacters) return packed;

    std::map<std::string, std::string> windowIdentity;
    for (const auto& e : events)
        if (e.window && e.window->windowIdentifier)
            windowIdentity[MemoryPromptBuilder::lowercaseUUID(e.id)] = std::to_string(*e.window->windowIdentifier);
    LineTable table(windowIdentity);

    std::set<int64_t> covered;
    for (const auto& record : baseline) {
        const std::string shown = field(record, "accessibility");
        for (auto line : nonEmptyLines(shown))
            if (isSemantic(line)) covered.insert(table.id(line, record));
    }

    std::vector<const HistoryEvent*> sorted;
    for (const auto& e : events) sorted.push_back(&e);
    std::stable_sort(sorted.begin(), sorted.end(), [](const HistoryEvent* a, const HistoryEvent* b) {
        if (a->timestamp != b->timestamp) return a->timestamp < b->timestamp;
        return a->id.string() < b->id.string();
    });

    const int64_t room = maxCharacters - packedLength;
    std::vector<Candidate> candidates;
    for (const auto* e : sorted) {
        if (!e->accessibility || e->accessibility->text.empty()) continue;
        const EvidenceFields fields = fullFields(*e);
        const std::string tree = field(fields, "accessibility");
        const auto lines = nonEmptyLines(tree);
        std::vector<SourceLine> semantic;
        for (size_t i = 0; i < lines.size(); ++i)
            if (isSemantic(lines[i])) semantic.push_back({static_cast<int64_t>(i), std::string(lines[i])});
        std::vector<int64_t> semanticLength;
        for (const auto& s : semantic) semanticLength.push_back(length(s.text));

        for (size_t cursor = 0; cursor < semantic.size();) {
            size_t last = cursor;
            size_t size = static_cast<size_t>(semanticLength[cursor]) + 1;
            while (last + 1 < semantic.size() && last + 1 - cursor < maximumChunkLines &&
                   size + static_cast<size_t>(semanticLength[last + 1]) + 1 <= maximumChunkCharacters) {
                ++last;
                size += static_cast<size_t>(semanticLength[last]) + 1;
            }
            const size_t first = cursor > 0 ? cursor - 1 : cursor;
            const size_t end = last + 1 < semantic.size() ? last + 1 : last;
            cursor = last + 1;

            EvidenceFields fragment;
            for (const auto& [k, v] : fields)
                if (std::find(std::begin(kDroppedFragmentKeys), std::end(kDroppedFragmentKeys), k) ==
                    std::end(kDroppedFragmentKeys))
                    fragment.emplace(k, v);
            std::string excerpt;
            for (size_t i = first; i <= end; ++i) {
                if (!excerpt.empty()) excerpt.push_back('\n');
                excerpt += semantic[i].text;
            }
            fragment["evidence_scope"] = "additional_ax_fragment";
            fragment["ax_excerpt_lines"] =
                std::to_string(semantic[first].index + 1) + "-" + std::to_string(semantic[end].index + 1);
            fragment["ax_excerpt_partial"] = "true";
            fragment["accessibility"] = std::move(excerpt);
            const int64_t cost = length(encoder.record(fragment)) + 1;
            if (cost > room) continue;
            Candidate c;
            for (size_t i = first; i <= end; ++i) c.lineIDs.insert(table.id(semantic[i].text, fields));
            c.fields = std::move(fragment);
            c.encodedCost = cost;
            c.time = field(fields, "time");
            c.ordinal = static_cast<int64_t>(candidates.size());
            candidates.push_back(std::move(c));
        }
    }

    std::vector<bool> taken(candidates.size(), false);
    std::vector<size_t> chosen;
    int64_t remaining = room;
    auto gain = [&](const Candidate& c) {
        int64_t g = 0;
        for (int64_t id : c.lineIDs)
            if (!covered.count(id)) g += table.weight(id);
        return g;
    };
    while (static_cast<int64_t>(baseline.size() + chosen.size()) < maxEvents) {
        std::optional<size_t> best;
        int64_t bestGain = 0;
        for (size_t i = 0; i < candidates.size(); ++i) {
            if (taken[i] || candidates[i].encodedCost > remaining) continue;
            const int64_t g = gain(candidates[i]);
            if (!best) {
                best = i;
                bestGain = g;
                continue;
            }
            const auto& b = candidates[*best];
            const auto& c = candidates[i];
            const int64_t lhs = g * b.encodedCost;  // gains and costs are far below 2^31
            const int64_t rhs = bestGain * c.encodedCost;
            if (lhs > rhs || (lhs == rhs && c.time > b.time)) {
                best = i;
                bestGain = g;
            }
        }
        if (!best) break;
        taken[*best] = true;
        remaining -= candidates[*best].encodedCost;
        covered.insert(candidates[*best].lineIDs.begin(), candidates[*best].lineIDs.end());
        chosen.push_back(*best);
    }

    std::vector<EvidenceFields> records = baseline;
    for (size_t i : chosen) records.push_back(candidates[i].fields);
    std::stable_sort(records.begin(), records.end(), [](const EvidenceFields& a, const EvidenceFields& b) {
        return field(a, "time") < field(b, "time");
    });
    std::string text = encoder.render(records);
    if (length(text) > maxCharacters) return packed;
    return text;
}

}  // namespace quenby
