#include "QuenbyCore/agents/AgentFailureDiagnostics.h"

#include <unicode/uchar.h>

#include <vector>

#include "QuenbyCore/foundation/UnicodeText.h"

namespace quenby {

namespace {

std::string normalisingLineEnds(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    // Whole runs between "\r\n" pairs: standard errors run to megabytes.
    size_t from = 0;
    for (size_t pair = s.find("\r\n"); pair != std::string_view::npos; pair = s.find("\r\n", from)) {
        out.append(s, from, pair - from);
        from = pair + 1;  // the "\n" starts the next run
    }
    out.append(s, from);
    return out;
}

bool isLineBreak(char32_t c) {
    return c == U'\n' || c == U'\v' || c == U'\f' || c == U'\r' || c == 0x85 || c == 0x2028 || c == 0x2029;
}

// Horizontal white space: tab and the space separators.
bool isBlank(char32_t c) { return u_isblank(static_cast<UChar32>(c)); }

bool isWhiteSpace(char32_t c) { return u_isUWhiteSpace(static_cast<UChar32>(c)); }

std::vector<std::u32string> nonEmptyTrimmedLines(const std::u32string& text) {
    std::vector<std::u32string> lines;
    std::u32string current;
    auto finish = [&] {
        size_t begin = 0, end = current.size();
        while (begin < end && isBlank(current[begin])) ++begin;
        while (end > begin && isBlank(current[end - 1])) --end;
        if (end > begin) lines.push_back(current.substr(begin, end - begin));
        current.clear();
    };
    for (size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        if (isLineBreak(c)) {
            if (c == U'\r' && i + 1 < text.size() && text[i + 1] == U'\n') ++i;
            finish();
        } else {
            current += c;
        }
    }
    finish();
    return lines;
}

char32_t asciiLower(char32_t c) { return c >= U'A' && c <= U'Z' ? c + (U'a' - U'A') : c; }

// ^(?:error|fatal)(?::|\s)\s*\S, ignoring case.
bool isFailureLine(const std::u32string& line) {
    for (std::u32string_view word : {U"error", U"fatal"}) {
        if (line.size() <= word.size()) continue;
        bool same = true;
        for (size_t i = 0; i < word.size(); ++i)
            if (asciiLower(line[i]) != word[i]) same = false;
        if (!same) continue;
        size_t i = word.size();
        if (line[i] != U':' && !isWhiteSpace(line[i])) continue;
        ++i;
        while (i < line.size() && isWhiteSpace(line[i])) ++i;
        if (i < line.size()) return true;
    }
    return false;
}

}  // namespace

std::string AgentFailureDiagnostics::removingRequest(std::string_view request, std::string_view text) {
    if (request.empty()) return std::string(text);
    const std::string r = normalisingLineEnds(request);
    const std::string t = normalisingLineEnds(text);
    // Knuth-Morris-Pratt: an agent may echo a long prompt into a longer
    // standard error, and a plain search per position costs their product.
    // border[i]: the length of the longest proper prefix of r[0..i] that is
    // also its suffix.
    const char* const p = r.data();
    const size_t length = r.size();
    std::vector<size_t> border(length, 0);
    for (size_t i = 1, k = 0; i < length; ++i) {
        while (k > 0 && p[i] != p[k]) k = border[k - 1];
        if (p[i] == p[k]) ++k;
        border[i] = k;
    }
    std::string out;
    out.reserve(t.size());
    size_t kept = 0;     // where the text not yet copied begins
    size_t matched = 0;  // characters of r matched so far, none before `kept`
    for (size_t i = 0; i < t.size(); ++i) {
        const char c = t[i];
        while (matched > 0 && c != p[matched]) matched = border[matched - 1];
        if (c == p[matched]) ++matched;
        if (matched == length) {
            // Copies never overlap: the next match starts after this one.
            out.append(t, kept, i + 1 - length - kept);
            kept = i + 1;
            matched = 0;
        }
    }
    out.append(t, kept);
    return out;
}

std::string AgentFailureDiagnostics::commandFailure(std::string_view standardError, std::string_view prompt) {
    std::string remaining = removingRequest(prompt, standardError);
    auto lines = nonEmptyTrimmedLines(text::toUTF32(remaining));
    for (auto line = lines.rbegin(); line != lines.rend(); ++line)
        if (isFailureLine(*line)) return text::toUTF8(*line);
    std::string whole = text::trimmed(remaining);
    if (!whole.empty()) return whole;
    return kNoDiagnostic;
}

}  // namespace quenby
