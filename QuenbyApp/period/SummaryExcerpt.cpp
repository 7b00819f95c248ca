#include "QuenbyApp/period/SummaryExcerpt.h"

#include <cctype>
#include <cstdint>
#include <optional>

#include <unicode/uchar.h>

#include "QuenbyCore/foundation/UnicodeText.h"

namespace quenby::app {

namespace {

// A token of the line: text, or a run of emphasis marks that may still open
// or close a span. Marks left over are shown as text.
struct Token {
    std::string text;
    char mark = 0;   // '*', '_', '~' for a run of marks
    int count = 0;   // marks not used yet
    int length = 0;  // marks the run started with
    bool canOpen = false;
    bool canClose = false;
    SummarySpan style;
};

bool isAsciiPunctuation(char c) {
    const auto u = static_cast<unsigned char>(c);
    return (u >= 0x21 && u <= 0x2F) || (u >= 0x3A && u <= 0x40) || (u >= 0x5B && u <= 0x60) || (u >= 0x7B && u <= 0x7E);
}

// The code point starting at `at`, or 0 outside the text or on a broken sequence.
UChar32 codePointAt(std::string_view text, size_t at) {
    if (at >= text.size()) return 0;
    const text::DecodedCodePoint decoded = text::decodeCodePoint(text, at);
    return decoded.valid ? static_cast<UChar32>(decoded.value) : 0;
}

// The code point ending just before `at`, or 0 at the start.
UChar32 codePointBefore(std::string_view text, size_t at) {
    if (at == 0) return 0;
    size_t start = at - 1;
    while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
    return codePointAt(text, start);
}

// The line's ends count as white space.
bool isSpace(UChar32 cp) {
    return cp == 0 || u_isUWhiteSpace(cp);
}
bool isPunctuation(UChar32 cp) {
    if (cp == 0) return false;
    if (cp < 0x80) return isAsciiPunctuation(static_cast<char>(cp));
    return u_ispunct(cp) || (U_GET_GC_MASK(cp) & U_GC_S_MASK) != 0;
}

class Reader {
public:
    explicit Reader(std::string_view text) : text_(text) {}

    std::vector<Token> read() {
        size_t i = 0;
        while (i < text_.size()) {
            const char c = text_[i];
            if (c == '\\' && i + 1 < text_.size() && isAsciiPunctuation(text_[i + 1])) {
                appendText(std::string(1, text_[i + 1]));
                i += 2;
            } else if (c == '`') {
                i = readCode(i);
            } else if (c == '*' || c == '_' || c == '~') {
                i = readMarks(i);
            } else if (c == '!' && i + 1 < text_.size() && text_[i + 1] == '[') {
                const size_t end = readLink(i + 1);
                if (end == i + 1) {
                    appendText("!");
                    ++i;
                } else {
                    i = end;
                }
            } else if (c == '[') {
                const size_t end = readLink(i);
                if (end == i) {
                    appendText("[");
                    ++i;
                } else {
                    i = end;
                }
            } else if (c == '<') {
                i = readAngle(i);
            } else {
                appendText(std::string(1, c));
                ++i;
            }
        }
        resolveEmphasis();
        return std::move(tokens_);
    }

private:
    void appendText(const std::string& text, SummarySpan style = {}) {
        if (!tokens_.empty() && tokens_.back().mark == 0 && tokens_.back().style == style) {
            tokens_.back().text += text;
            return;
        }
        Token token;
        token.text = text;
        token.style = style;
        tokens_.push_back(std::move(token));
    }

    // A code span closes on a run of as many backticks; else the run is text.
    size_t readCode(size_t at) {
        size_t run = at;
        while (run < text_.size() && text_[run] == '`') ++run;
        const size_t length = run - at;
        for (size_t j = run; j < text_.size();) {
            if (text_[j] != '`') {
                ++j;
                continue;
            }
            size_t close = j;
            while (close < text_.size() && text_[close] == '`') ++close;
            if (close - j == length) {
                std::string content(text_.substr(run, j - run));
                if (content.size() >= 2 && content.front() == ' ' && content.back() == ' ' &&
                    content.find_first_not_of(' ') != std::string::npos) {
                    content = content.substr(1, content.size() - 2);
                }
                Token token;
                token.text = std::move(content);
                token.style.code = true;
                tokens_.push_back(std::move(token));
                return close;
            }
            j = close;
        }
        appendText(std::string(text_.substr(at, length)));
        return run;
    }

