#include "QuenbyCore/memory/evidence/AccessibilityEvidence.h"

#include <algorithm>
#include <charconv>
#include <deque>
#include <map>
#include <optional>
#include <set>
#include <unordered_set>

#include "QuenbyCore/foundation/UnicodeText.h"
#include "QuenbyCore/memory/evidence/EvidenceText.h"
#include "QuenbyCore/memory/evidence/GraphemeIndex.h"

namespace quenby::MemoryPromptBuilder {

namespace {

constexpr std::string_view kMeaningfulRoles[] = {"AXStaticText", "AXHeading",     "AXButton", "AXCheckBox",
                                                 "AXRadioButton", "AXTextField",  "AXTextArea", "AXImage",
                                                 "AXLink",        "AXMenuItem"};
constexpr std::string_view kContainerRoles[] = {"AXGroup", "AXScrollArea", "AXSplitGroup", "AXWebArea"};

bool isDiffLine(std::string_view line) { return line.substr(0, 2) == "+ " || line.substr(0, 2) == "- "; }

using text::nonEmptyLines;

// The ASCII bytes of a text but line feeds are a lower bound of its characters,
// found without their boundaries: a character (grapheme cluster) holds at
// most one ASCII code point, but for "\r\n".
// Whether that bound exceeds `room`, reading only as far as needed.
bool surelyLongerThan(std::string_view s, size_t room) {
    size_t n = 0;
    for (char c : s)
        if (static_cast<unsigned char>(c) < 0x80 && c != '\n' && ++n > room) return true;
    return false;
}

// A set of texts that outlive it, open-addressed: a tree's lines are each
// looked up once, and a node allocated per line cost more than the lookup.
class TextSet {
public:
    explicit TextSet(size_t capacity) {
        size_t size = 16;
        while (size < 2 * capacity) size *= 2;
        slots_.assign(size, std::string_view());
        used_.assign(size, false);
    }
    // False when the text was in the set already.
    bool insert(std::string_view text) {
        const size_t mask = slots_.size() - 1;
        for (size_t i = std::hash<std::string_view>{}(text) & mask;; i = (i + 1) & mask) {
            if (!used_[i]) {
                used_[i] = true;
                slots_[i] = text;
                if (++count_ * 2 > slots_.size()) grow();
                return true;
            }
            if (slots_[i] == text) return false;
        }
    }

private:
    void grow() {
        std::vector<std::string_view> old;
        old.reserve(count_);
        for (size_t i = 0; i < slots_.size(); ++i)
            if (used_[i]) old.push_back(slots_[i]);
        *this = TextSet(2 * old.size());
        for (auto text : old) insert(text);
    }
    std::vector<std::string_view> slots_;
    std::vector<bool> used_;
    size_t count_ = 0;
};

bool isAllDigits(std::string_view s) {
    if (s.empty()) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

}  // namespace

bool accessibilityLineHasAttribute(std::string_view line, std::string_view name) {
    std::string needle(name);
    needle += "=\"";
    const size_t at = line.find(needle);
    if (at == std::string_view::npos) return false;
    const size_t next = at + needle.size();
    return next < line.size() && line[next] != '"';
}

int64_t accessibilityEvidenceScore(std::string_view line) {
    // One pass over the line: every occurrence of name=" is an occurrence of
    // =" preceded by the name, and every role occurrence starts with "AX", so
    // looking at those positions only finds what the plain searches find.
    bool value = false, title = false, description = false;
    bool seenValue = false, seenTitle = false, seenDescription = false;
    const auto endsWith = [&](size_t at, std::string_view name) {
        return at >= name.size() && line.substr(at - name.size(), name.size()) == name;
    };
    for (size_t at = line.find("=\""); at != std::string_view::npos; at = line.find("=\"", at + 1)) {
        const bool filled = at + 2 < line.size() && line[at + 2] != '"';
        if (!seenValue && endsWith(at, "value")) seenValue = true, value = filled;
        if (!seenTitle && endsWith(at, "title")) seenTitle = true, title = filled;
        if (!seenDescription && endsWith(at, "description")) seenDescription = true, description = filled;
        if (seenValue && seenTitle && seenDescription) break;
    }
    int64_t score = 0;
    if (value) score += 12;
    if (title) score += 8;
    if (description) score += 6;
    if (isDiffLine(line)) score += 2;
    const bool semantic = value || title || description;
    bool meaningful = false, container = false;
    for (size_t at = line.find("AX"); at != std::string_view::npos; at = line.find("AX", at + 1)) {
        if (at + 2 >= line.size()) break;
        const std::string_view rest = line.substr(at);
        // Only roles whose third letter is the one here can start here.
        const char third = rest[2];
        if (!meaningful)
            for (auto role : kMeaningfulRoles)
                if (role[2] == third && rest.substr(0, role.size()) == role) {
                    meaningful = true;
                    break;
                }
        if (!semantic && !container)
            for (auto role : kContainerRoles)
                if (role[2] == third && rest.substr(0, role.size()) == role) {
                    container = true;
                    break;
                }
        if (meaningful && (semantic || container)) break;
    }
    if (meaningful) score += 4;
    if (container) score -= 10;
    return score;
}

std::optional<ParsedAccessibilityNode> parseAccessibilityNode(std::string_view line) {
    // Most lines are no node: look at their start before trimming both ends.
    size_t first = 0;
    while (first < line.size() && (line[first] == ' ' || line[first] == '\t')) ++first;
    const std::string_view start = line.substr(first);
    if (!(isDiffLine(start) ? start.substr(2) : start).starts_with("focused")) return std::nullopt;
    line = text::trimmedASCII(line, " \t");
    ParsedAccessibilityNode node;
    std::string_view rest = line;
    if (isDiffLine(line)) {
        node.changeMarker = std::string(1, line.front());
        rest = line.substr(2);
    }
    // Both accepted tokens begin with "focused"; most lines are rejected here.
    if (rest.substr(0, 7) != "focused") return std::nullopt;
    const size_t space = rest.find(' ');
    if (space == std::string_view::npos) return std::nullopt;
    const std::string_view token = rest.substr(0, space);
    if (token != "focused" && token.substr(0, 8) != "focused.") return std::nullopt;
    std::vector<std::string_view> pieces;
    for (size_t start = 0; start <= token.size();) {
        size_t dot = token.find('.', start);
        if (dot == std::string_view::npos) dot = token.size();
        if (dot > start) pieces.push_back(token.substr(start, dot - start));
        start = dot + 1;
    }
    for (size_t i = 1; i < pieces.size(); ++i) {
        if (!isAllDigits(pieces[i])) continue;
        int64_t v = 0;
        auto [ptr, ec] = std::from_chars(pieces[i].data(), pieces[i].data() + pieces[i].size(), v);
        if (ec == std::errc() && ptr == pieces[i].data() + pieces[i].size()) node.path.push_back(v);
    }
    if (node.path.empty()) return std::nullopt;
    const std::string_view after = rest.substr(space);
    const size_t at = after.rfind(" value=\"");
    if (at == std::string_view::npos) return std::nullopt;
    const size_t begin = at + 8;
    const size_t close = after.find('"', begin);
    if (close == std::string_view::npos || close == begin) return std::nullopt;
    node.pathText = std::string(token);
    node.value = std::string(after.substr(begin, close - begin));
    return node;
}

namespace {

std::vector<std::string> relationshipLines(const std::vector<std::string_view>& lines);

}  // namespace

std::vector<std::string> accessibilityRelationshipLines(std::string_view text) {
    return relationshipLines(nonEmptyLines(text));
}

namespace {

std::vector<std::string> relationshipLines(const std::vector<std::string_view>& lines) {
    std::vector<ParsedAccessibilityNode> nodes;
    for (auto line : lines)
        if (auto node = parseAccessibilityNode(line)) nodes.push_back(std::move(*node));
    // Node positions per path, ascending, so each search looks only at its two paths.
    std::map<std::vector<int64_t>, std::vector<size_t>> byPath;
    for (size_t i = 0; i < nodes.size(); ++i) byPath[nodes[i].path].push_back(i);
    std::vector<size_t> valueLength(nodes.size());
    for (size_t i = 0; i < nodes.size(); ++i) valueLength[i] = GraphemeIndex::countOf(nodes[i].value);

    static const std::vector<size_t> none;
    auto positions = [&](const std::vector<int64_t>& path) -> const std::vector<size_t>& {
        auto it = byPath.find(path);
        return it == byPath.end() ? none : it->second;
    };

    std::vector<std::string> out;
    std::unordered_set<std::string> produced;
    for (const auto& n : nodes) {
        if (valueLength[&n - nodes.data()] > accessibilityRelationshipStateLimit) continue;
        const int64_t k = n.path.back();
        if (k < 1) continue;
        std::vector<int64_t> previous = n.path;
        previous.back() = k - 1;
        std::vector<int64_t> firstChild = previous;
        firstChild.push_back(0);
        const auto& a = positions(previous);
        const auto& b = positions(firstChild);
        // Walk both lists from the end: the latest node first.
        auto ia = a.rbegin();
        auto ib = b.rbegin();
        const ParsedAccessibilityNode* label = nullptr;
        while (ia != a.rend() || ib != b.rend()) {
            size_t m;
            if (ib == b.rend() || (ia != a.rend() && *ia > *ib)) m = *ia++;
            else m = *ib++;
            const auto& candidate = nodes[m];
            if (!candidate.value.empty() && valueLength[m] <= accessibilityRelationshipLabelLimit &&
                candidate.value != n.value) {
                label = &candidate;
                break;
            }
        }
        if (!label) continue;
        std::string line;
        if (!n.changeMarker.empty()) line += n.changeMarker + " ";
        line += "AX relation " + n.pathText + ": label=\"" + label->value + "\" state=\"" + n.value + "\"";
        if (produced.insert(line).second) out.push_back(std::move(line));
    }
    return out;
}

}  // namespace

std::string accessibilityDeduplicationKey(std::string_view line, bool isSemantic) {
    if (isSemantic) return std::string(line);
    const size_t at = line.find(" role=\"");
    if (at == std::string_view::npos) return std::string(line);
    std::string key;
    size_t first = 0;
    while (first < line.size() && (line[first] == ' ' || line[first] == '\t')) ++first;
    if (first < line.size() && (line[first] == '+' || line[first] == '-')) key.push_back(line[first]);
    key += line.substr(at);
    return key;
}

std::string strippingEmptyAccessibilityAttributes(std::string_view line) {
    static constexpr std::string_view empties[] = {" title=\"\"", " description=\"\"", " value=\"\""};
    std::string out;
    out.reserve(line.size());
    size_t i = 0;
    while (i < line.size()) {
        bool removed = false;
        if (line[i] == ' ')
            for (auto e : empties)
                if (line.substr(i, e.size()) == e) {
                    i += e.size();
                    removed = true;
                    break;
                }
        if (!removed) out.push_back(line[i++]);
    }
    return out;
}

std::string compactFullAccessibility(const std::optional<std::string>& text) {
    return text ? compactFullAccessibility(*text) : std::string();
}

std::string compactFullAccessibility(const std::string& text) {
    if (text.empty()) return {};
    std::string storage;
    const std::string_view clean = redacted(text, storage);
    std::string out;
    for (auto line : nonEmptyLines(clean)) {
        if (accessibilityEvidenceScore(line) < 0) continue;
        if (!out.empty()) out.push_back('\n');
        out += strippingEmptyAccessibilityAttributes(line);
    }
    return out;
}

std::string semanticAccessibilityExcerpt(const std::optional<std::string>& text, int64_t limit) {
    return text ? semanticAccessibilityExcerpt(*text, limit) : std::string();
}

std::string semanticAccessibilityExcerpt(const std::string& text, int64_t limit) {
    if (text.empty() || limit < 1) return {};
    const auto budget = static_cast<size_t>(limit);
    // The whole tree is redacted once; lines that stripping leaves untouched are
    // already clean, so only changed lines are redacted again.
    std::string storage;
    const std::string_view clean = redacted(text, storage);
    const auto lines = nonEmptyLines(clean);
    const size_t lineCap = std::min<size_t>(budget, accessibilityExcerptLineCap);

    // Texts and keys are views into the clean tree where they are its lines
    // unchanged, the usual case; others are kept in `owned`, whose elements
    // never move.
    struct Candidate {
        int64_t score;
        std::string_view text;
        std::string_view key;
        std::optional<size_t> characters;  // of `text`, where already known
    };
    std::deque<std::string> owned;
    const auto keep = [&](std::string s) -> std::string_view { return owned.emplace_back(std::move(s)); };
    const auto keyOf = [&](std::string_view stripped, int64_t score) -> std::string_view {
        if (score > 0 || stripped.find(" role=\"") == std::string_view::npos) return stripped;
        return keep(accessibilityDeduplicationKey(stripped, false));
    };

    std::vector<Candidate> evidence;
    evidence.reserve(lines.size());
    for (const auto line : lines) {
        const int64_t score = accessibilityEvidenceScore(line);
        // Only a line holding ="" can lose an empty attribute.
        const bool mayStrip = line.find("=\"\"") != std::string_view::npos;
        std::string stripped = mayStrip ? strippingEmptyAccessibilityAttributes(line) : std::string();
        if (!mayStrip || stripped.size() == line.size()) {
            // No more characters than bytes: a short line is shown whole.
            if (line.size() <= lineCap) {
                evidence.push_back({score, line, keyOf(line, score), std::nullopt});
                continue;
            }
            GraphemeIndex index(line);
            if (index.count() <= lineCap) {
                evidence.push_back({score, line, keyOf(line, score), index.count()});
                continue;
            }
            std::string shown = std::string(index.prefix(lineCap)) + std::string(evidenceEllipsis);
            evidence.push_back({score, keep(std::move(shown)), keyOf(line, score), std::nullopt});
            continue;
        }
        const std::string_view shown = keep(bounded(std::string_view(stripped), lineCap));
        const std::string_view strippedView = keep(std::move(stripped));
        evidence.push_back({score, shown, keyOf(strippedView, score), std::nullopt});
    }
    const auto relations = relationshipLines(lines);
    for (const auto& relation : relations)
        evidence.push_back({accessibilityRelationshipScore, keep(bounded(std::string_view(relation), lineCap)),
                            relation, std::nullopt});
    if (evidence.empty()) return {};

    // Highest score first; within a score, spread over the tree.
    std::map<int64_t, std::vector<size_t>, std::greater<>> byScore;
    for (size_t i = 0; i < evidence.size(); ++i) byScore[evidence[i].score].push_back(i);  // ascending index

    std::vector<size_t> selected;
    TextSet seen(evidence.size());
    size_t used = 0;
    for (const auto& [score, group] : byScore) {
        for (size_t g : spreadAcrossTimeline(group)) {
            // Once something is selected every further line costs at least its
            // separator, so a full budget admits nothing more.
            if (!selected.empty() && used >= budget) break;
            auto& line = evidence[g];
            if (!seen.insert(line.key)) continue;
            const size_t separator = selected.empty() ? 0 : 1;
            if (!line.characters && used + separator + line.text.size() > budget &&
                (used + separator >= budget || surelyLongerThan(line.text, budget - used - separator)))
                continue;
            if (!line.characters) line.characters = GraphemeIndex::countOf(line.text);
            const size_t cost = *line.characters + separator;
            if (used + cost > budget) continue;
            used += cost;
            selected.push_back(g);
        }
    }
    if (selected.empty()) return bounded(clean, budget);
    std::sort(selected.begin(), selected.end());
    size_t size = 0;
    for (size_t g : selected) size += evidence[g].text.size() + 1;
    std::string out;
    out.reserve(size);
    for (size_t g : selected) {
        if (!out.empty()) out.push_back('\n');
        out += evidence[g].text;
    }
    return out;
}

size_t semanticAccessibilityExcerptLowerBound(std::string_view text, int64_t limit) {
    // The excerpt takes lines greedily, each costing at most lineCap + 1
    // characters and a separator: once one is passed over for want of room
    // it holds budget - lineCap - 1 or more; else it holds every line of a
    // distinct key. So it holds at least the smaller of that and what the
    // distinct keys of any of its lines cost, counted here for the first
    // lines only, and only for keys that are their own line's text (whose
    // shown form the key alone decides) and that no relationship line or
    // structural key can equal.
    if (text.empty() || limit < 1) return 0;
    const auto budget = static_cast<size_t>(limit);
    const size_t lineCap = std::min<size_t>(budget, accessibilityExcerptLineCap);
    if (budget <= lineCap + 1) return 0;
    const size_t enough = budget - lineCap - 1;
    // Code points that stand alone keep the lines' characters additive.
    static const bool ellipsisAlone = GraphemeIndex::standaloneCountOf(evidenceEllipsis).has_value();
    if (!ellipsisAlone || !GraphemeIndex::standaloneCountOf(text)) return 0;
    // Structural keys are [+-] role="…; relationship lines [+- ]AX relation ….
    const auto mayEqualOtherKey = [](std::string_view key) {
        if (key.starts_with(" role=\"") || key.starts_with("AX relation ")) return true;
        if (!key.starts_with("+") && !key.starts_with("-")) return false;
        key.remove_prefix(1);
        return key.starts_with(" role=\"") || key.starts_with(" AX relation ");
    };
    const std::string_view all = text;
    std::deque<std::string> owned;
    std::unordered_set<std::string_view> seen;
    size_t sum = 0;
    size_t cleanUpTo = 0;  // lines before this offset are known to be left as they are
    bool screenLines = false;
    for (size_t start = 0; start < all.size() && sum < enough;) {
        size_t end = all.find('\n', start);
        if (end == std::string_view::npos) end = all.size();
        const std::string_view line = all.substr(start, end - start);
        const size_t lineStart = start;
        start = end + 1;
        if (line.empty()) continue;
        // Redaction leaves the tree's lines so far as they are, up to one that
        // may begin a match (no word spans a line feed). Whole lines of a few
        // kilobytes are screened at once, a screen costing more than a line.
        if (end > cleanUpTo) {
            size_t chunkEnd = all.find('\n', std::min(all.size(), lineStart + 4096));
            if (chunkEnd == std::string_view::npos) chunkEnd = all.size();
            if (!screenLines && !mayStartRedaction(all.substr(lineStart, chunkEnd - lineStart))) {
                cleanUpTo = chunkEnd;
            } else {
                screenLines = true;  // a chunk held a word: line by line from here
                if (mayStartRedaction(line)) break;
            }
        }
        const int64_t score = accessibilityEvidenceScore(line);
        std::string_view key = line;
        if (line.find("=\"\"") != std::string_view::npos) {
            std::string stripped = strippingEmptyAccessibilityAttributes(line);
            if (stripped.size() != line.size()) {
                if (mayStartRedaction(stripped)) continue;  // its shown form is redacted afresh
                key = owned.emplace_back(std::move(stripped));
            }
        }
        if (score <= 0 && key.find(" role=\"") != std::string_view::npos) continue;
        if (mayEqualOtherKey(key) || !seen.insert(key).second) continue;
        const size_t characters = GraphemeIndex::countOf(key);
        sum += (seen.size() > 1 ? 1 : 0) + (characters <= lineCap ? characters : lineCap + 1);
    }
    return std::min(sum, enough);
}

}  // namespace quenby::MemoryPromptBuilder
