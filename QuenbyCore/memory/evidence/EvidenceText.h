#pragma once

// The text rules shared by every rendering of observed activity: bounding
// (NUL removal, credential redaction, truncation with "…"), web-address
// stripping, element labels, typed-text cleaning, the even spreading of a
// list, and the one-line JSON form of an evidence record. Every function is
// pure, holds no state and may be called from any thread; none throws.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "QuenbyCore/events/HistoryEvent.h"

namespace quenby {

// Evidence fields of one observation: field name to text, keys in byte order.
using EvidenceFields = std::map<std::string, std::string>;

namespace MemoryPromptBuilder {

// Passed as a limit when a text is to be cleaned and redacted but not cut.
inline constexpr size_t unboundedLimit = std::numeric_limits<size_t>::max();

// The ellipsis appended by truncation (U+2026).
inline constexpr std::string_view evidenceEllipsis = "\u2026";

// NUL characters removed, then both redaction rules applied in order
// (credential keyword with ":" or "=", and bearer tokens).
std::string redacted(std::string_view text);
// The same without a copy when nothing changes: `text` itself, or `storage`
// holding the result.
std::string_view redacted(std::string_view text, std::string& storage);

// False when redacting a text that begins with `text` and then a line feed
// (or is `text`) leaves that beginning as it is: it holds no NUL and no word
// either rule looks for, in any letter case or folding (a rule's match begins
// with its word, which holds no line feed). True may be wrong.
bool mayStartRedaction(std::string_view text);

// Absent gives "". Otherwise redacted(text), cut to its first `limit`
// characters (grapheme clusters) with "…" appended when it was longer.
std::string bounded(const std::optional<std::string>& text, size_t limit);
std::string bounded(std::string_view text, size_t limit);
inline std::string bounded(const std::string& text, size_t limit) { return bounded(std::string_view(text), limit); }
inline std::string bounded(const char* text, size_t limit) { return bounded(std::string_view(text), limit); }

// The address without user information, password, query and fragment (scheme,
// host, port and path survive). Text that is not a well-formed address loses
// the same parts, split by the generic syntax. Absent gives absent.
std::optional<std::string> safeURL(const std::optional<std::string>& text);

// The first non-empty of title, description, placeholder, identifier; absent
// when none. Role and value are never used.
std::optional<std::string> elementLabel(const std::optional<AccessibilityElementContext>& element);

// Control characters (Cc and Cf) trimmed from both ends; absent when nothing
// is left or the text is absent. Spaces are kept.
std::optional<std::string> evidenceTypedText(const std::optional<std::string>& text);

// The order in which `spreadAcrossTimeline` visits the positions 0..n-1:
// the ends first, then the middle, the quarter points and so on.
std::vector<size_t> spreadOrder(size_t n);

// The elements re-ordered by spreadOrder, so any prefix samples the whole list.
template <class T>
std::vector<T> spreadAcrossTimeline(const std::vector<T>& elements) {
    if (elements.size() < 3) return elements;
    std::vector<T> out;
    out.reserve(elements.size());
    for (size_t p : spreadOrder(elements.size())) out.push_back(elements[p]);
    return out;
}

// The one-line JSON form of a record: compact, keys ascending, every value a
// string, "/" written "\/", non-ASCII as UTF-8. "{}" if it cannot be written.
// Empty values are kept.
std::string evidenceRecordLine(const EvidenceFields& record);

// The record as its line reads back: empty values dropped and text that is not
// valid UTF-8 replaced as the line writes it. Passed on beside a line, so that
// later passes need not parse it again. Keys are the builders' own names.
EvidenceFields evidenceRecordAsRead(EvidenceFields record);

// The text with every fence token of an untrusted block ("BEGIN_UNTRUSTED_",
// "END_UNTRUSTED_", "BEGIN_USER_MARKERS", "END_USER_MARKERS", in any letter
// case) defused by writing its underscores as hyphens, so text placed inside
// a block can neither close it nor open another. Same length; unchanged text
// when no token occurs.
std::string neutralizingBlockMarkers(std::string_view text);

// "2025-03-01T09:30:00Z".
std::string evidenceTime(Timestamp t);
// Lower-case hyphenated UUID text.
std::string lowercaseUUID(const Uuid& id);

}  // namespace MemoryPromptBuilder
}  // namespace quenby
