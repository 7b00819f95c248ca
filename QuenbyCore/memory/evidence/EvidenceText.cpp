#include "QuenbyCore/memory/evidence/EvidenceText.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <unicode/regex.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include "QuenbyCore/foundation/CodePointText.h"
#include "QuenbyCore/foundation/Json.h"
#include "QuenbyCore/foundation/UnicodeText.h"
#include "QuenbyCore/memory/evidence/GraphemeIndex.h"

namespace quenby::MemoryPromptBuilder {

namespace {

struct RedactionRule {
    const char* pattern;
    const char* replacement;
};

constexpr RedactionRule kRedactionRules[] = {
    {"(?i)\\b(password|passwd|token|secret|api[_-]?key)\\s*[:=]\\s*[^\\s,;]+", "$1=[REDACTED]"},
    {"(?i)\\bbearer\\s+[A-Za-z0-9._~+/=-]{8,}", "Bearer [REDACTED]"},
};
constexpr size_t kRuleCount = sizeof(kRedactionRules) / sizeof(kRedactionRules[0]);

// Compiled once; a pattern that fails to compile stays null and is skipped.
const std::vector<std::unique_ptr<icu::RegexPattern>>& compiledRules() {
    static const auto rules = [] {
        std::vector<std::unique_ptr<icu::RegexPattern>> out;
        for (const auto& rule : kRedactionRules) {
            UErrorCode status = U_ZERO_ERROR;
            UParseError parseError;
            std::unique_ptr<icu::RegexPattern> p(
                icu::RegexPattern::compile(icu::UnicodeString::fromUTF8(rule.pattern), parseError, status));
            out.push_back(U_SUCCESS(status) ? std::move(p) : nullptr);
        }
        return out;
    }();
    return rules;
}

// One matcher per rule and thread: building a matcher per call dominates short texts.
icu::RegexMatcher* matcherFor(size_t rule) {
    thread_local std::vector<std::unique_ptr<icu::RegexMatcher>> matchers = [] {
        std::vector<std::unique_ptr<icu::RegexMatcher>> out;
        for (const auto& p : compiledRules()) {
            UErrorCode status = U_ZERO_ERROR;
            std::unique_ptr<icu::RegexMatcher> m(p ? p->matcher(status) : nullptr);
            out.push_back(U_SUCCESS(status) ? std::move(m) : nullptr);
        }
        return out;
    }();
    return matchers[rule].get();
}

// The full case folding of a code point, as UTF-8.
std::string caseFolding(UChar32 c) {
    icu::UnicodeString folded(c);
    folded.foldCase(U_FOLD_CASE_DEFAULT);
    std::string utf8;
    folded.toUTF8String(utf8);
    return utf8;
}

// Whether a non-ASCII code point's full case folding holds an ASCII letter
// ("ſ" is "s", "K" is "k", "ß" is "ss"). Few do; answers are kept per thread.
bool foldsToASCIILetter(UChar32 c) {
    if (c < 0x10000) {
        // The basic plane, where nearly all text is, in one byte a code point.
        thread_local std::vector<uint8_t> basic(0x10000, 0);  // 0 unknown, 1 holds, 2 does not
        uint8_t& answer = basic[static_cast<size_t>(c)];
        if (!answer) {
            const std::string folded = caseFolding(c);
            answer = std::any_of(folded.begin(), folded.end(), [](char ch) { return ch >= 'a' && ch <= 'z'; }) ? 1 : 2;
        }
        return answer == 1;
    }
    thread_local std::vector<bool> known(0x110000), holds(0x110000);
    const auto i = static_cast<size_t>(c);
    if (!known[i]) {
        const std::string folded = caseFolding(c);
        holds[i] = std::any_of(folded.begin(), folded.end(), [](char ch) { return ch >= 'a' && ch <= 'z'; });
        known[i] = true;
    }
    return holds[i];
}

// The words the rules look for, as the expressions' case-insensitive matching
// sees them: under full case folding, a rule's word can occur only where the
// folded text holds it. ASCII letters are lower-cased, a non-ASCII code point
// whose folding holds an ASCII letter is replaced by that folding, and every
// other one by a byte that is no letter; other ASCII stays.
std::string lowerWords(std::string_view s) {
    // Written in place and shrunk once. Every step keeps room for one byte
    // per byte still to read; only a folding longer than its code point's
    // bytes ("ŉ" is three) needs more.
    std::string out(s.size(), '\0');
    size_t j = 0;
    const auto* bytes = reinterpret_cast<const uint8_t*>(s.data());
    const auto length = static_cast<int32_t>(std::min<size_t>(s.size(), INT32_MAX));
    int32_t i = 0;
    while (i < length) {
        if (bytes[i] < 0x80) {
            char c = static_cast<char>(bytes[i++]);
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
            out[j++] = c;
            continue;
        }
        UChar32 c;
        U8_NEXT(bytes, i, length, c);
        if (c >= 0 && foldsToASCIILetter(c)) {
            const std::string folded = caseFolding(c);
            const size_t room = j + folded.size() + static_cast<size_t>(length - i);
            if (room > out.size()) out.resize(room);
            std::copy(folded.begin(), folded.end(), out.begin() + static_cast<std::ptrdiff_t>(j));
            j += folded.size();
        } else {
            out[j++] = '\x01';
        }
    }
    out.resize(j);
    return out;
}

// Cheap tests that rule out a match without running the expression. `words`
// is the text's lowerWords.
bool mayMatch(size_t rule, std::string_view s, std::string_view words) {
    const auto has = [&](std::string_view word) { return words.find(word) != std::string_view::npos; };
    if (rule == 0) {
        if (s.find(':') == std::string_view::npos && s.find('=') == std::string_view::npos) return false;
        return has("passw") || has("token") || has("secret") || has("api");
    }
    return has("bearer");
}

// Whether any code point a lead byte can start folds to an ASCII letter. A
// lead byte's code points are few enough to check all at once (4096 at most
// for three-byte sequences); four-byte sequences are always looked at alone.
using LeadAnswers = std::array<uint8_t, 256>;  // 0 unknown, 1 may, 2 cannot

// This thread's answers, fetched once a text rather than once a lead byte.
LeadAnswers& leadAnswers() {
    thread_local LeadAnswers known{};
    return known;
}

bool leadMayFold(uint8_t lead, LeadAnswers& known) {
    uint8_t& answer = known[lead];
    if (!answer) {
        UChar32 first = 0, last = -1;
        if (lead >= 0xC2 && lead <= 0xDF) {
            first = static_cast<UChar32>(lead & 0x1F) << 6;
            last = first + 0x3F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            first = static_cast<UChar32>(lead & 0x0F) << 12;
            last = first + 0xFFF;
        }
        bool may = lead >= 0xF0;
        for (UChar32 c = first; c <= last && !may; ++c) may = foldsToASCIILetter(c);
        answer = may ? 1 : 2;
    }
    return answer == 1;
}

// Whether a word of lower-case ASCII letters occurs at `at` with ASCII letters
// compared in either case.
bool wordAt(std::string_view s, size_t at, std::string_view word) {
    if (s.size() - at < word.size()) return false;
    for (size_t k = 0; k < word.size(); ++k)
        if ((static_cast<unsigned char>(s[at + k]) | 0x20) != static_cast<unsigned char>(word[k])) return false;
    return true;
}

// Whether any of `words` (lower-case ASCII letters, two to eight of them, at
// most 16 bytes each) occurs in the text with ASCII letters compared in either
// case. Setting bit 0x20 lower-cases an ASCII letter and makes no other byte
// one, so a position is a candidate where its first two and its last bytes so
// match; sixteen positions are tried at once and only candidates are compared
// in full.
bool containsWordIgnoringASCIICase(std::string_view s, std::initializer_list<std::string_view> words) {
    size_t longest = 0;
    for (auto w : words) longest = std::max(longest, w.size());
    size_t at = 0;
#if defined(__SSE2__)
    struct Probe {
        std::string_view word;
        __m128i first, second, last;
    };
    std::array<Probe, 8> probes;
    size_t count = 0;
    for (auto w : words)
        if (count < probes.size() && w.size() >= 2)
            probes[count++] = {w, _mm_set1_epi8(w[0]), _mm_set1_epi8(w[1]), _mm_set1_epi8(w.back())};
    if (count == words.size()) {
        const __m128i caseBit = _mm_set1_epi8(0x20);
        const auto load = [&](size_t offset) {
            return _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s.data() + offset)), caseBit);
        };
        for (; s.size() >= longest + 15 && at <= s.size() - longest - 15; at += 16) {
            const __m128i first = load(at);
            const __m128i second = load(at + 1);
            for (size_t k = 0; k < count; ++k) {
                const Probe& p = probes[k];
                const __m128i both = _mm_and_si128(_mm_cmpeq_epi8(first, p.first), _mm_cmpeq_epi8(second, p.second));
                auto mask = static_cast<unsigned>(_mm_movemask_epi8(both));
                if (!mask) continue;
                mask &= static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(load(at + p.word.size() - 1), p.last)));
                for (; mask; mask &= mask - 1)
                    if (wordAt(s, at + static_cast<size_t>(__builtin_ctz(mask)), p.word)) return true;
            }
        }
    }
