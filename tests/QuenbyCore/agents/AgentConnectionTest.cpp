#include "QuenbyCore/agents/LocalAgentAuthentication.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "FakeAgentFixture.h"
#include "RecordingOpener.h"
#include "QuenbyCore/agents/AgentAutomaticRecoveryPolicy.h"
#include "QuenbyCore/agents/LocalAgentError.h"
#include "QuenbyCore/foundation/Clock.h"
#include "QuenbyCore/foundation/UnicodeText.h"
#include "support/DeepJSON.h"

namespace quenby {
namespace {

using quenby::testing::agentFixture;
using quenby::testing::FakeAgentRun;
using quenby::testing::readText;
using quenby::testing::RecordingOpener;
using quenby::testing::ScopedEnv;
using quenby::testing::TempDir;
using State = AgentConnectionState;
using Auth = LocalAgentAuthentication;

const Timestamp kNow = Timestamp::fromWholeUnixSeconds(1'741'080'000);

const std::string kExpired =
    "The provider rejected the current credential as expired or unauthorized. Sign in again, then Verify.";
const std::string kPermission =
    "The account is signed in but lacks access to this provider. Request access or choose another provider.";
const std::string kSignedOut = "The CLI is installed but no login is active. Sign in, then Verify.";
const std::string kUnreachable = "The provider could not be reached. Check the network, then retry.";

LocalAgentConfiguration configuration(LocalAgentKind kind, std::string path = agentFixture("fake-agent.sh")) {
    LocalAgentConfiguration c;
    c.id = "codex-cli";
    c.kind = kind;
    c.displayName = "Codex CLI";
    c.executablePath = std::move(path);
    return c;
}

AgentConnectionStatus status(State state, std::string detail) { return {state, std::move(detail), kNow, {}, {}}; }

TEST(AgentConnectionTest, FailureClassification) {
    struct Case {
        std::string message;
        State state;
        std::string detail;
    };
    const std::vector<Case> cases = {
        {"request failed: HTTP 401", State::expired, kExpired},
        {"Error: Token has expired", State::expired, kExpired},
        {"invalid_grant", State::expired, kExpired},
        {"server said http/1.1 status code 401.", State::failed, "server said http/1.1 status code 401."},
        {"{\"status_code\": 401}", State::expired, kExpired},
        {"status code: 403", State::permissionRequired, kPermission},
        {"HTTP error 403", State::permissionRequired, kPermission},
        {"Forbidden for this workspace", State::permissionRequired, kPermission},
        {"error 4010 happened", State::failed, "error 4010 happened"},
        {"http 4030", State::failed, "http 4030"},
        {"HTTP 403x", State::failed, "HTTP 403x"},
        {"Not Logged In", State::signedOut, kSignedOut},
        {"{\"authenticated\":false}", State::signedOut, kSignedOut},
        {"{\"code\": \"auth_missing\"}", State::signedOut, kSignedOut},
        {"getaddrinfo: DNS lookup failed", State::unreachable, kUnreachable},
        {"Agent did not respond within 10 seconds.", State::failed, "Agent did not respond within 10 seconds."},
        {"connect: Connection refused", State::unreachable, kUnreachable},
        {"request timed out", State::unreachable, kUnreachable},
        {"\n\n  first line  \nsecond", State::failed, "first line"},
        {"   ", State::failed, "The connection check failed."},
        {"unauthorized and forbidden", State::expired, kExpired},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Auth::classifyFailure(c.message, kNow), status(c.state, c.detail)) << c.message;
    }
}

TEST(AgentConnectionTest, HTTPStatusNeedsItsKeywordAndAWholeNumber) {
    for (const char* yes : {"http 401", "http/2 401", "http/1.1 401", "http response code: 401", "status=401",
                            "status code 401", "status_code': 401", "http status 401 unauthorized"})
        EXPECT_TRUE(Auth::containsHTTPStatus(401, yes)) << yes;
    for (const char* no : {"401", "http 4010", "http 401.5", "http 401-x", "http 401_a", "error 401", "xhttp 401",
                           "http:401x"})
        EXPECT_FALSE(Auth::containsHTTPStatus(401, no)) << no;
}

TEST(AgentConnectionTest, SingleLineCutsLongLines) {
    std::string longLine(500, 'a');
    std::string detail = Auth::singleLine("\r\n" + longLine + "\nnext");
    EXPECT_EQ(text::characterCount(detail), 318u);
    EXPECT_EQ(detail, std::string(317, 'a') + "…");
    EXPECT_EQ(Auth::singleLine("\u2028 \u2029  x  \u0085y"), "x");
}

TEST(AgentConnectionTest, StatusInterpretation) {
    struct Case {
        std::string name;
        LocalAgentKind kind;
        ProcessResult result;
        AgentConnectionStatus expected;
    };
    const std::vector<Case> cases = {
        {"claude login line", LocalAgentKind::claudeCode, {"Logged in as me@example.com\nPlan: pro\n", "", ChildExit::exitStatus(0), 0},
         status(State::needsVerification,
                "Logged in as me@example.com Run Verify to confirm token freshness and model access.")},
        {"codex not logged in on stderr", LocalAgentKind::codexCLI, {"", "You are NOT LOGGED IN\n", ChildExit::exitStatus(0), 0},
         status(State::signedOut, "The CLI is installed but no login is active.")},
        {"codex not logged in, exit 1", LocalAgentKind::codexCLI, {"", "You are NOT LOGGED IN\n", ChildExit::exitStatus(1), 0},
         status(State::signedOut, kSignedOut)},
        {"stderr wins over stdout", LocalAgentKind::pellenCLI, {"Logged out", "Using account x", ChildExit::exitStatus(0), 0},
         status(State::needsVerification, "Using account x Run Verify to confirm token freshness and model access.")},
        {"silent success", LocalAgentKind::pellenCLI, {" ", "", ChildExit::exitStatus(0), 0},
         status(State::needsVerification,
                "A local login is present. Run Verify to confirm token freshness and model access.")},
        {"custom", LocalAgentKind::customCLI, {"v1", "", ChildExit::exitStatus(0), 0},
         status(State::needsVerification,
                "The executable is available. Run Verify to confirm its stdin response contract.")},
        {"corvcli failure", LocalAgentKind::ostraMCP, {"", "HTTP 401", ChildExit::exitStatus(2), 0}, status(State::expired, kExpired)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Auth::interpretStatus(c.kind, c.result, kNow), c.expected) << c.name;
    }
}

TEST(AgentConnectionTest, CorvcliStatusReading) {
    const std::string undecodable =
        "corvcli responded, but its authentication details could not be decoded. Run Verify to confirm Ostra access.";
    const std::string ready = "Corvcloud Auth is ready. Run Verify to confirm this account can access Ostra.";
    auto past = formatISO8601(kNow.addingSeconds(-60));
    auto expiredStatus = status(State::expired, "The current Corvcloud Auth token has expired. Sign in again.");
    expiredStatus.expiresAt = kNow.addingSeconds(-60);
    auto readyStatus = status(State::needsVerification, ready);
    readyStatus.expiresAt = Timestamp::fromMicroseconds(kNow.addingSeconds(3600).microseconds() + 250000);
    readyStatus.accountLabel = "dev@corvana";
    auto readyNoExpiry = status(State::needsVerification, ready);

    struct Case {
        std::string output;
        AgentConnectionStatus expected;
    };
    const std::vector<Case> cases = {
        {"plain text", status(State::needsVerification, undecodable)},
        {"[1]", status(State::needsVerification, undecodable)},
        {R"({"data":"x"})", status(State::needsVerification, undecodable)},
        {R"({"data":{"authenticated":true,"detail":)" + quenby::testing::nestedArrays() + "}}",
         status(State::needsVerification, undecodable)},
        {R"({"data":{}})", status(State::signedOut, "Corvcloud Auth is not signed in.")},
        {R"({"data":{"authenticated":"true"}})", status(State::signedOut, "Corvcloud Auth is not signed in.")},
        {R"({"data":{"authenticated":false}})", status(State::signedOut, "Corvcloud Auth is not signed in.")},
        {R"({"data":{"authenticated":true,"token_expires_at":")" + past + R"("}})", expiredStatus},
        {R"({"data":{"authenticated":true,"token_expires_at":")" + formatISO8601(kNow.addingSeconds(3600)).substr(0, 19) +
             R"(.25Z","corvcloud_auth":{"identity":{"username":"dev@corvana"}}}})",
         readyStatus},
        {R"({"data":{"authenticated":true,"token_expires_at":"soon","corvcloud_auth":{"identity":{"username":5}}}})",
         readyNoExpiry},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Auth::interpretStatus(LocalAgentKind::ostraMCP, {c.output, "", ChildExit::exitStatus(0), 0}, kNow), c.expected) << c.output;
    }
}

