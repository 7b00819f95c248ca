#pragma once

// Reading the rendered Accessibility tree text of an event for prompts: line
// scores, node parsing, relationship lines that tie a short state to its
// neighbour's label, the compact full copy and the scored excerpt. Tree text
// is lines separated by "\n"; a diff line may start with "+ " or "- "; then a
// path token ("focused", "focused.0.3"), a space and name="text" attributes.
// All functions are pure, never throw and may run on any thread.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quenby {

// One tree line read as a node with a value.
struct ParsedAccessibilityNode {
    std::string changeMarker;   // "+", "-" or ""
    std::vector<int64_t> path;  // child indices below the root
    std::string pathText;       // the path token as written
    std::string value;          // the text of the line's value attribute

    friend bool operator==(const ParsedAccessibilityNode&, const ParsedAccessibilityNode&) = default;
};

// One candidate line of an excerpt.
struct AccessibilityEvidenceLine {
    int64_t index = 0;  // position among the non-empty tree lines; relationship lines after them
    int64_t score = 0;
    std::string text;
    std::string deduplicationKey;

    friend bool operator==(const AccessibilityEvidenceLine&, const AccessibilityEvidenceLine&) = default;
};

namespace MemoryPromptBuilder {

inline constexpr size_t accessibilityExcerptLineCap = 900;
inline constexpr int64_t accessibilityRelationshipScore = 40;
inline constexpr size_t accessibilityRelationshipStateLimit = 16;
inline constexpr size_t accessibilityRelationshipLabelLimit = 64;

// True when the first occurrence of name="… in the line is followed by a
// character other than a quote (a non-empty attribute). Plain substring search.
bool accessibilityLineHasAttribute(std::string_view line, std::string_view name);

// value 12, title 8, description 6; +2 for a diff marker; +4 for a meaningful
// role; -10 for a container role on a line with none of the three.
int64_t accessibilityEvidenceScore(std::string_view line);

// The node of a line that has a path below the root and a non-empty value.
std::optional<ParsedAccessibilityNode> parseAccessibilityNode(std::string_view line);

// "AX relation <path>: label="<sibling value>" state="<value>"" lines, each once,
// in order of first production.
std::vector<std::string> accessibilityRelationshipLines(std::string_view text);

// A semantic line is its own key; a structural line's key drops its path.
std::string accessibilityDeduplicationKey(std::string_view line, bool isSemantic);

// The line without its empty title, description and value attributes.
std::string strippingEmptyAccessibilityAttributes(std::string_view line);

// Redacted tree without negative-score lines and empty attributes; "" for absent.
std::string compactFullAccessibility(const std::optional<std::string>& text);
std::string compactFullAccessibility(const std::string& text);  // without copying the tree into an optional

// The best-scoring lines (and relationship lines) within `limit` characters,
// spread over the tree and shown in document order; "" for absent text or a
// limit below 1.
std::string semanticAccessibilityExcerpt(const std::optional<std::string>& text, int64_t limit);
std::string semanticAccessibilityExcerpt(const std::string& text, int64_t limit);

// Characters that semanticAccessibilityExcerpt(text, limit) holds at least,
// found from the tree's first lines without building the excerpt; 0 when
// nothing is known. Known only for text whose code points all stand alone.
size_t semanticAccessibilityExcerptLowerBound(std::string_view text, int64_t limit);

}  // namespace MemoryPromptBuilder
}  // namespace quenby
