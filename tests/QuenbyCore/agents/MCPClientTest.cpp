#include "QuenbyCore/agents/MCPStandardIOClient.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <functional>

#include "FakeAgentFixture.h"
#include "QuenbyCore/agents/LocalAgentError.h"
#include "QuenbyCore/agents/OstraCorvcliProvider.h"
#include "QuenbyCore/agents/ProcessRunner.h"
#include "QuenbyCore/foundation/FileIO.h"
#include "support/DeepJSON.h"

namespace quenby {
namespace {

using quenby::testing::agentFixture;
using quenby::testing::FakeAgentRun;
using quenby::testing::localAgentError;
using quenby::testing::readLines;
using quenby::testing::readText;
using quenby::testing::ScopedEnv;
using quenby::testing::TempDir;

const std::filesystem::path kCorvcli = agentFixture("fake-corvcli.sh");

Json toolReply(const Json& result) { return {{"jsonrpc", "2.0"}, {"id", 2}, {"result", result}}; }

Json textContent(const std::string& text) {
    return {{"content", Json::array({{{"type", "text"}, {"text", text}}})}};
}

struct Server : FakeAgentRun {
    ScopedEnv mode;
    ScopedEnv reply;
    Server(const std::string& m, const Json& r = Json()) : mode("QUENBY_MCP_MODE", m), reply("QUENBY_MCP_REPLY", r.dump()) {}
    std::vector<Json> requests() const {
        std::vector<Json> out;
        for (const auto& line : readLines(record.string() + ".requests")) out.push_back(Json::parse(line));
        return out;
    }
    pid_t pid() const { return static_cast<pid_t>(std::stol(readText(record.string() + ".pid"))); }
};

LocalAgentResponse call(const std::string& prompt = "hello", double timeout = 10,
                        std::optional<std::string> model = std::nullopt) {
    return MCPStandardIOClient::callCorvcliOstra(kCorvcli, prompt, timeout, "ostra-mcp", model);
}

// Waits (without sleeping) until the process is gone, up to `ms`.
bool exitsWithin(pid_t pid, int ms) {
    int fd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    if (fd < 0) return true;  // already gone
    pollfd p{fd, POLLIN, 0};
    int ready = ::poll(&p, 1, ms);
    ::close(fd);
    return ready == 1;
}

TEST(MCPClientTest, SendsTheThreeRequestsInOrderAndTakesOnlyTheReplyToIdTwo) {
    Server server("reply", toolReply(textContent(R"({"data":{"answer":"  the answer  "},"status":"ok"})")));
    LocalAgentResponse response = call("it's my prompt", 10, " gpt-5 ");
    EXPECT_EQ(response.text, "the answer");
    EXPECT_EQ(response.providerID, "ostra-mcp");
    EXPECT_EQ(response.standardError, "note on stderr");
    EXPECT_THAT(readLines(server.record.string() + ".argv"), ::testing::ElementsAre("mcp", "--allow-domains", "ostra"));

    auto requests = server.requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0], Json::parse(R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{
        "protocolVersion":"2025-03-26","capabilities":{},"clientInfo":{"name":"Quenby","version":"0.7.0"}}})"));
    EXPECT_EQ(requests[1], Json::parse(R"({"jsonrpc":"2.0","method":"notifications/initialized","params":{}})"));
    EXPECT_EQ(requests[2]["id"], 2);
    EXPECT_EQ(requests[2]["method"], "tools/call");
    EXPECT_EQ(requests[2]["params"]["name"], "run_command");
    EXPECT_EQ(requests[2]["params"]["arguments"]["json"], true);
    EXPECT_EQ(requests[2]["params"]["arguments"]["command"],
              "ostra chat --auto-session --no-stream --execution-mode fast --model 'gpt-5' --message "
              "'it'\"'\"'s my prompt'");
}

TEST(MCPClientTest, AReplySplitAcrossChunksIsHandledOnceWhole) {
    Server server("split", toolReply(textContent("plain answer")));
    EXPECT_EQ(call().text, "plain answer");
}

