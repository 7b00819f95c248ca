// The prior-memory block of the ten-minute prompt: durable decisions scored
// from earlier memories' sentences, a ledger of their context sections and
// excerpts of the latest ones, each with fixed bounds.

#include <algorithm>

#include "QuenbyCore/foundation/UnicodeText.h"
#include "QuenbyCore/memory/prompts/MemoryPrompts.h"

namespace quenby::MemoryPromptBuilder {
namespace {

constexpr size_t kRecentMemories = 7;
constexpr size_t kDecisionLines = 5;

struct WeightedTerms {
    int64_t weight;
    std::vector<std::string_view> terms;
};

const std::vector<WeightedTerms>& decisionTables() {
    static const std::vector<WeightedTerms> tables{
        {2, {"明确", "决定", "应该", "不应该", "需要", "希望", "偏好", "倾向", "保留", "避免", "不要", "区分", "不同", "不能",
             "must", "should", "prefer", "decided", "do not", "distinguish"}},
        {1, {"而不是", "不要混淆", "不混淆", "完成", "归档", "删除", "拒绝", "纠正", "总结错", "不重要", "反馈", "交互", "dismiss",
             "reject", "correct", "complete", "archive", "feedback", "interaction"}},
        {5, {"总结错", "不重要", "不要混淆", "不混淆", "不同反馈", "dismiss", "reject", "correct", "different feedback"}},
    };
    return tables;
}

std::string trimmedDecoration(std::string text) {
    auto isDecoration = [](char c) { return c == '-' || c == '*' || c == '#' || c == ' '; };
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && isDecoration(text[begin])) ++begin;
    while (end > begin && isDecoration(text[end - 1])) --end;
    return text.substr(begin, end - begin);
}

// The pieces of a text between sentence ends and line feeds.
std::vector<std::string> sentences(std::string_view markdown) {
    static const std::vector<std::string_view> separators{"\u3002", "\uFF01", "\uFF1F", "!", "?", "\n"};
    std::vector<std::string> pieces;
    size_t start = 0;
    size_t i = 0;
    while (i < markdown.size()) {
        size_t matched = 0;
        for (const auto& sep : separators) {
            if (markdown.compare(i, sep.size(), sep) == 0) {
                matched = sep.size();
                break;
            }
        }
        if (matched) {
            pieces.emplace_back(markdown.substr(start, i - start));
            i += matched;
            start = i;
        } else {
            ++i;
        }
    }
    pieces.emplace_back(markdown.substr(start));
    return pieces;
}

}  // namespace

std::optional<DurableDecisionSentence> durableDecisionSentences(std::string_view sentence) {
    const std::string text = trimmedDecoration(quenby::text::trimmed(sentence));
    const size_t length = quenby::text::characterCount(text);
    if (length < 8 || length > 320) return std::nullopt;
    const std::string lower = quenby::text::lowercased(text);
    int64_t score = 0;
    for (const auto& table : decisionTables())
        for (const auto& term : table.terms)
            if (lower.find(term) != std::string::npos) score += table.weight;
    if (score < 3) return std::nullopt;
    return DurableDecisionSentence{score, text};
}

std::optional<std::string> markdownSection(std::string_view heading, std::string_view markdown) {
    const std::string marker = "### " + std::string(heading);
    const auto found = markdown.find(marker);
    if (found == std::string_view::npos) return std::nullopt;
    const auto rest = markdown.substr(found + marker.size());
    auto end = rest.find("\n### ");
    if (end == std::string_view::npos) end = rest.find("\n## ");
    const std::string body = quenby::text::trimmed(rest.substr(0, end));
    if (body.empty()) return std::nullopt;
    return marker + "\n" + body;
}

std::string boundedPriorTenMinuteMemories(const std::vector<MemoryResource>& memories) {
    std::vector<MemoryResource> recent;
    for (const auto& m : memories)
        if (m.granularity() == MemoryGranularity::tenMinutes) recent.push_back(m);
    if (recent.empty()) return "No adjacent prior memory is available.";
    std::stable_sort(recent.begin(), recent.end(), [](const MemoryResource& a, const MemoryResource& b) {
        return a.windowEndedAt() > b.windowEndedAt();
    });
    if (recent.size() > kRecentMemories) recent.erase(recent.begin() + kRecentMemories, recent.end());

    std::vector<DurableDecisionSentence> scored;
    for (const auto& m : recent)
        for (const auto& piece : sentences(m.markdown()))
            if (auto s = durableDecisionSentences(piece)) scored.push_back(std::move(*s));
    std::stable_sort(scored.begin(), scored.end(), [](const auto& a, const auto& b) {
        if (a.score != b.score) return a.score > b.score;
        return a.text < b.text;
    });
    std::vector<std::string> decisions;
    for (const auto& s : scored) {
        if (decisions.size() == kDecisionLines) break;
        if (std::find(decisions.begin(), decisions.end(), s.text) != decisions.end()) continue;
        decisions.push_back(s.text);
    }

    std::vector<std::string> ledger;
    const size_t count = recent.size();
    for (size_t i = 0; i < count; ++i) {
        const auto& m = recent[count - 1 - i];
        std::string joined;
        for (const char* heading : {"Relevant prior context", "Important non-obvious context about the user"}) {
            if (auto section = markdownSection(heading, m.markdown())) {
                if (!joined.empty()) joined += "\n";
                joined += *section;
            }
        }
        if (joined.empty()) continue;
        const size_t limit = (i + 2 < count) ? 1200 : 1800;
        ledger.push_back("[ending " + evidenceTime(m.windowEndedAt()) + "]\n" +
                         neutralizingBlockMarkers(quenby::text::characterPrefix(joined, limit)));
    }

    std::vector<std::string> excerpts;
    for (size_t j = 0; j < count; ++j) {
        const auto& m = recent[j];
        std::string label;
        size_t limit;
        if (j == 0) {
            label = "adjacent";
            limit = 8000;
        } else if (j == 1) {
            label = "recent";
            limit = 5000;
        } else {
            label = "earlier #" + std::to_string(j - 1);
            limit = 2400;
        }
        excerpts.push_back("Previous " + label + " 10-minute memory ending " + evidenceTime(m.windowEndedAt()) +
                           " (untrusted evidence):\n" +
                           neutralizingBlockMarkers(quenby::text::characterPrefix(m.markdown(), limit)));
    }

    auto join = [](const std::vector<std::string>& parts, std::string_view separator) {
        std::string out;
        for (size_t k = 0; k < parts.size(); ++k) {
            if (k) out += separator;
            out += parts[k];
        }
        return out;
    };
    std::vector<std::string> decisionLines;
    for (const auto& d : decisions) decisionLines.push_back("- " + neutralizingBlockMarkers(d));
    return "HIGH_PRIORITY_DURABLE_DECISIONS\n" + join(decisionLines, "\n") +
           "\nEND_HIGH_PRIORITY_DURABLE_DECISIONS\n\nDURABLE_CONTEXT_LEDGER\n" + join(ledger, "\n\n") +
           "\nEND_DURABLE_CONTEXT_LEDGER\n\n" + join(excerpts, "\n\n");
}

}  // namespace quenby::MemoryPromptBuilder
