#include "QuenbyCore/agents/AgentFailureDiagnostics.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace quenby {
namespace {

TEST(AgentFailureDiagnosticsTest, CommandFailureTable) {
    const std::string none = AgentFailureDiagnostics::kNoDiagnostic;
    struct Case {
        const char* name;
        std::string standardError, prompt, expected;
    };
    const Case cases[] = {
        {"last matching line wins, any case",
         "progress 1\nerror: first reason\nprogress 2\nError: second reason\n", "", "Error: second reason"},
        {"FATAL with a colon", "loading\nFATAL: out of memory\ndone", "", "FATAL: out of memory"},
        {"white space instead of a colon", "error\tsomething broke", "", "error\tsomething broke"},
        {"surrounding blanks trimmed", "  \t error: spaced out \u3000\n", "", "error: spaced out"},
        {"non-matching lines give the whole text, trimmed",
         "\n  error\nerrors: many\nerror:\nmyerror: nope\nerror:   \n", "",
         "error\nerrors: many\nerror:\nmyerror: nope\nerror:"},
        {"other line breaks split lines", "progress\u2028error: after separator\u0085tail", "",
         "error: after separator"},
        {"echoed prompt with CRLF is removed", "error: the prompt line\r\nsecond line\r\nwarning only\n",
         "error: the prompt line\nsecond line\n", "warning only"},
        {"only the echoed prompt", "Hello\r\n", "Hello\n", none},
        {"empty", "", "", none},
        {"blank", " \n\t\r\n ", "", none},
        {"empty prompt keeps CRLF", "a\r\nb", "", "a\r\nb"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(AgentFailureDiagnostics::commandFailure(c.standardError, c.prompt), c.expected);
    }
}

TEST(AgentFailureDiagnosticsTest, RemovingRequestIsExactAndLeftToRight) {
    struct Case {
        std::string request, text, expected;
    };
    const Case cases[] = {
        {"", "a\r\nb", "a\r\nb"},
        {"aa", "aaaaa", "a"},
        {"Ask", "ask Ask ASK", "ask  ASK"},
        {"x\ny", "1x\r\ny2x\ny3", "123"},
        {"x\r\ny", "x\ny", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(AgentFailureDiagnostics::removingRequest(c.request, c.text), c.expected);
}

// The plain search it replaces: left to right, each search after the last copy.
std::string removedByPlainSearch(std::string_view request, std::string_view text) {
    auto normalised = [](std::string_view s) {
        std::string out;
        for (size_t i = 0; i < s.size(); ++i)
            if (!(s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n')) out += s[i];
        return out;
    };
    if (request.empty()) return std::string(text);
    const std::string r = normalised(request), t = normalised(text);
    std::string out;
    size_t at = 0;
    for (size_t found; (found = t.find(r, at)) != std::string::npos; at = found + r.size()) out.append(t, at, found - at);
    return out + t.substr(at);
}

// Short texts over a small alphabet, so that copies overlap, repeat and
// straddle line ends: the same result as the plain search for each.
TEST(AgentFailureDiagnosticsTest, RemovingRequestMatchesThePlainSearch) {
    std::mt19937 random(20240501);
    const std::string alphabet = "aab\r\n";
    auto draw = [&](size_t maximum) {
        std::string s(std::uniform_int_distribution<size_t>(0, maximum)(random), ' ');
        for (char& c : s) c = alphabet[std::uniform_int_distribution<size_t>(0, alphabet.size() - 1)(random)];
        return s;
    };
    for (int n = 0; n < 20000; ++n) {
        const std::string request = draw(6), text = draw(40);
        ASSERT_EQ(AgentFailureDiagnostics::removingRequest(request, text), removedByPlainSearch(request, text))
            << "request \"" << request << "\" text \"" << text << "\"";
    }
}

// An echoed prompt that almost matches at every position of a standard error
// of megabytes (the worst shape for a search per position) is removed in one
// pass, its failure line with it, and the failure line before it is found.
TEST(AgentFailureDiagnosticsTest, AMegabytesLongEchoIsRemovedInOnePass) {
    const std::string prompt = std::string(1024 * 1024, 'a') + "b\nerror: a line of the prompt";
    const std::string echoed = std::string(1024 * 1024, 'a') + "b\r\nerror: a line of the prompt";
    const std::string head = "error: the real failure\n" + std::string(3 * 1024 * 1024, 'a');
    EXPECT_EQ(AgentFailureDiagnostics::removingRequest(prompt, head + echoed), head);
    EXPECT_EQ(AgentFailureDiagnostics::commandFailure(head + echoed, prompt), "error: the real failure");
}

}  // namespace
}  // namespace quenby