    size_t readMarks(size_t at) {
        const char mark = text_[at];
        size_t run = at;
        while (run < text_.size() && text_[run] == mark) ++run;
        const int length = static_cast<int>(run - at);
        const UChar32 before = codePointBefore(text_, at);
        const UChar32 after = codePointAt(text_, run);
        const bool leftFlanking =
            !isSpace(after) && (!isPunctuation(after) || isSpace(before) || isPunctuation(before));
        const bool rightFlanking =
            !isSpace(before) && (!isPunctuation(before) || isSpace(after) || isPunctuation(after));
        Token token;
        token.mark = mark;
        token.count = length;
        token.length = length;
        if (mark == '_') {
            token.canOpen = leftFlanking && (!rightFlanking || isPunctuation(before));
            token.canClose = rightFlanking && (!leftFlanking || isPunctuation(after));
        } else {
            // Strike takes runs of one or two tildes only.
            const bool usable = mark == '*' || length <= 2;
            token.canOpen = usable && leftFlanking;
            token.canClose = usable && rightFlanking;
        }
        tokens_.push_back(std::move(token));
        return run;
    }

    // "[text](destination "title")" at `at`; returns `at` when it is none.
    // The brackets may nest; the text is read on its own and shown.
    size_t readLink(size_t at) {
        int depth = 0;
        size_t j = at;
        for (; j < text_.size(); ++j) {
            if (text_[j] == '\\') {
                ++j;
            } else if (text_[j] == '[') {
                ++depth;
            } else if (text_[j] == ']' && --depth == 0) {
                break;
            }
        }
        if (j >= text_.size() || j + 1 >= text_.size() || text_[j + 1] != '(') return at;
        const std::optional<size_t> end = destinationEnd(j + 2);
        if (!end) return at;
        for (Token& token : Reader(text_.substr(at + 1, j - at - 1)).read()) {
            if (token.mark != 0) token.text = std::string(token.count, token.mark);
            appendText(token.text, token.style);
        }
        return *end;
    }

    // Past the ")" that ends a destination and optional title starting at `at`.
    std::optional<size_t> destinationEnd(size_t at) const {
        size_t k = at;
        const auto skipSpaces = [&] {
            while (k < text_.size() && (text_[k] == ' ' || text_[k] == '\t')) ++k;
        };
        skipSpaces();
        if (k < text_.size() && text_[k] == '<') {
            while (++k < text_.size() && text_[k] != '>') {
                if (text_[k] == '<') return std::nullopt;
                if (text_[k] == '\\') ++k;
            }
            if (k >= text_.size()) return std::nullopt;
            ++k;
        } else {
            int parens = 0;
            for (; k < text_.size(); ++k) {
                const char c = text_[k];
                if (c == '\\') {
                    ++k;
                } else if (c == ' ' || c == '\t' || static_cast<unsigned char>(c) < 0x20) {
                    break;
                } else if (c == '(') {
                    ++parens;
                } else if (c == ')') {
                    if (parens == 0) break;
                    --parens;
                }
            }
            if (parens != 0) return std::nullopt;
        }
        const size_t beforeTitle = k;
        skipSpaces();
        if (k < text_.size() && k > beforeTitle && (text_[k] == '"' || text_[k] == '\'' || text_[k] == '(')) {
            const char close = text_[k] == '(' ? ')' : text_[k];
            while (++k < text_.size() && text_[k] != close) {
                if (text_[k] == '\\') ++k;
            }
            if (k >= text_.size()) return std::nullopt;
            ++k;
            skipSpaces();
        }
        if (k >= text_.size() || text_[k] != ')') return std::nullopt;
        return k + 1;
    }

