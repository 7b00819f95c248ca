#include "QuenbyCore/agents/AgentFailureDiagnostics.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace quenby
