#include "QuenbyCore/agents/AgentBindingSettingsStore.h"

#include <sys/stat.h>

#include <set>
#include <thread>

#include <gtest/gtest.h>

#include "QuenbyCore/agents/LocalAgentError.h"
#include "support/DeepJSON.h"
#include "support/TempDir.h"
#include "tests/QuenbyCore/agents/AgentTestSupport.h"

namespace quenby {
namespace {

namespace agentfiles = testing::agentfiles;

using testing::TempDir;

Json agentJSON(const std::string& id, const std::string& kind, double timeout = 360) {
    return Json{{"id", id},
                {"kind", kind},
                {"displayName", id},
                {"executablePath", "/usr/bin/" + id},
                {"transport", "stdin"},
                {"additionalArguments", Json::array()},
                {"timeoutSeconds", timeout},
                {"isAvailable", true}};
}

Json settingsJSON(Json agents, std::optional<std::string> selected = std::nullopt) {
    Json j{{"agents", std::move(agents)}, {"allowObservedContent", true}, {"automaticSummariesEnabled", false}};
    if (selected) j["selectedAgentID"] = *selected;
    return j;
}

LocalAgentConfiguration agent(const std::string& id, LocalAgentKind kind = LocalAgentKind::customCLI) {
    LocalAgentConfiguration c;
    c.id = id;
    c.kind = kind;
    c.displayName = id;
    c.executablePath = "/usr/bin/" + id;
    return c;
}

TEST(AgentBindingSettingsStoreTest, MissingFileGivesInitialSettingsAndWritesNothing) {
    TempDir dir;
    AgentBindingSettingsStore store(dir.path() / "data");
    EXPECT_EQ(store.fileURL(), dir.path() / "data" / "agent-bindings.json");
    AgentBindingSettings s = store.load();
    EXPECT_EQ(s, AgentBindingSettings{});
    EXPECT_FALSE(s.selectedAgentID);
    EXPECT_TRUE(s.agents.empty());
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "data"));
}

TEST(AgentBindingSettingsStoreTest, UnknownKindsAreDroppedAndASelectionNamingThemCleared) {
    Json unknownKind = agentJSON("future", "future_cli");
    Json noKind = agentJSON("kindless", "claude_code");
    noKind.erase("kind");
    Json numericKind = agentJSON("numeric", "claude_code");
    numericKind["kind"] = 7;
    struct Case {
        const char* name;
        Json file;
        std::optional<std::string> selection;
        std::vector<std::string> ids;
    };
    const Case cases[] = {
        {"selection names the dropped agent",
         settingsJSON({agentJSON("claude", "claude_code"), unknownKind}, "future"), std::nullopt, {"claude"}},
        {"selection names a kept agent", settingsJSON({agentJSON("claude", "claude_code"), unknownKind}, "claude"),
         "claude", {"claude"}},
        {"missing and non-text kinds", settingsJSON({noKind, agentJSON("codex", "codex_cli"), numericKind}, "codex"),
         "codex", {"codex"}},
        {"nothing dropped: a dangling selection stays",
         settingsJSON({agentJSON("claude", "claude_code")}, "elsewhere"), "elsewhere", {"claude"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        AgentBindingSettingsStore store(dir.path());
        std::string bytes = c.file.dump(2);
        agentfiles::writeFile(store.fileURL(), bytes, std::filesystem::perms(0600));
        AgentBindingSettings s = store.load();
        EXPECT_EQ(s.selectedAgentID, c.selection);
        std::vector<std::string> ids;
        for (const auto& a : s.agents) ids.push_back(a.id);
        EXPECT_EQ(ids, c.ids);
        EXPECT_TRUE(s.allowObservedContent);
        EXPECT_EQ(agentfiles::readText(store.fileURL()), bytes);  // loading never rewrites the file
    }
}

TEST(AgentBindingSettingsStoreTest, OldTimeOutsOfNamedKindsAreUpgraded) {
    struct Case {
        std::string kind;
        double saved, loaded;
    };
    const Case cases[] = {{"claude_code", 120, 360}, {"codex_cli", 90, 360}, {"ostra_mcp", 120, 360},
                          {"claude_code", 91, 91},   {"pellen_cli", 600, 600}, {"custom_cli", 120, 120},
                          {"custom_cli", 90, 90}};
    Json agents = Json::array();
    for (size_t i = 0; i < std::size(cases); ++i)
        agents.push_back(agentJSON("a" + std::to_string(i), cases[i].kind, cases[i].saved));
    TempDir dir;
    AgentBindingSettingsStore store(dir.path());
    agentfiles::writeFile(store.fileURL(), settingsJSON(agents).dump(), std::filesystem::perms(0600));
    AgentBindingSettings s = store.load();
    ASSERT_EQ(s.agents.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].kind + " " + std::to_string(cases[i].saved));
        EXPECT_EQ(s.agents[i].timeoutSeconds, cases[i].loaded);
    }
}

