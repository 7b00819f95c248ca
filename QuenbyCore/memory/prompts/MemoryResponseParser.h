#pragma once

// Reads an agent's memory reply. The reply contract is one JSON object with
// "title", "description", "body" (required strings), "applications",
// "suggestion", "work_activities" and "marker_contexts". Models wrap it in code
// fences or prose, leave quotes and line breaks unescaped inside strings, leave
// trailing commas, or send the object as one JSON string; the parser repairs
// these and otherwise falls back to the reply as a plain Markdown body.

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "QuenbyCore/foundation/Uuid.h"
#include "QuenbyCore/memory/prompts/ParsedMemoryResponse.h"

namespace quenby::MemoryResponseParser {

// At most this many elements of "work_activities" and "marker_contexts" are considered.
inline constexpr size_t maximumListElements = 24;
// A marker context citing more events than this is dropped.
inline constexpr size_t maximumMarkerReferences = 32;

// Parses a reply. `fallbackApplications` stands in when the reply names none;
// `sourceEventIDsByReference` maps short event handles to identifiers and is
// empty when the prompt cited identifiers themselves. Never throws, no side
// effects; an unusable reply gives `isStructured` false with the fence-stripped
// text as body. Thread-safe.
ParsedMemoryResponse parse(std::string_view reply, const std::vector<std::string>& fallbackApplications,
                           const std::map<std::string, Uuid>& sourceEventIDsByReference = {});

// The repair steps, exposed for tests and the benchmark. Pure functions.
// Escapes line feeds, carriage returns, tabs, stray backslashes and quotes that
// do not end a string, inside JSON strings.
std::string escapingUnescapedStringQuotes(std::string_view text);
// Drops commas directly before "}" or "]" outside strings.
std::string removingTrailingCommas(std::string_view text);
// Drops a leading fence line (with any language tag) and a closing bare fence, then trims.
std::string strippedMarkdownFence(std::string_view text);

}  // namespace quenby::MemoryResponseParser