TEST(MCPClientTest, RepliesThatFailBecomeTheirErrors) {
    struct Case {
        std::string name;
        Json reply;
        LocalAgentError expected;
    };
    const std::string prompt = "my secret prompt";
    const std::vector<Case> cases = {
        {"error message without the prompt",
         {{"jsonrpc", "2.0"}, {"id", 2}, {"error", {{"code", -32000}, {"message", "bad request: my secret prompt!"}}}},
         LocalAgentError::invalidMCPResponse("bad request: !")},
        {"error without a text message",
         {{"jsonrpc", "2.0"}, {"id", 2}, {"error", {{"code", 7}}}},
         LocalAgentError::invalidMCPResponse(R"({"code":7})")},
        {"no result object", {{"jsonrpc", "2.0"}, {"id", 2}, {"result", "done"}},
         LocalAgentError::invalidMCPResponse("Missing result for tools/call.")},
        {"tool error with text",
         toolReply({{"isError", true}, {"content", Json::array({{{"type", "text"}, {"text", "denied my secret prompt"}}})}}),
         LocalAgentError::processFailed(1, "denied ")},
        {"tool error without text", toolReply({{"isError", true}, {"content", Json::array()}}),
         LocalAgentError::processFailed(1, "Ostra command failed.")},
        {"empty content", toolReply({{"content", Json::array()}}), LocalAgentError::emptyResponse()},
        {"blank unwrapped answer", toolReply(textContent(R"({"data":{"answer":"   "}})")),
         LocalAgentError::emptyResponse()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Server server("reply", c.reply);
        EXPECT_EQ(localAgentError([&] { call(prompt); }), c.expected);
    }
}

// A tool text nested too deep to copy or write is malformed: the answer as it
// stands, like any text that is not JSON.
TEST(MCPClientTest, AToolTextNestedTooDeepIsTheAnswerAsItStands) {
    const std::string deep = quenby::testing::nestedArrays();
    Server server("reply");
    const std::filesystem::path line = server.dir / "reply.jsonl";
    writeFileAtomically(line, toolReply(textContent(deep)).dump() + "\n");
    ScopedEnv replyFile("QUENBY_MCP_REPLY_FILE", line.string());
    EXPECT_TRUE(call().text == deep);
}

// The reply to the call that cannot be read ends the call at once, long before
// its time-out, while the server's lines before it that do not parse either
// (cut notifications, log lines, replies to other ids) are passed over.
TEST(MCPClientTest, AnUnreadableReplyEndsTheCallAtOnce) {
    const std::string deep = quenby::testing::nestedArrays();
    const std::string unreadable[] = {
        R"({"jsonrpc":"2.0","id":2,"error":{"code":7,"data":)" + deep + "}}",
        R"({"jsonrpc":"2.0","id":2,"result":{"content":[{"type":"text","text":"x"}],"meta":)" + deep + "}}",
        R"({"jsonrpc":"2.0","id":2,"result":{"content":[{"type":"text","text":"cut sh)",
        R"( { "result" : {"content":[], "id":3}, "note":"{\"id\":1}", "id" : 2.0 , })",
        R"({"jsonrpc":"2.0","id":2,"result":{"content":[{"type":"text","text":")" "\xff" R"("}]}})",
    };
    for (const auto& reply : unreadable) {
        SCOPED_TRACE(reply.substr(0, 60));
        Server server("noisy");
        const std::filesystem::path line = server.dir / "reply.jsonl";
        writeFileAtomically(line, reply + "\n");
        ScopedEnv replyFile("QUENBY_MCP_REPLY_FILE", line.string());
        EXPECT_EQ(localAgentError([&] { call("hello", 30); }),
                  LocalAgentError::invalidMCPResponse("The reply to tools/call could not be read."));
    }
    Server server("noisy", toolReply(textContent("after the noise")));
    EXPECT_EQ(call().text, "after the noise");
}

TEST(MCPClientTest, AnExitBeforeTheReplyFailsWithItsStatusAndDiagnosis) {
    for (int status : {3, 0}) {
        Server server("exit");
        ScopedEnv exit("QUENBY_FAKE_EXIT", std::to_string(status));
        EXPECT_EQ(localAgentError([&] { call(); }),
                  LocalAgentError::processFailed(status, "error: the Ostra session expired"));
    }
}

TEST(MCPClientTest, ATimeOutEndsAServerThatIgnoresTerminateBeforeReturning) {
    Server server("stubborn");
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(localAgentError([&] { call("hello", 0.3); }), LocalAgentError::timedOut(0.3));
    // SIGTERM was ignored: the kill came a second later, and the server is gone (reaped) on return.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1300));
    EXPECT_EQ(::kill(server.pid(), 0), -1);
    EXPECT_EQ(errno, ESRCH);
}

TEST(MCPClientTest, TheServerIsEndedOnceTheReplyArrived) {
    Server server("reply", toolReply(textContent("done")));
    EXPECT_EQ(call().text, "done");
    EXPECT_TRUE(exitsWithin(server.pid(), 5000));
}

TEST(MCPClientTest, ALaunchFailureIsRaisedUnchanged) {
    EXPECT_THROW(MCPStandardIOClient::callCorvcliOstra("/no/such/corvcli", "p", 1, "id", std::nullopt),
                 std::system_error);
}

