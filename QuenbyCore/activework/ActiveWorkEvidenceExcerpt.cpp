#include "QuenbyCore/activework/ActiveWorkEvidenceExcerpt.h"

#include <algorithm>
#include <numeric>

#include "QuenbyCore/foundation/UnicodeText.h"

namespace quenby {
namespace {

constexpr std::string_view selectionNote =
    "[Selected complete paragraphs; omitted text is not evidence of unfinished work.]\n";
constexpr size_t noteAllowance = 100;

std::string joined(const std::vector<std::string_view>& lines, size_t from, size_t to) {
    std::string out;
    for (size_t i = from; i < to; ++i) {
        if (i > from) out += '\n';
        out += lines[i];
    }
    return out;
}

// The lines of valid UTF-8 text split where ActiveWorkStateEvidencePolicy::lines
// splits (\n, \r, \v, \f, U+0085, U+2028, U+2029), as views into it.
std::vector<std::string_view> lineViews(std::string_view s) {
    std::vector<std::string_view> lines;
    size_t start = 0;
    for (size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        size_t width = 0;
        if (c == '\n' || c == '\r' || c == '\v' || c == '\f')
            width = 1;
        else if (c == 0xC2 && i + 1 < s.size() && static_cast<unsigned char>(s[i + 1]) == 0x85)
            width = 2;
        else if (c == 0xE2 && i + 2 < s.size() && static_cast<unsigned char>(s[i + 1]) == 0x80 &&
                 (static_cast<unsigned char>(s[i + 2]) == 0xA8 || static_cast<unsigned char>(s[i + 2]) == 0xA9))
            width = 3;
        if (width == 0) {
            ++i;
            continue;
        }
        lines.push_back(s.substr(start, i - start));
        i += width;
        start = i;
    }
    lines.push_back(s.substr(start));
    return lines;
}

char asciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Whether the lower-cased line holds `needle` (lower-case ASCII) at `at`.
// Folding ASCII alone finds the same places as full lower-casing: of the
// characters lower-cased to ASCII letters, only U+212A (to "k") and U+0130
// (to "i" and a combining dot) are not ASCII, and the headings sought have no
// "k" nor an "i" that ends them.
bool foldedEqualAt(std::string_view line, size_t at, std::string_view needle) {
    if (at + needle.size() > line.size()) return false;
    for (size_t i = 0; i < needle.size(); ++i)
        if (asciiLower(line[at + i]) != needle[i]) return false;
    return true;
}

// `needle` starts with a byte that has no case.
bool foldedContains(std::string_view line, std::string_view needle) {
    for (size_t at = line.find(needle.front()); at != std::string_view::npos; at = line.find(needle.front(), at + 1))
        if (foldedEqualAt(line, at, needle)) return true;
    return false;
}

}  // namespace

std::set<std::u32string> ActiveWorkEvidenceExcerpt::bigrams(std::string_view s) {
    const std::u32string kept = text::toUTF32(text::lowercasedLettersAndNumbers(s));
    std::set<std::u32string> result;
    for (size_t i = 0; i + 1 < kept.size(); ++i) result.insert(kept.substr(i, 2));
    return result;
}

double ActiveWorkEvidenceExcerpt::similarity(const std::set<std::u32string>& title,
                                             const std::set<std::u32string>& text) {
    if (title.size() < 3) return 0;
    const size_t shared = static_cast<size_t>(
        std::count_if(title.begin(), title.end(), [&](const std::u32string& b) { return text.contains(b); }));
    return shared < 3 ? 0 : static_cast<double>(shared) / static_cast<double>(title.size());
}

std::string ActiveWorkEvidenceExcerpt::body(const MemoryResource& memory, const std::vector<std::string>& titles,
                                            size_t budget) {
    // Invalid bytes are read as U+FFFD, as the line splitting of the policy does.
    std::string sanitized;
    std::string_view markdown = memory.markdown();
    if (!text::isValidUTF8(markdown)) {
        sanitized = text::sanitizeUTF8(markdown);
        markdown = sanitized;
    }
    const std::vector<std::string_view> lines = lineViews(markdown);
    size_t end = lines.size();
    for (size_t i = 0; i < lines.size(); ++i) {
        if (foldedEqualAt(lines[i], 0, "## citations")) {
            end = i;
            break;
        }
    }
    size_t start = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (foldedContains(lines[i], "## recording summary")) {
            start = i;
            break;
        }
    }
    start = std::min(start, end);
    const std::string section = joined(lines, start, end);
    // Never more characters than bytes.
    if (section.size() <= budget || text::characterCount(section) <= budget) return section;

    std::vector<std::set<std::u32string>> titleBigrams;
    for (const std::string& title : titles) titleBigrams.push_back(bigrams(title));
    std::vector<double> scores;
    for (size_t i = start; i < end; ++i) {
        const std::set<std::u32string> line = bigrams(lines[i]);
        double best = 0;
        for (const auto& t : titleBigrams) best = std::max(best, similarity(t, line));
        scores.push_back(best);
    }
    std::vector<size_t> ranking(scores.size());
    std::iota(ranking.begin(), ranking.end(), 0);
    std::stable_sort(ranking.begin(), ranking.end(), [&](size_t a, size_t b) { return scores[a] > scores[b]; });

    size_t remaining = budget > noteAllowance ? budget - noteAllowance : 0;
    std::vector<bool> taken(scores.size(), false);
    for (size_t index : ranking) {
        const std::string_view line = lines[start + index];
        if (line.empty()) continue;
        const size_t cost = text::characterCount(line) + 1;
        if (cost > remaining) continue;
        remaining -= cost;
        taken[index] = true;
    }
    std::string out(selectionNote);
    bool first = true;
    for (size_t i = 0; i < taken.size(); ++i) {
        if (!taken[i]) continue;
        if (!first) out += '\n';
        out += lines[start + i];
        first = false;
    }
    return out;
}

std::vector<std::vector<MemoryResource>> ActiveWorkEvidenceExcerpt::related(const std::vector<MemoryResource>& memories,
                                                                            const std::vector<std::string>& titles) {
    std::vector<std::set<std::u32string>> memoryBigrams;
    for (const MemoryResource& m : memories) {
        memoryBigrams.push_back(bigrams(m.title() + " " + m.description() + " " + m.markdown()));
    }
    std::vector<std::vector<MemoryResource>> groups;
    for (const std::string& title : titles) {
        const std::set<std::u32string> t = bigrams(title);
        std::vector<MemoryResource> group;
        for (size_t i = 0; i < memories.size() && group.size() < 2; ++i) {
            if (similarity(t, memoryBigrams[i]) >= relatedThreshold) group.push_back(memories[i]);
        }
        groups.push_back(std::move(group));
    }
    return groups;
}

}  // namespace quenby