TEST(AgentBindingSettingsStoreTest, UndecodableFilesRaiseAndStayInPlace) {
    Json missingKey = settingsJSON({agentJSON("claude", "claude_code")});
    missingKey["agents"][0].erase("additionalArguments");
    Json badTransport = settingsJSON({agentJSON("claude", "claude_code")});
    badTransport["agents"][0]["transport"] = "pigeon";
    Json fractionalDate = settingsJSON(Json::array());
    fractionalDate["lastAutomaticSummaryAt"] = "2025-03-01T09:30:00.5Z";
    // Nested too deep to copy: a supported agent's member, next to an agent
    // of an unknown kind (so the supported one is copied into what is kept).
    Json deepMember = settingsJSON({agentJSON("claude", "claude_code"), agentJSON("future", "future_cli")});
    deepMember["agents"][0]["detail"] = "deep";
    std::string deep = deepMember.dump();
    deep.replace(deep.find("\"deep\""), 6, testing::nestedArrays());
    const std::string cases[] = {"[]", "{\"agents\": [", missingKey.dump(), badTransport.dump(),
                                 fractionalDate.dump(), deep};
    for (const auto& bytes : cases) {
        SCOPED_TRACE(bytes.substr(0, 200));
        TempDir dir;
        AgentBindingSettingsStore store(dir.path());
        agentfiles::writeFile(store.fileURL(), bytes, std::filesystem::perms(0600));
        EXPECT_THROW(store.load(), DecodingError);
        EXPECT_THROW(store.update([](AgentBindingSettings&) {}), DecodingError);
        EXPECT_EQ(agentfiles::readText(store.fileURL()), bytes);
    }
}