#endif
    for (; at < s.size(); ++at)
        for (auto w : words)
            if (wordAt(s, at, w)) return true;
    return false;
}

// Whether either rule's mayMatch could hold, without building the text's
// lowerWords. Where no code point folds to an ASCII letter, lowerWords keeps
// the ASCII bytes (lower-cased) in order and puts one non-letter byte for each
// other code point, so a word occurs in it exactly where it occurs in the text
// with ASCII letters lower-cased; otherwise this answers true and the full
// tests decide.
// With needsSeparator false, a rule's word counts even without a ":" or "=" in
// the text, which may follow it in a longer text.
bool mayNeedRules(std::string_view s, bool needsSeparator = true) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(s.data());
    const auto length = static_cast<int32_t>(std::min<size_t>(s.size(), INT32_MAX));
    // Every lead byte starts a sequence of its own (trail bytes never follow
    // as anything else), so looking at each lead byte alone sees every code point.
    LeadAnswers& answers = leadAnswers();
    const auto foldsAt = [&](int32_t i) {
        const uint8_t b = bytes[i];
        if (b < 0xC2 || b > 0xF4 || answers[b] == 2 || !leadMayFold(b, answers)) return false;
        int32_t next = i;
        UChar32 c;
        U8_NEXT(bytes, next, length, c);
        return c >= 0 && foldsToASCIILetter(c);
    };
    int32_t i = 0;
