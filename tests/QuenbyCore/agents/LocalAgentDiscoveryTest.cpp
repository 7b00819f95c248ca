#include "QuenbyCore/agents/LocalAgentDiscovery.h"

#include <gtest/gtest.h>

#include "support/TempDir.h"
#include "tests/QuenbyCore/agents/AgentTestSupport.h"

namespace quenby {
namespace {

namespace agentfiles = testing::agentfiles;

using testing::TempDir;

// A temporary tree standing for the home folder, the data root and "/".
class DiscoveryTree : public ::testing::Test {
    TempDir dir_;  // first: the locations below live in it

protected:
    AgentSearchLocations locations{dir_.path() / "home", dir_.path() / "data", dir_.path() / "root"};
    std::filesystem::path home() const { return locations.home; }
    std::filesystem::path root(const std::string& p) const { return locations.systemRoot / p; }
    std::filesystem::path folder(const std::string& name) const { return dir_.path() / name; }
};

std::vector<std::string> names(const AgentBindingSettings& s) {
    std::vector<std::string> out;
    for (const auto& a : s.agents) out.push_back(a.displayName);
    return out;
}

TEST_F(DiscoveryTree, SearchPathFoldersComeBeforeKnownLocations) {
    agentfiles::writeExecutable(home() / ".local/bin/claude");
    agentfiles::writeExecutable(folder("b") / "claude");
    ProcessEnvironment env{{"PATH", folder("a").string() + "::" + folder("b").string()}};
    EXPECT_EQ(LocalAgentDiscovery::executablePath(LocalAgentKind::claudeCode, env, locations),
              (folder("b") / "claude").string());
    EXPECT_EQ(LocalAgentDiscovery::executablePath(LocalAgentKind::claudeCode, {}, locations),
              (home() / ".local/bin/claude").string());
}

TEST_F(DiscoveryTree, CandidatesThatAreNotExecutableFilesArePassedOver) {
    agentfiles::writeFile(folder("a") / "claude", "#!/bin/sh\n", std::filesystem::perms(0644));
    std::filesystem::create_directories(folder("b") / "claude");
    agentfiles::writeExecutable(root("usr/local/bin/claude"));
    ProcessEnvironment env{{"PATH", folder("a").string() + ":" + folder("b").string() + ":" +
                                        folder("missing").string()}};
    EXPECT_EQ(LocalAgentDiscovery::executablePath(LocalAgentKind::claudeCode, env, locations),
              root("usr/local/bin/claude").string());
}

TEST_F(DiscoveryTree, SearchIsFolderMajorAcrossNames) {
    agentfiles::writeExecutable(folder("a") / "pellen-cli");
    agentfiles::writeExecutable(folder("b") / "pellencli");
    ProcessEnvironment env{{"PATH", folder("a").string() + ":" + folder("b").string() + ":" + folder("a").string()}};
    EXPECT_EQ(LocalAgentDiscovery::executablePath(LocalAgentKind::pellenCLI, env, locations),
              (folder("a") / "pellen-cli").string());
}

TEST(LocalAgentDiscoveryTest, KnownLocationsAreTriedInOrder) {
    struct Case {
        LocalAgentKind kind;
        std::vector<std::string> present;  // relative to the tree
        std::string expected;
    };
    const Case cases[] = {
        {LocalAgentKind::claudeCode, {"root/usr/local/bin/claude", "home/.claude/local/claude"},
         "home/.claude/local/claude"},
        {LocalAgentKind::claudeCode, {"root/home/linuxbrew/.linuxbrew/bin/claude", "root/usr/local/bin/claude"},
         "root/usr/local/bin/claude"},
        {LocalAgentKind::ostraMCP, {"data/managed-tools/corvcli/bin/corvcli"},
         "data/managed-tools/corvcli/bin/corvcli"},
        {LocalAgentKind::ostraMCP, {"data/managed-tools/corvcli/bin/corvcli", "root/usr/local/bin/corvcli"},
         "root/usr/local/bin/corvcli"},
        {LocalAgentKind::pellenCLI, {"home/.local/bin/pellen-cli", "home/.local/bin/pellenx"},
         "home/.local/bin/pellenx"},
        {LocalAgentKind::codexCLI, {"home/.npm-global/bin/codex"}, "home/.npm-global/bin/codex"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        TempDir dir;
        AgentSearchLocations here{dir.path() / "home", dir.path() / "data", dir.path() / "root"};
        for (const auto& p : c.present) agentfiles::writeExecutable(dir.path() / p);
        EXPECT_EQ(LocalAgentDiscovery::executablePath(c.kind, {}, here), (dir.path() / c.expected).string());
    }
    TempDir empty;
    AgentSearchLocations nowhere{empty.path(), empty.path(), empty.path()};
    EXPECT_FALSE(LocalAgentDiscovery::executablePath(LocalAgentKind::customCLI, {}, nowhere));
}

TEST_F(DiscoveryTree, DiscoverReturnsAllFourKindsInOrder) {
    agentfiles::writeExecutable(home() / ".local/bin/claude");
    agentfiles::writeExecutable(locations.managedCorvcliPath());
    auto found = LocalAgentDiscovery::discover({}, locations);
    ASSERT_EQ(found.size(), 4u);
    EXPECT_EQ(found[0].id, "codex-cli");
    EXPECT_FALSE(found[0].isAvailable);
    EXPECT_EQ(found[0].executablePath, "");
    EXPECT_EQ(found[0].availabilityNote, "Codex CLI was not found.");
    EXPECT_EQ(found[1].id, "claude-code");
    EXPECT_EQ(found[1].kind, LocalAgentKind::claudeCode);
    EXPECT_EQ(found[1].displayName, "Claude Code");
    EXPECT_TRUE(found[1].isAvailable);
    EXPECT_EQ(found[1].executablePath, (home() / ".local/bin/claude").string());
    EXPECT_EQ(found[1].availabilityNote, found[1].executablePath);
    EXPECT_EQ(found[1].timeoutSeconds, 360);
    EXPECT_TRUE(found[1].additionalArguments.empty());
    EXPECT_FALSE(found[1].model);
    EXPECT_EQ(found[2].availabilityNote, "Pellen CLI was not found.");
    EXPECT_EQ(found[3].id, "ostra-mcp");
    EXPECT_EQ(found[3].transport, LocalAgentTransport::mcpStandardIO);
    EXPECT_EQ(found[3].displayName, "Ostra via corvcli MCP");
    EXPECT_EQ(found[3].availabilityNote,
              "Requires Corvana SSO and Ostra access; live status is checked by Synthetic Test.");
}

TEST_F(DiscoveryTree, MergeIntoFreshSettingsSortsByNameAndSelectsFirstDiscovered) {
    for (auto p : {"codex", "claude", "pellenx", "corvcli"}) agentfiles::writeExecutable(folder("bin") / p);
    ProcessEnvironment env{{"PATH", folder("bin").string()}};
    AgentBindingSettings merged = LocalAgentDiscovery::merge({}, LocalAgentDiscovery::discover(env, locations));
    EXPECT_EQ(names(merged),
              (std::vector<std::string>{"Claude Code", "Codex CLI", "Ostra via corvcli MCP", "Pellen CLI"}));
    EXPECT_EQ(merged.selectedAgentID, "codex-cli");

    AgentBindingSettings none = LocalAgentDiscovery::merge({}, LocalAgentDiscovery::discover({}, locations));
    EXPECT_EQ(none.agents.size(), 4u);
    EXPECT_FALSE(none.selectedAgentID);

    agentfiles::writeExecutable(home() / ".local/bin/claude");
    AgentBindingSettings one = LocalAgentDiscovery::merge({}, LocalAgentDiscovery::discover({}, locations));
    EXPECT_EQ(one.selectedAgentID, "claude-code");
}

TEST(LocalAgentDiscoveryMergeTest, SavedAgentsKeepTheirChoicesAndTakeOnlyWhatWasFound) {
    LocalAgentConfiguration savedClaude = LocalAgentDiscovery::unavailableConfiguration(LocalAgentKind::claudeCode);
    savedClaude.model = "opus";
    savedClaude.timeoutSeconds = 120;
    savedClaude.lastVerifiedAt = Timestamp::fromWholeUnixSeconds(1'700'000'000);
    savedClaude.displayName = "My Claude";
    LocalAgentConfiguration custom;
    custom.id = "mine";
    custom.kind = LocalAgentKind::customCLI;
    custom.displayName = "aardvark";  // lower case sorts after every capital
    custom.timeoutSeconds = 120;
    AgentBindingSettings saved;
    saved.agents = {custom, savedClaude};
    saved.selectedAgentID = "pellen-cli";  // not found now, still selected
    saved.allowObservedContent = true;
    saved.lastAutomaticSummaryAt = Timestamp::fromWholeUnixSeconds(1'700'000'100);

    auto discovered = std::vector<LocalAgentConfiguration>{
        LocalAgentDiscovery::unavailableConfiguration(LocalAgentKind::codexCLI),
        LocalAgentDiscovery::unavailableConfiguration(LocalAgentKind::claudeCode),
        LocalAgentDiscovery::unavailableConfiguration(LocalAgentKind::pellenCLI),
        LocalAgentDiscovery::unavailableConfiguration(LocalAgentKind::ostraMCP)};
    discovered[1].executablePath = "/new/claude";
    discovered[1].isAvailable = true;
    discovered[1].availabilityNote = "/new/claude";

    AgentBindingSettings merged = LocalAgentDiscovery::merge(saved, discovered);
    EXPECT_EQ(names(merged), (std::vector<std::string>{"Codex CLI", "My Claude", "Ostra via corvcli MCP",
                                                       "Pellen CLI", "aardvark"}));
    const auto& claude = merged.agents[1];
    EXPECT_EQ(claude.model, "opus");
    EXPECT_EQ(claude.lastVerifiedAt, savedClaude.lastVerifiedAt);
    EXPECT_EQ(claude.timeoutSeconds, 360);
    EXPECT_EQ(claude.executablePath, "/new/claude");
    EXPECT_TRUE(claude.isAvailable);
    EXPECT_EQ(claude.availabilityNote, "/new/claude");
    EXPECT_EQ(merged.agents[4], custom);  // untouched, 120 s included
    EXPECT_EQ(merged.selectedAgentID, "pellen-cli");
    EXPECT_TRUE(merged.allowObservedContent);
    EXPECT_EQ(merged.lastAutomaticSummaryAt, saved.lastAutomaticSummaryAt);
}

TEST(LocalAgentDiscoveryMergeTest, SortComparesCanonicalFormsAndKeepsTheFirstOfDuplicateIDs) {
    auto named = [](const std::string& id, const std::string& name) {
        LocalAgentConfiguration c;
        c.id = id;
        c.displayName = name;
        return c;
    };
    AgentBindingSettings saved;
    // "e\u0301" and "\u00e9" are the same text: the tie falls to the id.
    saved.agents = {named("z", "Caf\u00e9"), named("y", "Cafe\u0301"), named("x", "Cafe"), named("z", "dup"),
                    named("w", "Zed"), named("v", "apple")};
    AgentBindingSettings merged = LocalAgentDiscovery::merge(saved, {});
    std::vector<std::string> ids;
    for (const auto& a : merged.agents) ids.push_back(a.id);
    EXPECT_EQ(ids, (std::vector<std::string>{"x", "y", "z", "w", "v"}));
    EXPECT_EQ(merged.agents[2].displayName, "Caf\u00e9");
}

}  // namespace
}  // namespace quenby
