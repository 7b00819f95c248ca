// The accessibility excerpt, its line score, redaction and the record line
// take shortcuts (one pass per line, views instead of copies, a lower bound
// before counting, a screen before the expressions, a direct JSON writer).
// Each is compared here with the plain form it replaces, over inputs built
// from tricky pieces: combining marks, emoji with joiners, invalid UTF-8,
// CRLF, empty attributes, credentials, long lines.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unicode/regex.h>
#include <unicode/unistr.h>
#include <unordered_set>
#include <vector>

#include "QuenbyCore/foundation/Json.h"
#include "QuenbyCore/memory/evidence/AccessibilityEvidence.h"
#include "QuenbyCore/memory/evidence/EvidenceText.h"
#include "QuenbyCore/memory/evidence/GraphemeIndex.h"
#include "QuenbyCore/memory/prompts/MemoryPromptBuilder.h"

namespace quenby {
namespace {

namespace mpb = MemoryPromptBuilder;

// ---- The plain forms ----

bool plainHasAttribute(std::string_view line, std::string_view name) {
    std::string needle(name);
    needle += "=\"";
    const size_t at = line.find(needle);
    if (at == std::string_view::npos) return false;
    const size_t next = at + needle.size();
    return next < line.size() && line[next] != '"';
}

int64_t plainScore(std::string_view line) {
    static constexpr std::string_view meaningful[] = {"AXStaticText", "AXHeading",  "AXButton",   "AXCheckBox",
                                                      "AXRadioButton", "AXTextField", "AXTextArea", "AXImage",
                                                      "AXLink",        "AXMenuItem"};
    static constexpr std::string_view containers[] = {"AXGroup", "AXScrollArea", "AXSplitGroup", "AXWebArea"};
    int64_t score = 0;
    const bool value = plainHasAttribute(line, "value");
    const bool title = plainHasAttribute(line, "title");
    const bool description = plainHasAttribute(line, "description");
    if (value) score += 12;
    if (title) score += 8;
    if (description) score += 6;
    if (line.substr(0, 2) == "+ " || line.substr(0, 2) == "- ") score += 2;
    for (auto role : meaningful)
        if (line.find(role) != std::string_view::npos) {
            score += 4;
            break;
        }
    if (!value && !title && !description)
        for (auto role : containers)
            if (line.find(role) != std::string_view::npos) {
                score -= 10;
                break;
            }
    return score;
}

// Both rules always run as expressions.
std::string plainRedacted(std::string_view input) {
    static const char* const rules[][2] = {
        {"(?i)\\b(password|passwd|token|secret|api[_-]?key)\\s*[:=]\\s*[^\\s,;]+", "$1=[REDACTED]"},
        {"(?i)\\bbearer\\s+[A-Za-z0-9._~+/=-]{8,}", "Bearer [REDACTED]"},
    };
    std::string text;
    for (char c : input)
        if (c != '\0') text.push_back(c);
    for (const auto& rule : rules) {
        UErrorCode status = U_ZERO_ERROR;
        UParseError pe;
        std::unique_ptr<icu::RegexPattern> p(
            icu::RegexPattern::compile(icu::UnicodeString::fromUTF8(rule[0]), pe, status));
        const icu::UnicodeString input16 = icu::UnicodeString::fromUTF8(text);  // the matcher keeps a reference
        std::unique_ptr<icu::RegexMatcher> m(p->matcher(input16, status));
        if (!m->find(0, status)) continue;
        status = U_ZERO_ERROR;
        const icu::UnicodeString out = m->replaceAll(icu::UnicodeString::fromUTF8(rule[1]), status);
        text.clear();
        out.toUTF8String(text);
    }
    return text;
}

std::vector<std::string_view> lines(std::string_view text) {
    std::vector<std::string_view> out;
    for (size_t start = 0; start <= text.size();) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        if (end > start) out.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

// Every line stripped, cut and counted; every candidate counted when reached.
std::string plainExcerpt(const std::string& text, int64_t limit) {
    if (text.empty() || limit < 1) return {};
    const auto budget = static_cast<size_t>(limit);
    const std::string clean = plainRedacted(text);
    const auto all = lines(clean);
    const size_t lineCap = std::min<size_t>(budget, mpb::accessibilityExcerptLineCap);
    std::vector<AccessibilityEvidenceLine> evidence;
    for (size_t i = 0; i < all.size(); ++i) {
        const int64_t score = plainScore(all[i]);
        const std::string stripped = mpb::strippingEmptyAccessibilityAttributes(all[i]);
        GraphemeIndex index(stripped);
        std::string shown = index.count() <= lineCap
                                ? stripped
                                : std::string(index.prefix(lineCap)) + std::string(mpb::evidenceEllipsis);
        if (stripped.size() != all[i].size()) shown = mpb::bounded(std::string_view(stripped), lineCap);
        evidence.push_back({static_cast<int64_t>(i), score, shown, mpb::accessibilityDeduplicationKey(stripped, score > 0)});
    }
    const auto relations = mpb::accessibilityRelationshipLines(clean);
    for (size_t k = 0; k < relations.size(); ++k)
        evidence.push_back({static_cast<int64_t>(all.size() + k), mpb::accessibilityRelationshipScore,
                            mpb::bounded(std::string_view(relations[k]), lineCap), relations[k]});
    if (evidence.empty()) return {};
    std::map<int64_t, std::vector<size_t>, std::greater<>> byScore;
    for (size_t i = 0; i < evidence.size(); ++i) byScore[evidence[i].score].push_back(i);
    std::vector<size_t> selected;
    std::unordered_set<std::string> seen;
    size_t used = 0;
    for (const auto& [score, group] : byScore)
        for (size_t g : mpb::spreadAcrossTimeline(group)) {
            if (!seen.insert(evidence[g].deduplicationKey).second) continue;
            const size_t cost = GraphemeIndex::countOf(evidence[g].text) + (selected.empty() ? 0 : 1);
            if (used + cost > budget) continue;
            used += cost;
            selected.push_back(g);
        }
    if (selected.empty()) return mpb::bounded(std::string_view(clean), budget);
    std::sort(selected.begin(), selected.end());
    std::string out;
    for (size_t g : selected) {
        if (!out.empty()) out.push_back('\n');
        out += evidence[g].text;
    }
    return out;
}

// ---- Inputs ----

const std::vector<std::string>& pieces() {
    static const std::vector<std::string> p = {
        "AXStaticText", "AXButton", "AXGroup", "AXScrollArea", "AXWebArea", "AXLinkage", "AX", "AXAX",
        "value=\"\"", " value=\"\"", " title=\"\"", " description=\"\"", " value=\"x\"", " title=\"标题\"",
        " description=\"d\"", "avalue=\"\"", " role=\"AXGroup\"", " role=\"AXButton\"", "focused", "focused.0",
        "focused.0.1", "focused.1", "focused.0.0", "focused.2", " value=\"on\"", " value=\"Wi-Fi 网络\"",
        "e\u0301", "\u0915\u094D\u0937", "👩\u200D💻", "👍🏽", "🇨🇳", "\u200D", "\xff", "\xe4\xb8", "\xc0\x80",
        "\r\n", "\r", "\t", "  ", "- ", "+ ", "\n", "\n", "\n", "数据库连接", "项目进度", "Quarterly report",
        "password=hunter2", "Token: abc", "ſecret=x", "Bearer abcdefghijk", "api_key = 1", "\xc5\xbf" "ecret: y",
        "K", "=\"", "=\"\"", "\"", "ǰ", "ŉ"};
    return p;
}

std::string randomTree(uint32_t seed) {
    uint32_t state = seed;
    const auto next = [&] { return (state = state * 1664525u + 1013904223u) >> 8; };
    std::string out;
    const size_t count = 5 + next() % 160;
    for (size_t i = 0; i < count; ++i) {
        const auto& p = pieces()[next() % pieces().size()];
        out += p;
        if (next() % 40 == 0) out += std::string(300 + next() % 900, static_cast<char>('a' + next() % 26));
        if (next() % 4 == 0) out += ' ';
    }
    return out;
}

const std::vector<std::string>& fixedTrees() {
    static const std::vector<std::string> t = {
        "focused.0 role=\"AXStaticText\" value=\"Wi-Fi\"\nfocused.1 role=\"AXCheckBox\" value=\"on\"\n",
        "+ focused.0.0 role=\"AXStaticText\" value=\"蓝牙\"\n- focused.1 role=\"AXButton\" value=\"关\"\n",
        "AXGroup\nAXGroup title=\"\"\n AXScrollArea description=\"\" value=\"\"\n",
        " title=\"\"\n value=\"\"\n",
        std::string(2000, 'x') + "\n" + std::string(1000, 'y'),
        "Cafe\u0301 " + std::string(950, 'e') + "\u0301\u0301\n👩\u200D💻 AXButton title=\"t\"\r\n",
        "password=hunter2 AXTextField value=\"x\"\nBearer abcdefghijklmnop\nſecret: s3 value=\"v\"",
        "\xff\xfe AXStaticText value=\"\xe4\xb8\"\n\xc0\x80\n",
        std::string("a\0b value=\"c\"\n", 15),
    };
    return t;
}

// ---- Tests ----

TEST(AccessibilityExcerptEquivalenceTest, ScoreMatchesPlainSearches) {
    std::vector<std::string> cases = {"",
                                      "value=\"x\"",
                                      "avalue=\"\" value=\"x\"",
                                      "value=\"",
                                      "title=\"\" title=\"x\"",
                                      "- AXGroup",
                                      "+ AXGroup description=\"d\"",
                                      "AXAXButton",
                                      "AXLinkage AXScrollArea",
                                      "x=\"=\"\"value=\"1\""};
    for (const auto& tree : fixedTrees())
        for (auto line : lines(tree)) cases.emplace_back(line);
    for (uint32_t seed = 1; seed <= 300; ++seed) {
        const std::string tree = randomTree(seed);
        for (auto line : lines(tree)) cases.emplace_back(line);
    }
    for (const auto& line : cases) EXPECT_EQ(mpb::accessibilityEvidenceScore(line), plainScore(line)) << line;
}

TEST(AccessibilityExcerptEquivalenceTest, RedactionMatchesTheExpressions) {
    std::vector<std::string> cases = {"",
                                      "value: 1,024 no keyword",
                                      "token without separator",
                                      "PASSWORD = x",
                                      "\xc5\xbf" "ecret=abc",          // "ſ" folds to "s"
                                      "\xe2\x84\xaa" "ey token: z",      // Kelvin sign folds to "k"
                                      "api\xe2\x80\x8b_key=1",           // a joiner between the words
                                      "my passwd:\xe4\xbd\xa0\xe5\xa5\xbd",
                                      "bear\xff" "er abcdefghij",
                                      "BEARER abcdefghij, bearer short",
                                      std::string("pass\0word=1", 11)};
    for (const auto& tree : fixedTrees()) cases.push_back(tree);
    for (uint32_t seed = 1; seed <= 300; ++seed) cases.push_back(randomTree(seed));
    for (const auto& text : cases) EXPECT_EQ(mpb::redacted(text), plainRedacted(text)) << text;
}

TEST(AccessibilityExcerptEquivalenceTest, ExcerptMatchesPlainSelection) {
    std::vector<std::string> trees = fixedTrees();
    for (uint32_t seed = 1; seed <= 200; ++seed) trees.push_back(randomTree(seed));
    for (const auto& tree : trees)
        for (int64_t limit : {1, 2, 7, 40, 300, 901, 2400, 100000})
            EXPECT_EQ(mpb::semanticAccessibilityExcerpt(tree, limit), plainExcerpt(tree, limit))
                << "limit " << limit << " tree:\n"
                << tree;
}

TEST(AccessibilityExcerptEquivalenceTest, RecordLineIsWhatTheJSONWriterWrites) {
    const auto plain = [](const EvidenceFields& record) {
        Json object = Json::object();
        for (const auto& [key, value] : record) object[key] = value;
        return writeJSON(object, {.escapeSlashes = true});
    };
    std::vector<EvidenceFields> records = {
        {},
        {{"a", ""}},
        {{"url", "https://x.example/a/b"}, {"q", "say \"hi\" \\ back"}},
        {{"ctl", std::string("\x01\x1f\x7f\b\f\n\r\t\0end", 13)}},
        {{"bad", "\xff\xe4\xb8 ok \xc0\x80"}, {"\xfekey", "v"}},
        {{"text", "数据库 e\u0301 👩\u200D💻"}, {"z", "/"}},
    };
    for (uint32_t seed = 1; seed <= 100; ++seed) records.push_back({{"accessibility", randomTree(seed)}, {"id", "x"}});
    for (const auto& r : records) EXPECT_EQ(mpb::evidenceRecordLine(r), plain(r));
}

// A record passed on beside its line must be what parsing the line gives.
TEST(AccessibilityExcerptEquivalenceTest, RecordAsReadIsTheParsedLine) {
    std::vector<EvidenceFields> records = {
        {},
        {{"a", ""}, {"b", "x"}},
        {{"url", "https://x.example/a/b"}, {"q", "say \"hi\" \\ back"}},
        {{"ctl", std::string("\x01\x1f\x7f\b\f\n\r\t\0end", 13)}},
        {{"bad", "\xff\xe4\xb8 ok \xc0\x80 \xed\xa0\x80"}, {"empty", ""}},
        {{"text", "数据库 e\u0301 👩\u200D💻"}, {"z", "/"}},
    };
    for (uint32_t seed = 1; seed <= 100; ++seed) records.push_back({{"accessibility", randomTree(seed)}, {"id", "x"}});
    for (const auto& r : records) {
        EvidenceFields parsed;
        const Json object = parseJSON(mpb::encodedEvidenceLine(r));
        for (auto it = object.begin(); it != object.end(); ++it) parsed[it.key()] = it->get<std::string>();
        EXPECT_EQ(mpb::evidenceRecordAsRead(r), parsed);
    }
}

// Trees whose code points all stand alone, where the excerpt's lower bound is
// known, with what could break it: repeated lines, structural lines sharing a
// key, lines that read as relationship lines, empty attributes hiding a
// credential word, credentials further down, long lines and carriage returns.
std::string standaloneTree(uint32_t seed) {
    static const std::vector<std::string> p = {
        "AXStaticText", "AXButton", "AXGroup", "AXScrollArea", " role=\"AXGroup\"", " role=\"AXButton\"",
        " value=\"\"", " title=\"\"", " value=\"x\"", " title=\"标题\"", " description=\"d\"", "focused.0",
        "focused.0.1", "focused.1", "focused.2", " value=\"on\"", " value=\"Wi-Fi 网络\"", "- ", "+ ", "-", "+",
        "\n", "\n", "\n", "\n", "数据库连接", "项目进度", "Save as…", "AX relation focused.1: label=\"a\" state=\"b\"",
        "AX relation ", " role=\"", "pass title=\"\"word: x", "Token: abc", "\r", "\t", "  ", "\u2014"};
    uint32_t state = seed;
    const auto next = [&] { return (state = state * 1664525u + 1013904223u) >> 8; };
    std::string out;
    const size_t count = 5 + next() % 400;
    for (size_t i = 0; i < count; ++i) {
        out += p[next() % p.size()];
        if (next() % 30 == 0) out += std::string(100 + next() % 1000, static_cast<char>('a' + next() % 3));
        if (next() % 12 == 0) {  // the last line again
            const size_t from = out.rfind('\n', out.size() - 1);
            out += "\n" + out.substr(from == std::string::npos ? 0 : from + 1);
        }
    }
    return out;
}

TEST(AccessibilityExcerptEquivalenceTest, ExcerptLowerBoundNeverExceedsTheExcerpt) {
    std::vector<std::string> trees = fixedTrees();
    for (uint32_t seed = 1; seed <= 100; ++seed) trees.push_back(randomTree(seed));
    for (uint32_t seed = 1; seed <= 400; ++seed) trees.push_back(standaloneTree(seed));
    size_t known = 0;
    for (const auto& tree : trees)
        for (int64_t limit : {1, 300, 901, 902, 1000, 2400, 5000}) {
            const size_t bound = mpb::semanticAccessibilityExcerptLowerBound(tree, limit);
            known += bound > 0;
            EXPECT_LE(bound, GraphemeIndex::countOf(mpb::semanticAccessibilityExcerpt(tree, limit)))
                << "limit " << limit << " tree:\n"
                << tree;
        }
    EXPECT_GT(known, 1000u);  // the bound is known for most standalone trees
}

// The excerpt skips counting a line whose ASCII bytes alone exceed the room
// left: no character holds two ASCII code points but "\r\n".
TEST(AccessibilityExcerptEquivalenceTest, ASCIIBytesNeverExceedCharacters) {
    std::vector<std::string> texts = {"a\u0301b\u0301", "\r\n\r\n", "\u0600a", "\u0600\u0600ab", "👩\u200Da",
                                      "\u1100\u1161a", "🇨🇳a", "\xff" "a\xc0" "b"};
    for (uint32_t seed = 1; seed <= 100; ++seed) texts.push_back(randomTree(seed));
    for (const auto& t : texts) {
        size_t ascii = 0;
        for (char c : t) ascii += static_cast<unsigned char>(c) < 0x80 && c != '\n';
        EXPECT_LE(ascii, GraphemeIndex(t).count()) << t;
    }
}

}  // namespace
}  // namespace quenby