TEST(AgentBindingSettingsStoreTest, SaveWritesPrivatePrettyJSONWithoutNullsAndRoundTrips) {
    TempDir dir;
    AgentBindingSettingsStore store(dir.path() / "root");
    AgentBindingSettings s;
    LocalAgentConfiguration claude = agent("claude-code", LocalAgentKind::claudeCode);
    claude.executablePath = "/home/u/.local/bin/claude";
    claude.lastVerifiedAt = Timestamp::fromWholeUnixSeconds(1'741'080'000);
    claude.additionalArguments = {"--verbose"};
    s.agents = {claude};
    s.automaticSummariesEnabled = true;
    s.lastCompletedSixHourWindowEnd = Timestamp::fromWholeUnixSeconds(1'741'000'000);
    store.save(s);

    std::string text = agentfiles::readText(store.fileURL());
    EXPECT_EQ(text.find("selectedAgentID"), std::string::npos);
    EXPECT_EQ(text.find("\"model\""), std::string::npos);
    EXPECT_EQ(text.find("null"), std::string::npos);
    EXPECT_NE(text.find("\"/home/u/.local/bin/claude\""), std::string::npos);  // slashes not escaped
    EXPECT_NE(text.find("\"2025-03-04T09:20:00Z\""), std::string::npos);
    EXPECT_NE(text.find('\n'), std::string::npos);
    EXPECT_EQ(std::filesystem::status(store.fileURL()).permissions() & std::filesystem::perms::all,
              std::filesystem::perms(0600));
    EXPECT_EQ(std::filesystem::status(dir.path() / "root").permissions() & std::filesystem::perms::all,
              std::filesystem::perms(0700));
    EXPECT_EQ(store.load(), s);
}

TEST(AgentBindingSettingsStoreTest, SavingOverADamagedFileKeepsItAside) {
    TempDir dir;
    AgentBindingSettingsStore store(dir.path());
    agentfiles::writeFile(store.fileURL(), "{ damaged", std::filesystem::perms(0600));
    store.save(AgentBindingSettings{});
    EXPECT_EQ(store.load(), AgentBindingSettings{});
    int asides = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
        if (entry.path().filename().string().rfind("agent-bindings.json.damaged-", 0) == 0) {
            ++asides;
            EXPECT_EQ(agentfiles::readText(entry.path()), "{ damaged");
        }
    }
    EXPECT_EQ(asides, 1);
}

TEST(AgentBindingSettingsStoreTest, TwoStoresUpdatingFromTwoThreadsLoseNothing) {
    TempDir dir;
    AgentBindingSettingsStore app(dir.path()), panel(dir.path());
    constexpr int kEach = 12;
    auto work = [&](AgentBindingSettingsStore& store, const std::string& prefix) {
        for (int i = 0; i < kEach; ++i)
            store.update([&](AgentBindingSettings& s) { s.agents.push_back(agent(prefix + std::to_string(i))); });
    };
    std::thread a(work, std::ref(app), "app-"), b(work, std::ref(panel), "panel-");
    a.join();
    b.join();
    AgentBindingSettings s = app.load();
    EXPECT_EQ(s.agents.size(), 2u * kEach);
    std::set<std::string> ids;
    for (const auto& x : s.agents) ids.insert(x.id);
    EXPECT_EQ(ids.size(), 2u * kEach);
}

TEST(AgentBindingSettingsTest, SelectedAgentIsTheFirstListedWithThatID) {
    AgentBindingSettings s;
    s.agents = {agent("a"), agent("b")};
    s.agents[1].displayName = "first b";
    s.agents.push_back(agent("b"));
    EXPECT_FALSE(s.selectedAgent());
    s.selectedAgentID = "b";
    EXPECT_EQ(s.selectedAgent()->displayName, "first b");
    s.selectedAgentID = "gone";
    EXPECT_FALSE(s.selectedAgent());
}

TEST(LocalAgentErrorTest, DescriptionsAreTheExactTexts) {
    struct Case {
        LocalAgentError error;
        std::string text;
    };
    const Case cases[] = {
        {LocalAgentError::timedOut(10), "Agent did not respond within 10 seconds."},
        {LocalAgentError::timedOut(12.9), "Agent did not respond within 12 seconds."},
        {LocalAgentError::processFailed(2, "boom"), "Agent process exited with code 2: boom"},
        {LocalAgentError::processFailed(-9, "killed"), "Agent process exited with code -9: killed"},
        {LocalAgentError::unavailable("未找到"), "未找到"},
        {LocalAgentError::invalidMCPResponse("no id"), "Invalid MCP response: no id"},
        {LocalAgentError::unsupportedConfiguration("nope"), "nope"},
        {LocalAgentError::observedContentNotAuthorized(),
         "The selected agent is not authorized to receive observed computer activity. Enable this explicitly in "
         "Agent Settings."},
        {LocalAgentError::emptyResponse(), "Agent returned an empty response."},
    };
    for (const auto& c : cases) EXPECT_EQ(c.error.description(), c.text);
}

}  // namespace
}  // namespace quenby
