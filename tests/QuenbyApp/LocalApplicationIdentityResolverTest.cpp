// Application identities over a fixture tree of desktop entries: the user's
// entries shadow the system's, helpers resolve to their application, names
// find installed and running applications, and everything else falls back to
// a name made from the input.

#include <gtest/gtest.h>

#include <filesystem>
#include <future>

#include "QuenbyApp/window/LocalApplicationIdentityResolver.h"
#include "support/SourcePath.h"

using namespace quenby;
using namespace quenby::app;
namespace fs = std::filesystem;

namespace quenby::app {
void PrintTo(const LocalApplicationIdentity& i, std::ostream* out) {
    *out << "{" << i.id << ", " << i.displayName << ", " << i.icon.value_or("-") << ", "
         << i.bundleIdentifier.value_or("-") << "}";
}
}  // namespace quenby::app

namespace {

fs::path fixtureTree() { return quenby::testing::fixturesFolder() / "xdg"; }

platform::DesktopEntryIndex fixtureIndex() {
    return platform::DesktopEntryIndex::loadFromFolders(
        {fixtureTree() / "home/applications", fixtureTree() / "system/applications"});
}

std::vector<RunningApplicationRecord> running() {
    return {{"org.example.Player", "Player", std::string("media-player")}};
}

}  // namespace

TEST(LocalApplicationIdentityResolverTest, ResolvesThroughTheInstalledAndRunningApplications) {
    LocalApplicationIdentityResolver resolver(fixtureIndex(), running);
    using Id = LocalApplicationIdentity;
    const auto none = std::nullopt;
    struct Case {
        const char* input;
        Id expected;
    } cases[] = {
        // The user's entry wins over the system's one of the same id; Chinese name first.
        {"org.example.Editor",
         {"org.example.Editor", "示例编辑器", std::string("accessories-text-editor"), std::string("org.example.Editor")}},
        // A helper's identifier resolves to its application.
        {"org.example.Browser.helper.renderer",
         {"org.example.Browser", "Browser", std::string("/usr/share/icons/browser.png"),
          std::string("org.example.Browser")}},
        // Three parts are not more than three: no shortening.
        {"org.example.helper", {"org.example.helper", "helper", none, std::string("org.example.helper")}},
        // A running application, through its plugin's identifier and by name.
        {"org.example.Player.plugin.gpu",
         {"org.example.Player", "Player", std::string("media-player"), std::string("org.example.Player")}},
        {"player", {"org.example.Player", "Player", std::string("media-player"), std::string("org.example.Player")}},
        // An installed application by name (its id joins subfolders with "-").
        {"notes", {"vendor-notes", "Notes", none, std::string("vendor-notes")}},
        {"示例编辑器",
         {"org.example.Editor", "示例编辑器", std::string("accessories-text-editor"), std::string("org.example.Editor")}},
        // A path is never a name.
        {"vendor/Notes", {"vendor/Notes", "vendor/Notes", none, none}},
        // Hidden entries do not count.
        {"Hidden Tool", {"Hidden Tool", "Hidden Tool", none, none}},
        {"com.vendor.tool", {"com.vendor.tool", "tool", none, std::string("com.vendor.tool")}},
        {"Report Builder", {"Report Builder", "Report Builder", none, none}},
    };
    for (const auto& c : cases) EXPECT_EQ(resolver.resolve(c.input), c.expected) << c.input;
}

TEST(LocalApplicationIdentityResolverTest, TrimmedKeysShareOneEntryAndBlankIsUnknown) {
    LocalApplicationIdentityResolver resolver(fixtureIndex());
    const LocalApplicationIdentity unknown{"unknown", "未知应用", std::nullopt, std::nullopt};
    EXPECT_EQ(resolver.resolve(""), unknown);
    EXPECT_EQ(resolver.resolve("  \n "), unknown);
    EXPECT_EQ(resolver.cachedCount(), 0u) << "the unknown identity is never cached";

    const auto plain = resolver.resolve("org.example.Editor");
    EXPECT_EQ(resolver.resolve(" org.example.Editor\t"), plain);
    EXPECT_EQ(resolver.cachedCount(), 1u);
}

TEST(LocalApplicationIdentityResolverTest, IdentifierCandidatesAndFallbackNames) {
    using R = LocalApplicationIdentityResolver;
    EXPECT_EQ(R::identifierCandidates("com.vendor.Browser.helper.renderer"),
              (std::vector<std::string>{"com.vendor.Browser.helper.renderer", "com.vendor.Browser.helper",
                                        "com.vendor.Browser"}));
    EXPECT_EQ(R::identifierCandidates("com.vendor.helper"), (std::vector<std::string>{"com.vendor.helper"}));
    EXPECT_EQ(R::identifierCandidates("com.vendor.Browser.Helper.tool"),
              (std::vector<std::string>{"com.vendor.Browser.Helper.tool"}));
    EXPECT_TRUE(R::identifierCandidates("Notes").empty());
    EXPECT_EQ(R::friendlyFallbackName("com.vendor.Tool"), "Tool");
    EXPECT_EQ(R::friendlyFallbackName("com.vendor."), "vendor");
    EXPECT_EQ(R::friendlyFallbackName("..."), "...");
    EXPECT_EQ(R::friendlyFallbackName("Tool"), "Tool");
}

TEST(LocalApplicationIdentityResolverTest, BeforeLoadingItAnswersFromTheInputAndCachesNothing) {
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    LocalApplicationIdentityResolver resolver(std::function<platform::DesktopEntryIndex()>([released] {
        released.wait();
        return fixtureIndex();
    }));
    EXPECT_FALSE(resolver.isLoaded());
    EXPECT_EQ(resolver.resolve("org.example.Editor").displayName, "Editor");
    EXPECT_EQ(resolver.cachedCount(), 0u);

    std::promise<void> loaded;
    resolver.whenLoaded([&loaded] { loaded.set_value(); });
    release.set_value();
    loaded.get_future().wait();
    EXPECT_TRUE(resolver.isLoaded());
    EXPECT_EQ(resolver.resolve("org.example.Editor").displayName, "示例编辑器");
}