    // An autolink shows its address; an HTML tag stays as written, marks and all.
    size_t readAngle(size_t at) {
        const size_t close = text_.find('>', at + 1);
        if (close == std::string_view::npos) {
            appendText("<");
            return at + 1;
        }
        const std::string_view inner = text_.substr(at + 1, close - at - 1);
        const size_t colon = inner.find(':');
        const bool schemeOK =
            colon != std::string_view::npos && colon >= 2 && colon <= 32 &&
            std::isalpha(static_cast<unsigned char>(inner[0])) != 0 &&
            inner.substr(0, colon).find_first_not_of(
                "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789+.-") == std::string_view::npos;
        if (schemeOK && inner.find_first_of(" \t<") == std::string_view::npos) {
            appendText(std::string(inner));
            return close + 1;
        }
        const char first = inner.empty() ? 0 : inner[0];
        const bool tag =
            std::isalpha(static_cast<unsigned char>(first)) != 0 || first == '/' || first == '!' || first == '?';
        if (tag && inner.find('<') == std::string_view::npos) {
            appendText(std::string(text_.substr(at, close - at + 1)));
            return close + 1;
        }
        appendText("<");
        return at + 1;
    }

    // Pairs openers with closers from the left, nearest opener first; a pair
    // turns its marks into a span over everything between them.
    void resolveEmphasis() {
        for (size_t c = 0; c < tokens_.size();) {
            Token& closer = tokens_[c];
            if (closer.mark == 0 || !closer.canClose || closer.count == 0) {
                ++c;
                continue;
            }
            std::optional<size_t> found;
            for (size_t o = c; o-- > 0;) {
                const Token& opener = tokens_[o];
                if (opener.mark != closer.mark || !opener.canOpen || opener.count == 0) continue;
                if (closer.mark == '~') {
                    if (opener.count != closer.count) continue;
                } else if ((opener.canClose || closer.canOpen) && (opener.length + closer.length) % 3 == 0 &&
                           !(opener.length % 3 == 0 && closer.length % 3 == 0)) {
                    continue;
                }
                found = o;
                break;
            }
            if (!found) {
                ++c;
                continue;
            }
            Token& opener = tokens_[*found];
            const int used = closer.mark == '~' ? closer.count : (opener.count >= 2 && closer.count >= 2 ? 2 : 1);
            for (size_t k = *found + 1; k < c; ++k) {
                Token& inside = tokens_[k];
                if (closer.mark == '~') {
                    inside.style.strike = true;
                } else if (used == 2) {
                    inside.style.strong = true;
                } else {
                    inside.style.emphasis = true;
                }
                // Marks inside a pair can no longer pair across it.
                inside.canOpen = inside.canClose = false;
            }
            opener.count -= used;
            closer.count -= used;
        }
    }

    std::string_view text_;
    std::vector<Token> tokens_;
};

}  // namespace

std::string joinedSummaryLines(std::string_view summary) {
    std::string joined;
    size_t start = 0;
    while (start <= summary.size()) {
        size_t end = summary.find_first_of("\r\n", start);
        if (end == std::string_view::npos) end = summary.size();
        std::string_view line = summary.substr(start, end - start);
        const size_t first = line.find_first_not_of(" \t");
        if (first != std::string_view::npos) {
            line = line.substr(first, line.find_last_not_of(" \t") - first + 1);
            if (!joined.empty()) joined += ' ';
            joined += line;
        }
        start = end + 1;
    }
    return joined;
}

std::vector<SummarySpan> summaryExcerpt(std::string_view summary) {
    std::string joined = joinedSummaryLines(summary);
    // The card shows three lines: a long summary is read only so far, on a
    // character boundary, so pairing marks never costs the main thread much.
    if (joined.size() > kSummaryExcerptLimit) {
        size_t cut = kSummaryExcerptLimit;
        while (cut > 0 && (static_cast<unsigned char>(joined[cut]) & 0xC0) == 0x80) --cut;
        joined.resize(cut);
    }
    std::vector<SummarySpan> spans;
    for (Token& token : Reader(joined).read()) {
        SummarySpan span = token.style;
        span.text = token.mark != 0 ? std::string(token.count, token.mark) : std::move(token.text);
        if (span.text.empty()) continue;
        if (!spans.empty()) {
            SummarySpan& last = spans.back();
            if (last.emphasis == span.emphasis && last.strong == span.strong && last.code == span.code &&
                last.strike == span.strike) {
                last.text += span.text;
                continue;
            }
        }
        spans.push_back(std::move(span));
    }
    return spans;
}

}  // namespace quenby::app