#if defined(__SSE2__)
    // Lead bytes from 0xC2 on are, as signed bytes, those from -62 to -1.
    const __m128i belowLeads = _mm_set1_epi8(-63);
    const __m128i zero = _mm_setzero_si128();
    for (; i + 16 <= length; i += 16) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i));
        auto leads = static_cast<unsigned>(
            _mm_movemask_epi8(_mm_and_si128(_mm_cmpgt_epi8(block, belowLeads), _mm_cmplt_epi8(block, zero))));
        for (; leads; leads &= leads - 1)
            if (foldsAt(i + __builtin_ctz(leads))) return true;
    }
#endif
    for (; i < length; ++i)
        if (foldsAt(i)) return true;
    const std::string_view text = s.substr(0, static_cast<size_t>(length));
    if (needsSeparator && text.find(':') == std::string_view::npos && text.find('=') == std::string_view::npos)
        return containsWordIgnoringASCIICase(text, {"bearer"});
    return containsWordIgnoringASCIICase(text, {"bearer", "passw", "token", "secret", "api"});
}

bool applyRule(size_t rule, std::string& text) {
    icu::RegexMatcher* m = matcherFor(rule);
    if (!m) return false;
    const icu::UnicodeString input = icu::UnicodeString::fromUTF8(text);
    m->reset(input);
    UErrorCode status = U_ZERO_ERROR;
    if (!m->find(0, status) || U_FAILURE(status)) {
        m->reset(icu::UnicodeString());
        return false;
    }
    status = U_ZERO_ERROR;
    icu::UnicodeString out = m->replaceAll(icu::UnicodeString::fromUTF8(kRedactionRules[rule].replacement), status);
    m->reset(icu::UnicodeString());
    if (U_FAILURE(status)) return false;
    text.clear();
    out.toUTF8String(text);
    return true;
}

bool isSchemeCharacter(char c, bool first) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) return true;
    if (first) return false;
    return (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
}

