#include <gtest/gtest.h>

#include <vector>

#include "QuenbyCore/foundation/FileIO.h"
#include "QuenbyCore/foundation/NotificationCenter.h"
#include "QuenbyCore/foundation/Json.h"
#include "QuenbyCore/foundation/Preferences.h"
#include "support/DeepJSON.h"
#include "support/TempDir.h"

using namespace quenby;
namespace fs = std::filesystem;

TEST(NotificationCenter, DeliversByNameUntilTheSubscriptionEnds) {
    NotificationCenter center;
    std::vector<std::string> seen;
    auto sub = center.addObserver(notifications::memoryStoreDidChange,
                                  [&](const Notification& n) { seen.push_back(n.object); });
    {
        auto other = center.addObserver(notifications::runtimeChanged, [&](const Notification&) { seen.push_back("x"); });
        center.post(notifications::memoryStoreDidChange, "/root");
    }
    center.post(notifications::runtimeChanged);
    sub.reset();
    center.post(notifications::memoryStoreDidChange, "/later");
    EXPECT_EQ(seen, (std::vector<std::string>{"/root"}));
}

TEST(NotificationCenter, AnObserverMayUnsubscribeItselfWhileNotified) {
    NotificationCenter center;
    int calls = 0;
    NotificationCenter::Subscription sub;
    sub = center.addObserver("n", [&](const Notification&) {
        ++calls;
        sub.reset();
    });
    center.post("n");
    center.post("n");
    EXPECT_EQ(calls, 1);
}

TEST(Preferences, FileKeepsTypesAcrossInstancesAndNotifies) {
    quenby::testing::TempDir dir;
    const fs::path file = dir / "config" / "preferences.json";
    {
        JsonFilePreferences prefs(file);
        std::vector<std::string> changed;
        auto token = prefs.addObserver([&](const std::string& key) { changed.push_back(key); });
        prefs.set("ambrel.runtimeEnabled", false);
        prefs.set("ambrel.runtimeMigrationVersion", 2);
        prefs.remove("ambrel.missing");  // nothing to remove: no notification
        prefs.removeObserver(token);
        prefs.set("ambrel.markerShortcut", "ctrl+alt+m");
        EXPECT_EQ(changed, (std::vector<std::string>{"ambrel.runtimeEnabled", "ambrel.runtimeMigrationVersion"}));
    }
    JsonFilePreferences reloaded(file);
    EXPECT_TRUE(reloaded.contains("ambrel.runtimeEnabled"));
    EXPECT_FALSE(reloaded.boolValue("ambrel.runtimeEnabled", true));
    EXPECT_EQ(reloaded.intValue("ambrel.runtimeMigrationVersion"), 2);
    EXPECT_EQ(reloaded.stringValue("ambrel.markerShortcut"), "ctrl+alt+m");
    EXPECT_EQ(reloaded.intValue("ambrel.markerShortcut", 7), 7) << "a value of another type gives the fallback";
}

// Malformed text and text nested too deep to copy or write alike: the file is
// set aside, every value reads as absent, and the next change writes a new file.
TEST(Preferences, ADamagedFileIsSetAsideNotLost) {
    const std::string cases[] = {"{not json",
                                 R"({"ambrel.runtimeEnabled":)" + quenby::testing::nestedArrays() + "}"};
    for (const auto& text : cases) {
        SCOPED_TRACE(text.substr(0, 40));
        quenby::testing::TempDir dir;
        const fs::path file = dir / "preferences.json";
        writeFileAtomically(file, text);
        JsonFilePreferences prefs(file);
        EXPECT_FALSE(prefs.contains("ambrel.runtimeEnabled"));
        EXPECT_FALSE(prefs.value("ambrel.runtimeEnabled"));
        EXPECT_TRUE(prefs.boolValue("ambrel.runtimeEnabled", true));
        std::vector<std::string> damaged;
        for (const auto& e : fs::directory_iterator(dir.path()))
            if (e.path().filename().string().starts_with("preferences.json.damaged-"))
                damaged.push_back(readFile(e.path()));
        ASSERT_EQ(damaged.size(), 1u);
        EXPECT_TRUE(damaged[0] == text) << "the file set aside is the one that was there";
        prefs.set("ambrel.runtimeEnabled", false);
        EXPECT_EQ(parseJSON(readFile(file)), (Json{{"ambrel.runtimeEnabled", false}}));
    }
}