TEST(AgentConnectionTest, InspectRunsTheStatusCommand) {
    auto empty = configuration(LocalAgentKind::codexCLI, "");
    EXPECT_EQ(Auth::inspect(empty, kNow),
              status(State::notInstalled, "Executable was not found at the discovered locations."));
    EXPECT_EQ(Auth::inspect(configuration(LocalAgentKind::codexCLI, "/no/codex"), kNow),
              status(State::notInstalled, "Executable was not found at /no/codex."));

    struct Case {
        LocalAgentKind kind;
        std::vector<std::string> args;
    };
    for (const auto& c : std::vector<Case>{{LocalAgentKind::codexCLI, {"login", "status"}},
                                           {LocalAgentKind::claudeCode, {"auth", "status", "--text"}},
                                           {LocalAgentKind::ostraMCP, {"--json", "auth", "status"}},
                                           {LocalAgentKind::customCLI, {"--version"}}}) {
        FakeAgentRun run;
        ScopedEnv out("QUENBY_FAKE_STDOUT", "");
        ScopedEnv err("QUENBY_FAKE_STDERR", "Not logged in");
        ScopedEnv exit("QUENBY_FAKE_EXIT", "1");
        EXPECT_EQ(Auth::inspect(configuration(c.kind), kNow), status(State::signedOut, kSignedOut));
        EXPECT_EQ(run.argv(), c.args);
    }
    FakeAgentRun run;
    ScopedEnv hang("QUENBY_FAKE_HANG", "1");
    auto slow = configuration(LocalAgentKind::codexCLI);
    slow.timeoutSeconds = 0.2;
    // The time-out text is classified like any other failure.
    EXPECT_EQ(Auth::inspect(slow, kNow).state, State::failed);
}