TEST(MCPClientTest, ContentTextJoinsTextItemsOnly) {
    Json result = {{"content", Json::array({{{"type", "text"}, {"text", " one"}},
                                            {{"type", "image"}, {"data", "..."}},
                                            {{"type", "text"}, {"text", "two "}}})}};
    EXPECT_EQ(MCPStandardIOClient::contentText(result), "one\ntwo");
    EXPECT_EQ(MCPStandardIOClient::contentText(Json{{"content", "text"}}), std::nullopt);
    EXPECT_EQ(MCPStandardIOClient::contentText(Json{{"content", Json::array({1})}}), std::nullopt);
}

TEST(MCPClientTest, UnwrappingFindsThePreferredNestedText) {
    struct Case {
        std::string input, expected;
    };
    for (const auto& c : std::vector<Case>{
             {"  not json  ", "not json"},
             {R"({"data":{"answer":" a "}})", "a"},
             {R"({"message":"m","answer":""})", "m"},
             {R"({"meta":{"x":1},"result":{"output":"from result"}})", "from result"},
             {R"({"session":{"id":"s"},"data":{"text":"data first"}})", "data first"},
             {R"([{"x":1},{"zeta":{"response":"deep"}}])", "deep"},
             {R"({"count":3})", R"({"count":3})"},
             {"42", "42"},
             {R"({"alpha":{"text":"alpha"},"session":{"text":"session"}})", "session"},
         }) {
        EXPECT_EQ(MCPStandardIOClient::unwrapCorvcliResponse(c.input), c.expected) << c.input;
    }
}

// Shapes where looking inside a preferred member twice (by its name, then
// again with the other members) doubles the work at every level: a hang of
// hours, where each value looked at once answers at once.
TEST(MCPClientTest, UnwrappingLooksAtEachValueOnce) {
    using quenby::testing::nestedObjects;
    // As deep as the parse allows, through every preferred member in turn.
    std::string deepest = "{}";
    const char* preferred[] = {"data", "result", "assistant", "session"};
    for (size_t level = 1; level < kMaxJSONDepth; ++level)
        deepest = std::string("{\"") + preferred[level % 4] + "\":" + deepest + "}";
    // As wide as the nesting allows: every level holds all four, one going on.
    auto widestAround = [](const std::string& innermost) {
        std::string text = innermost;
        for (size_t level = 1; level < kMaxJSONDepth; ++level)
            text = R"({"data":{},"result":[],"assistant":{"n":0},"session":)" + text + R"(,"n":1})";
        return text;
    };
    const std::string widest = widestAround("{}");
    struct Case {
        std::string name, input, expected;
    };
    const std::string chain = nestedObjects(40, "data", "{}");
    for (const auto& c : std::vector<Case>{
             {"a chain 40 deep without an answer", chain, chain},
             {"the answer after such a chain", R"({"data":)" + chain + R"(,"zeta":{"answer":"last"}})", "last"},
             {"the deepest chain", deepest, deepest},
             {"the widest levels", widest, widest},
             {"the answer at the bottom of the widest", widestAround(R"({"text":"bottom"})"), "bottom"},
         }) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(parseJSONIfWellFormed(c.input));
        EXPECT_EQ(MCPStandardIOClient::unwrapCorvcliResponse(c.input), c.expected);
    }
}

TEST(MCPClientTest, TheCommandQuotingReadsBackUnchangedInAShell) {
    const std::string prompt = "it's \"quoted\" $HOME `id` \\n\n'; rm -rf / #";
    const std::string model = " o'3 ";
    std::string command = MCPStandardIOClient::ostraCommand(prompt, model);
    EXPECT_EQ(MCPStandardIOClient::ostraCommand("p", "  \n"),
              "ostra chat --auto-session --no-stream --execution-mode fast --message 'p'");
    ProcessResult words = ProcessRunner::run(
        "/bin/sh", {"-c", "set -- " + command + "; for a in \"$@\"; do printf '[%s]' \"$a\"; done"}, std::nullopt,
        std::nullopt, std::nullopt, 5);
    EXPECT_EQ(words.standardOutput, "[ostra][chat][--auto-session][--no-stream][--execution-mode][fast][--model][o'3]"
                                    "[--message][" + prompt + "]");
}

// The Ostra provider over the same fake server.
struct OstraSetup {
    TempDir root;
    ManualClock clock;
    int sleeps = 0;
    std::function<void()> onSleep;
    AgentSearchLocations locations{root / "home", root / "data", root / "sys"};