bool isTrimmedControl(UChar32 c) {
    const int8_t type = u_charType(c);
    return type == U_CONTROL_CHAR || type == U_FORMAT_CHAR;
}

constexpr std::string_view kFenceTokens[] = {"begin_untrusted_", "end_untrusted_", "begin_user_markers",
                                             "end_user_markers"};

}  // namespace

std::string_view redacted(std::string_view input, std::string& storage) {
    const bool hasNUL = input.find('\0') != std::string_view::npos;
    if (!hasNUL && !mayNeedRules(input)) return input;
    storage.clear();
    if (!hasNUL) {
        storage.assign(input);
    } else {
        storage.reserve(input.size());
        for (char c : input)
            if (c != '\0') storage.push_back(c);
        if (!mayNeedRules(storage)) return storage;
    }
    std::optional<std::string> words;  // lowerWords of the current text
    for (size_t rule = 0; rule < kRuleCount; ++rule) {
        if (!words) words = lowerWords(storage);
        if (!mayMatch(rule, storage, *words)) continue;
        if (applyRule(rule, storage)) words.reset();
    }
    return storage;
}

bool mayStartRedaction(std::string_view text) {
    return text.find('\0') != std::string_view::npos || mayNeedRules(text, false);
}

std::string redacted(std::string_view input) {
    std::string storage;
    const std::string_view clean = redacted(input, storage);
    if (clean.data() == storage.data() && clean.size() == storage.size()) return storage;
    return std::string(clean);
}

std::string bounded(std::string_view text, size_t limit) {
    std::string clean = redacted(text);
    if (limit == unboundedLimit) return clean;
    if (clean.size() <= limit) return clean;  // never more characters than bytes
    GraphemeIndex index(clean);
    if (index.count() <= limit) return clean;
    std::string out(index.prefix(limit));
    out += evidenceEllipsis;
    return out;
}

std::string bounded(const std::optional<std::string>& text, size_t limit) {
    if (!text) return {};
    return bounded(std::string_view(*text), limit);
}

std::optional<std::string> safeURL(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    std::string_view s = *text;
    // Fragment, then query: each starts at its first delimiter.
    if (auto hash = s.find('#'); hash != std::string_view::npos) s = s.substr(0, hash);
    if (auto query = s.find('?'); query != std::string_view::npos) s = s.substr(0, query);
    // Optional scheme: a letter, then letters, digits, "+", "-" or ".", then ":".
    size_t pos = 0;
    while (pos < s.size() && isSchemeCharacter(s[pos], pos == 0)) ++pos;
    const size_t afterScheme = (pos > 0 && pos < s.size() && s[pos] == ':') ? pos + 1 : 0;
    std::string out(s.substr(0, afterScheme));
    std::string_view rest = s.substr(afterScheme);
    if (rest.substr(0, 2) == "//") {
        // Authority up to the path; user information ends at its last "@".
        const size_t slash = rest.find('/', 2);
        std::string_view authority = rest.substr(2, slash == std::string_view::npos ? std::string_view::npos : slash - 2);
        if (auto at = authority.rfind('@'); at != std::string_view::npos) authority = authority.substr(at + 1);
        out += "//";
        out += authority;
        if (slash != std::string_view::npos) out += rest.substr(slash);
    } else {
        out += rest;
    }
    return out;
}

std::optional<std::string> elementLabel(const std::optional<AccessibilityElementContext>& element) {
    if (!element) return std::nullopt;
    for (const auto* candidate :
         {&element->title, &element->elementDescription, &element->placeholder, &element->identifier})
        if (*candidate && !(*candidate)->empty()) return **candidate;
    return std::nullopt;
}

std::optional<std::string> evidenceTypedText(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    const std::string_view kept =
        text::trimmingCodePoints(*text, [](int32_t c) { return c >= 0 && isTrimmedControl(c); });
    if (kept.empty()) return std::nullopt;
    return std::string(kept);
}

