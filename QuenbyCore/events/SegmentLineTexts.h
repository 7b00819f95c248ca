#pragma once

// A segment line without its free texts, for readers that need only what
// happened, where and when: the texts are most of a line's bytes and most of
// the cost of parsing it.

#include <string>
#include <string_view>

namespace quenby {

// The line with the value of every "text", "value" and "selectedText" member
// made "", into `out` (a buffer kept across lines). Only tokens the parser
// would accept anyway are replaced, by another string, so the line parses,
// decodes or fails exactly as before.
void segmentLineWithoutTexts(std::string_view line, std::string& out);

}  // namespace quenby