TEST(AgentConnectionTest, LiveTestVerdictAndReconciliation) {
    auto pass = Auth::verified({"\n\n  " + std::string(Auth::syntheticMarker) + " \n", 2.345, "a", std::nullopt}, kNow);
    EXPECT_EQ(pass.state, State::ready);
    EXPECT_THAT(pass.detail, ::testing::StartsWith("Verified with a synthetic prompt containing no observed activity ("));
    EXPECT_THAT(pass.detail, ::testing::EndsWith("s)."));
    EXPECT_THAT(pass.detail, ::testing::HasSubstr("2"));
    EXPECT_THAT(pass.detail, ::testing::Not(::testing::HasSubstr("2.34")));
    EXPECT_EQ(Auth::verified({"Sure: " + std::string(Auth::syntheticMarker), 1, "a", std::nullopt}, kNow),
              status(State::failed, "The model responded, but did not return the exact synthetic verification marker."));

    auto config = configuration(LocalAgentKind::claudeCode);
    auto inspected = status(State::needsVerification, "x");
    inspected.accountLabel = "me";
    EXPECT_EQ(Auth::reconcileInspection(inspected, config), inspected);
    config.lastVerifiedAt = kNow.addingSeconds(-3600);
    auto reconciled = Auth::reconcileInspection(inspected, config);
    EXPECT_EQ(reconciled.state, State::ready);
    EXPECT_THAT(reconciled.detail,
                ::testing::StartsWith("The login is active and this Agent previously passed the live connection test at "));
    EXPECT_EQ(reconciled.checkedAt, kNow);
    EXPECT_EQ(reconciled.accountLabel, "me");
    auto signedOut = status(State::signedOut, "y");
    EXPECT_EQ(Auth::reconcileInspection(signedOut, config), signedOut);

    for (auto [state, invalidates] : std::vector<std::pair<State, bool>>{
             {State::signedOut, true}, {State::expired, true}, {State::permissionRequired, true},
             {State::ready, false}, {State::failed, false}, {State::unreachable, false}, {State::notInstalled, false}})
        EXPECT_EQ(Auth::invalidatesPersistedVerification(state), invalidates) << rawValue(state);
}