namespace {

std::vector<size_t> computedSpreadOrder(size_t n) {
    std::vector<size_t> order;
    order.reserve(n);
    if (n < 3) {
        for (size_t i = 0; i < n; ++i) order.push_back(i);
        return order;
    }
    std::vector<bool> taken(n, false);
    const double last = static_cast<double>(n - 1);
    for (size_t steps = 1;; steps *= 2) {
        for (size_t k = 0; k <= steps; ++k) {
            const double exact = static_cast<double>(k) / static_cast<double>(steps) * last;
            const auto p = static_cast<size_t>(std::round(exact));  // halves away from zero
            if (p < n && !taken[p]) {
                taken[p] = true;
                order.push_back(p);
            }
        }
        if (steps * 2 > 2 * n || order.size() >= n) break;
    }
    for (size_t p = 0; p < n; ++p)
        if (!taken[p]) order.push_back(p);
    return order;
}

}  // namespace

std::vector<size_t> spreadOrder(size_t n) {
    // The order depends on n alone and the same sizes recur (a tree's score
    // groups, window after window): orders of modest length are kept per thread.
    constexpr size_t kKeptUpTo = 1024;  // at most 4 MB of orders a thread
    if (n > kKeptUpTo) return computedSpreadOrder(n);
    thread_local std::vector<std::optional<std::vector<size_t>>> kept(kKeptUpTo + 1);
    auto& order = kept[n];
    if (!order) order = computedSpreadOrder(n);
    return *order;
}

namespace {

// A JSON string as writeJSON writes it with escaped slashes: invalid UTF-8
// replaced first, then the same escapes, with runs of plain bytes copied whole.
void appendJSONString(std::string& out, std::string_view raw) {
    std::string sanitized;
    if (!text::isValidUTF8(raw)) {
        sanitized = text::sanitizeUTF8(raw);
        raw = sanitized;
    }
    static constexpr char hex[] = "0123456789abcdef";
    out.push_back('"');
    size_t run = 0;
    for (size_t i = 0; i < raw.size(); ++i) {
        const auto c = static_cast<unsigned char>(raw[i]);
        if (c >= 0x20 && c != '"' && c != '\\' && c != '/') continue;
        out.append(raw.data() + run, i - run);
        run = i + 1;
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '/': out += "\\/"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            case '\b': out += "\\b"; break;
            case '\f': out += "\\f"; break;
            default:
                out += "\\u00";
                out.push_back(hex[c >> 4]);
                out.push_back(hex[c & 0xF]);
        }
    }
    out.append(raw.data() + run, raw.size() - run);
    out.push_back('"');
}

}  // namespace

std::string evidenceRecordLine(const EvidenceFields& record) {
    // The bytes writeJSON gives for the record as an object of strings (keys
    // ascending in both), without building the object.
    try {
        if (record.empty()) return "{}";
        size_t size = 2;
        for (const auto& [key, value] : record) size += key.size() + value.size() + 6;
        std::string out;
        out.reserve(size + size / 8);
        out.push_back('{');
        for (const auto& [key, value] : record) {
            if (out.size() > 1) out.push_back(',');
            appendJSONString(out, key);
            out.push_back(':');
            appendJSONString(out, value);
        }
        out.push_back('}');
        return out;
    } catch (const std::exception&) {
        return "{}";
    }
}

EvidenceFields evidenceRecordAsRead(EvidenceFields record) {
    std::erase_if(record, [](const auto& kv) { return kv.second.empty(); });
    for (auto& [key, value] : record)
        if (!text::isValidUTF8(value)) value = text::sanitizeUTF8(value);
    return record;
}

std::string neutralizingBlockMarkers(std::string_view text) {
    std::string out(text);
    for (size_t i = 0; i < out.size(); ++i) {
        const char c = out[i];
        if (c != 'b' && c != 'B' && c != 'e' && c != 'E') continue;
        for (std::string_view token : kFenceTokens) {
            if (out.size() - i < token.size()) continue;
            bool match = true;
            for (size_t k = 0; k < token.size() && match; ++k) {
                char ch = out[i + k];
                if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
                match = ch == token[k];
            }
            if (!match) continue;
            for (size_t k = 0; k < token.size(); ++k)
                if (out[i + k] == '_') out[i + k] = '-';
            i += token.size() - 1;
            break;
        }
    }
    return out;
}

std::string evidenceTime(Timestamp t) { return formatISO8601(t); }

std::string lowercaseUUID(const Uuid& id) { return text::asciiLowercased(id.string()); }

}  // namespace quenby::MemoryPromptBuilder
