#pragma once

// A work memory's summary as the timeline card shows it: its lines trimmed
// and joined into one, then read for inline marks only: emphasis, strong,
// code and strike spans, backslash escapes, and links and images, which show
// their text. Block syntax ("# ", "1. "), HTML and anything unbalanced stay
// literal. Our own small reader: a summary is never handed to a rich-text or
// document renderer. Pure.

#include <string>
#include <string_view>
#include <vector>

namespace quenby::app {

struct SummarySpan {
    std::string text;
    bool emphasis = false;
    bool strong = false;
    bool code = false;
    bool strike = false;

    friend bool operator==(const SummarySpan&, const SummarySpan&) = default;
};

// Lines trimmed of spaces and tabs, empty ones dropped, joined by one space.
std::string joinedSummaryLines(std::string_view summary);
// Bytes of the joined text read; the card shows far less.
inline constexpr size_t kSummaryExcerptLimit = 4096;

// The joined text as spans; neighbouring spans of one style are merged.
std::vector<SummarySpan> summaryExcerpt(std::string_view summary);

}  // namespace quenby::app