TEST(AgentConnectionTest, LoginScriptRunsTheExactCommandAndReportsItsStatus) {
    TempDir dir;
    // An executable whose path and name carry single quotes.
    auto agentPath = dir / "it's an 'agent'.sh";
    std::filesystem::copy_file(agentFixture("fake-agent.sh"), agentPath);
    auto config = configuration(LocalAgentKind::pellenCLI, agentPath.string());
    config.id = "my agent/2";
    config.displayName = "Bob's 100% agent";

    auto script = Auth::writeLoginScript(config, "corvana-device-code", dir / "flows");
    EXPECT_EQ(script, dir / "flows" / "login-my-agent-2.sh");
    struct stat info{};
    ASSERT_EQ(::stat(script.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    std::string text = readText(script);
    EXPECT_THAT(text, ::testing::StartsWith("#!/bin/sh\nclear\nprintf '\\nAmbrel · Bob’s 100%% agent\\n'\n"));
    EXPECT_THAT(text, ::testing::HasSubstr("one-time code"));
    EXPECT_THAT(text, ::testing::EndsWith("exit \"$quenby_login_status\""));

    FakeAgentRun run;
    ScopedEnv exit("QUENBY_FAKE_EXIT", "4");
    ScopedEnv term("TERM", "dumb");
    ProcessResult result = ProcessRunner::run("/bin/sh", {script.string()}, "\n", std::nullopt, std::nullopt, 10);
    EXPECT_EQ(run.argv(), (std::vector<std::string>{"login", "--sso-device"}));
    EXPECT_EQ(result.exitCode(), 4);
    EXPECT_THAT(result.standardOutput, ::testing::HasSubstr("Ambrel · Bob’s 100% agent\n"));
    EXPECT_THAT(result.standardOutput, ::testing::HasSubstr("Login exited with status 4."));
}

TEST(AgentConnectionTest, LoginScriptRefusalsAndTheTerminal) {
    TempDir dir;
    auto codex = configuration(LocalAgentKind::codexCLI);
    EXPECT_EQ(Auth::makeLoginScript(codex, {"chatgpt", "t", {"login"}}).find('\n', 0) != std::string::npos, true);
    EXPECT_THROW(Auth::makeLoginScript(codex, {"chatgpt", "t", {"login\n--x"}}), LocalAgentError);
    auto custom = configuration(LocalAgentKind::customCLI);
    custom.displayName = "Mine";
    try {
        Auth::writeLoginScript(custom, "chatgpt", dir / "flows");
        ADD_FAILURE();
    } catch (const LocalAgentError& e) {
        EXPECT_EQ(e, LocalAgentError::unsupportedConfiguration("This login method is not available for Mine."));
    }
    EXPECT_FALSE(std::filesystem::exists(dir / "flows"));

    RecordingOpener opener;
    auto script = Auth::openLoginScript(codex, "chatgpt", opener, dir / "flows");
    EXPECT_EQ(script, dir / "flows" / "login-codex-cli.sh");
    EXPECT_EQ(opener.scripts, std::vector<std::filesystem::path>{script});
    opener.terminalWorks = false;
    try {
        Auth::openLoginScript(codex, "device-code", opener, dir / "flows");
        ADD_FAILURE();
    } catch (const LocalAgentError& e) {
        // The program's own words on this desktop, shown as they are.
        EXPECT_EQ(e, LocalAgentError::unavailable("没有找到可用的终端程序，无法打开登录流程。"));
    }
}

TEST(AgentConnectionTest, Logout) {
    EXPECT_EQ(Auth::logout(configuration(LocalAgentKind::codexCLI, "/no/codex"), kNow),
              status(State::notInstalled, "The executable is no longer available."));
    EXPECT_EQ(Auth::logout(configuration(LocalAgentKind::customCLI), kNow),
              status(State::failed, "This provider does not expose a managed sign-out command."));
    struct Case {
        LocalAgentKind kind;
        int exit;
        std::vector<std::string> args;
        AgentConnectionStatus expected;
    };
    for (const auto& c : std::vector<Case>{
             {LocalAgentKind::ostraMCP, 0, {"--json", "auth", "logout"},
              status(State::signedOut, "Signed out using the provider's official CLI command.")},
             {LocalAgentKind::claudeCode, 1, {"auth", "logout"}, status(State::expired, kExpired)}}) {
        FakeAgentRun run;
        ScopedEnv out("QUENBY_FAKE_STDOUT", "");
        ScopedEnv err("QUENBY_FAKE_STDERR", "HTTP 401");
        ScopedEnv exit("QUENBY_FAKE_EXIT", std::to_string(c.exit));
        EXPECT_EQ(Auth::logout(configuration(c.kind), kNow), c.expected);
        EXPECT_EQ(run.argv(), c.args);
    }
}

TEST(AgentConnectionTest, ContractsPerKind) {
    auto ostra = Auth::contract(LocalAgentKind::ostraMCP);
    EXPECT_TRUE(ostra.logoutWarning.has_value());
    EXPECT_EQ(Auth::contract(LocalAgentKind::pellenCLI).loginOptions.size(), 3u);
    EXPECT_EQ(Auth::contract(LocalAgentKind::codexCLI).loginOptions[1],
              (AgentLoginOption{"device-code", "设备码登录（在网页输入）", {"login", "--device-auth"}}));
    EXPECT_FALSE(Auth::contract(LocalAgentKind::customCLI).logoutArguments);
    EXPECT_EQ(AgentConnectionStatus::checking(kNow).detail, "Checking installation and authentication…");
}

TEST(AgentRecoveryPolicyTest, RetriesOnlyVerifiedAgentsThatLookRecoverableOncePerInterval) {
    ManualClock clock(kNow);
    AgentBindingSettings settings;
    settings.allowObservedContent = true;
    settings.automaticSummariesEnabled = true;
    settings.selectedAgentID = "codex-cli";
    auto agent = configuration(LocalAgentKind::codexCLI);
    agent.isAvailable = true;
    agent.lastVerifiedAt = kNow.addingSeconds(-86400);
    settings.agents = {agent};
    auto unverified = status(State::needsVerification, "");

    const Timestamp lastAttempt = clock.now();
    auto ask = [&](const AgentConnectionStatus& s, std::optional<Timestamp> last, bool force = false,
                   std::optional<bool> automatic = std::nullopt, const AgentBindingSettings* custom = nullptr) {
        return AgentAutomaticRecoveryPolicy::shouldAttempt(custom ? *custom : settings, s, clock.now(), last, force,
                                                          automatic);
    };
    EXPECT_TRUE(ask(unverified, std::nullopt));
    clock.advance(299);
    EXPECT_FALSE(ask(unverified, lastAttempt));
    EXPECT_TRUE(ask(unverified, lastAttempt, /*force=*/true));
    clock.advance(1);
    EXPECT_TRUE(ask(unverified, lastAttempt));
    EXPECT_TRUE(ask(status(State::unreachable, ""), lastAttempt));
    EXPECT_TRUE(ask(status(State::failed, ""), lastAttempt));
    for (State s : {State::ready, State::signedOut, State::expired, State::checking, State::notInstalled,
                    State::permissionRequired})
        EXPECT_FALSE(ask(status(s, ""), std::nullopt, /*force=*/true)) << rawValue(s);

    EXPECT_FALSE(ask(unverified, std::nullopt, true, /*automatic=*/false));
    auto off = settings;
    off.automaticSummariesEnabled = false;
    EXPECT_FALSE(ask(unverified, std::nullopt, true, std::nullopt, &off));
    EXPECT_TRUE(ask(unverified, std::nullopt, true, /*automatic=*/true, &off));
    auto variants = std::vector<AgentBindingSettings>(4, settings);
    variants[0].allowObservedContent = false;
    variants[1].selectedAgentID = "other";
    variants[2].agents[0].lastVerifiedAt.reset();
    variants[3].agents[0].isAvailable = false;
    for (const auto& v : variants) EXPECT_FALSE(ask(unverified, std::nullopt, true, std::nullopt, &v));
}

}  // namespace
}  // namespace quenby