    OstraCorvcliProvider provider(const std::string& executablePath) {
        LocalAgentConfiguration c;
        c.id = "ostra-mcp";
        c.kind = LocalAgentKind::ostraMCP;
        c.displayName = "Ostra via corvcli MCP";
        c.executablePath = executablePath;
        c.transport = LocalAgentTransport::mcpStandardIO;
        c.timeoutSeconds = 120;
        OstraExecutableWaiting waiting;
        waiting.clock = &clock;
        waiting.environment = ProcessEnvironment{{"PATH", ""}};
        waiting.sleep = [this](double seconds, std::stop_token) {
            ++sleeps;
            clock.advance(seconds);
            if (onSleep) onSleep();
        };
        return OstraCorvcliProvider(c, locations, waiting);
    }
    void installManagedCopy() {
        auto path = locations.managedCorvcliPath();
        std::filesystem::create_directories(path.parent_path());
        std::filesystem::copy_file(kCorvcli, path);
    }
};

TEST(OstraCorvcliProviderTest, AnswersThroughTheServerAtTheConfiguredPath) {
    OstraSetup setup;
    Server server("reply", toolReply(textContent("hi there")));
    auto provider = setup.provider(kCorvcli.string());
    EXPECT_EQ(provider.complete("hello").text, "hi there");
    EXPECT_EQ(setup.sleeps, 0);
}

TEST(OstraCorvcliProviderTest, WaitsForAnExecutableThatAppearsDuringAnUpdate) {
    OstraSetup setup;
    Server server("reply", toolReply(textContent("after update")));
    setup.onSleep = [&] {
        if (setup.sleeps == 3) setup.installManagedCopy();
    };
    auto provider = setup.provider((setup.root / "gone/corvcli").string());
    EXPECT_EQ(provider.complete("hello").text, "after update");
    EXPECT_EQ(setup.sleeps, 3);
}

TEST(OstraCorvcliProviderTest, AnExecutableMissingForTwoWaitsIsTemporarilyUnavailable) {
    OstraSetup setup;
    auto provider = setup.provider((setup.root / "gone/corvcli").string());
    EXPECT_EQ(localAgentError([&] { provider.complete("hello"); }),
              LocalAgentError::unavailable("corvcli is temporarily unavailable, possibly during a local CLI update."));
    EXPECT_EQ(setup.sleeps, 2 * 25);  // 5 s in 0.2 s steps, twice
}

TEST(OstraCorvcliProviderTest, AMissingFileFailureIsRetriedOnce) {
    OstraSetup setup;
    auto provider = setup.provider(kCorvcli.string());
    struct Case {
        std::string standardError;
        size_t runs;
    };
    for (const auto& c : std::vector<Case>{{"error: exec corvcli-bin: No such file or directory", 2},
                                           {"error: quota exceeded", 1}}) {
        Server server("exit");
        ScopedEnv err("QUENBY_FAKE_STDERR", c.standardError);
        ScopedEnv exit("QUENBY_FAKE_EXIT", "127");
        EXPECT_EQ(localAgentError([&] { provider.complete("hello"); }),
                  LocalAgentError::processFailed(127, c.standardError));
        EXPECT_EQ(readLines(server.record.string() + ".runs").size(), c.runs);
    }
}

TEST(OstraCorvcliProviderTest, ProbeReadsTheChatHelp) {
    OstraSetup setup;
    auto provider = setup.provider(kCorvcli.string());
    {
        FakeAgentRun run;
        ScopedEnv out("QUENBY_FAKE_STDOUT", "Usage: corvcli ostra chat --message <text>\n");
        ScopedEnv err("QUENBY_FAKE_STDERR", "");
        ScopedEnv exit("QUENBY_FAKE_EXIT", "0");
        EXPECT_EQ(provider.probe(), (LocalAgentProbeResult{true, "corvcli Ostra chat is available. A real request "
                                                                 "still requires valid Corvana SSO and Ostra access."}));
        EXPECT_THAT(run.argv(), ::testing::ElementsAre("--json", "ostra", "chat", "--help"));
    }
    {
        FakeAgentRun run;
        ScopedEnv out("QUENBY_FAKE_STDOUT", "some output");
        ScopedEnv err("QUENBY_FAKE_STDERR", " unknown command \n");
        ScopedEnv exit("QUENBY_FAKE_EXIT", "2");
        EXPECT_EQ(provider.probe(), (LocalAgentProbeResult{false, "unknown command"}));
    }
    auto missing = setup.provider((setup.root / "gone/corvcli").string());
    EXPECT_EQ(missing.probe(),
              (LocalAgentProbeResult{false, "corvcli was not found at " + (setup.root / "gone/corvcli").string() + "."}));
}

}  // namespace
}  // namespace quenby
