#include <sys/stat.h>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "QuenbyCore/events/ObservationSettingsStore.h"
#include "QuenbyCore/foundation/Clock.h"
#include "QuenbyCore/foundation/FileIO.h"
#include "support/TempDir.h"

namespace quenby {
namespace {

namespace fs = std::filesystem;
using testing::ScopedEnv;
using testing::TempDir;

mode_t modeOf(const fs::path& p) {
    struct stat st {};
    EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
    return st.st_mode & 0777;
}

ObservationSettings sampleSettings() {
    return ObservationSettings{
        ObservationBehavior::doNotObserve,
        ObservationBehavior::observe,
        false,
        {ObservationRule{*Uuid::parse("11111111-2222-3333-4444-555555555555"), ObservationRuleScope::url,
                         ObservationBehavior::doNotObserve, std::nullopt, "bank.example.com"},
         ObservationRule{*Uuid::parse("AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEEE"), ObservationRuleScope::application,
                         ObservationBehavior::observe, "com.example.editor", std::nullopt}}};
}

TEST(ObservationSettingsTest, SafeDefaultExcludesOnlyThisApplicationWithAStableRule) {
    const auto& s = ObservationSettings::safeDefault();
    EXPECT_EQ(s.defaultApplicationBehavior, ObservationBehavior::observe);
    EXPECT_EQ(s.defaultURLBehavior, ObservationBehavior::observe);
    EXPECT_TRUE(s.captureTypedText);
    ASSERT_EQ(s.rules.size(), 1u);
    EXPECT_EQ(s.rules[0].scope, ObservationRuleScope::application);
    EXPECT_EQ(s.rules[0].behavior, ObservationBehavior::doNotObserve);
    EXPECT_EQ(s.rules[0].bundleIdentifier, "com.quenby.app");
    EXPECT_EQ(s.rules[0].urlDomain, std::nullopt);
    EXPECT_NE(s.rules[0].id, Uuid());
    EXPECT_EQ(ObservationSettings::safeDefault().rules[0].id, s.rules[0].id);
}

TEST(ObservationSettingsTest, RulesDifferingOnlyInIdAreNotEqual) {
    auto a = sampleSettings();
    auto b = a;
    EXPECT_EQ(a, b);
    b.rules[0].id = Uuid::random();
    EXPECT_NE(a, b);
}

TEST(ObservationSettingsStoreTest, MissingFileGivesSafeDefaultAndWritesNothing) {
    TempDir dir;
    const auto base = dir / "not-yet";
    ObservationSettingsStore store(base);
    EXPECT_EQ(store.fileURL(), base / "observation-settings.json");
    EXPECT_EQ(store.load(), ObservationSettings::safeDefault());
    EXPECT_FALSE(fs::exists(base));
}

TEST(ObservationSettingsStoreTest, DefaultFolderIsTheDataRoot) {
    TempDir dir;
    ScopedEnv env("XDG_DATA_HOME", dir.path().string());
    ObservationSettingsStore store;
    EXPECT_EQ(store.fileURL(), dir / "Quenby" / "observation-settings.json");
    EXPECT_FALSE(fs::exists(dir / "Quenby"));
}

TEST(ObservationSettingsStoreTest, SaveCreatesPrivateFoldersAndRoundTrips) {
    TempDir dir;
    const auto base = dir / "a" / "b";
    ObservationSettingsStore store(base);
    store.save(sampleSettings());
    EXPECT_EQ(store.load(), sampleSettings());
    EXPECT_EQ(modeOf(base), 0700u);
    EXPECT_EQ(modeOf(store.fileURL()), 0600u);

    const std::string text = readFile(store.fileURL());
    // Pretty, sorted, with absent optionals left out.
    const auto pos = [&](const char* key) { return text.find(key); };
    EXPECT_LT(pos("\"captureTypedText\""), pos("\"defaultApplicationBehavior\""));
    EXPECT_LT(pos("\"defaultApplicationBehavior\""), pos("\"defaultURLBehavior\""));
    EXPECT_LT(pos("\"defaultURLBehavior\""), pos("\"rules\""));
    EXPECT_NE(text.find('\n'), std::string::npos);
    EXPECT_EQ(text.find("null"), std::string::npos);
    EXPECT_NE(text.find("\"do_not_observe\""), std::string::npos);

    auto next = sampleSettings();
    next.rules.pop_back();
    store.save(next);
    EXPECT_EQ(store.load(), next);
}

// The user's rules that fail to decode are never the default: the load fails,
// the file is set aside whole, and loads fail on until settings are saved.
TEST(ObservationSettingsStoreTest, DamagedFilesAreErrorsAndAreSetAsideUntilTheNextSave) {
    const std::string rule =
        R"({"id":"11111111-2222-3333-4444-555555555555","scope":"url","behavior":"observe","urlDomain":"a.com"})";
    struct Case {
        const char* name;
        std::string text;
    };
    const std::vector<Case> cases = {
        {"not JSON", "{ broken"},
        {"empty", ""},
        {"missing captureTypedText",
         R"({"defaultApplicationBehavior":"observe","defaultURLBehavior":"observe","rules":[]})"},
        {"missing rules",
         R"({"captureTypedText":true,"defaultApplicationBehavior":"observe","defaultURLBehavior":"observe"})"},
        {"unknown behavior in a rule",
         R"({"captureTypedText":true,"defaultApplicationBehavior":"observe","defaultURLBehavior":"observe",)"
         R"("rules":[{"id":"11111111-2222-3333-4444-555555555555","scope":"url","behavior":"ignore"}]})"},
        {"rule without id",
         R"({"captureTypedText":true,"defaultApplicationBehavior":"observe","defaultURLBehavior":"observe",)"
         R"("rules":[{"scope":"url","behavior":"observe"}]})"},
        {"unknown default", R"({"captureTypedText":true,"defaultApplicationBehavior":"watch",)"
                            R"("defaultURLBehavior":"observe","rules":[)" +
                                rule + "]}"},
        {"the rules alone, as a table", "[" + rule + "]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        ManualClock clock(Timestamp::fromWholeUnixSeconds(1'750'000'000));
        ObservationSettingsStore store(dir.path(), clock);
        writeFileAtomically(store.fileURL(), c.text);
        EXPECT_THROW(store.load(), DecodingError);
        EXPECT_FALSE(fs::exists(store.fileURL()));
        const fs::path aside = dir / "observation-settings.json.damaged-1750000000";
        EXPECT_EQ(readFile(aside), c.text);

        // A later start finds only the copy: the rules are still unknown.
        clock.advance(60);
        try {
            (void)ObservationSettingsStore(dir.path(), clock).load();
            ADD_FAILURE() << "loaded without the user's rules";
        } catch (const ObservationSettingsStoreError& e) {
            EXPECT_EQ(e.code(), ObservationSettingsStoreError::Code::rulesSetAside);
            EXPECT_EQ(e.setAsidePath(), aside);
        }
        store.save(sampleSettings());
        EXPECT_EQ(store.load(), sampleSettings());
        EXPECT_EQ(readFile(aside), c.text);
    }
}

// What is never a settings file is set aside on reading; the rules it took
// the place of are unknown, not the default.
TEST(ObservationSettingsStoreTest, WhatIsNoSettingsFileLeavesTheRulesUnknown) {
    const std::vector<std::pair<const char*, std::function<void(const fs::path&)>>> cases = {
        {"a folder", [](const fs::path& file) { fs::create_directories(file / "inside"); }},
        {"an oversized file",
         [](const fs::path& file) {
             writeFileAtomically(file, std::string(ObservationSettingsStore::kMaxFileBytes + 1, ' '));
         }},
    };
    for (const auto& [name, plant] : cases) {
        SCOPED_TRACE(name);
        TempDir dir;
        ManualClock clock(Timestamp::fromWholeUnixSeconds(1'750'000'000));
        ObservationSettingsStore store(dir.path(), clock);
        plant(store.fileURL());
        EXPECT_THROW(store.load(), ObservationSettingsStoreError);
        EXPECT_TRUE(fs::exists(dir / "observation-settings.json.damaged-1750000000"));
        EXPECT_THROW(store.load(), ObservationSettingsStoreError);
    }
}

TEST(ObservationSettingsStoreTest, TheNewestSetAsideCopyIsNamed) {
    TempDir dir;
    ManualClock clock(Timestamp::fromWholeUnixSeconds(1'750'000'000));
    ObservationSettingsStore store(dir.path(), clock);
    for (int turn = 0; turn < 3; ++turn) {
        writeFileAtomically(store.fileURL(), "{ broken");
        EXPECT_THROW(store.load(), DecodingError);
    }
    writeFileAtomically(dir / "observation-settings.json.damaged-999", "{ older");
    try {
        (void)store.load();
        ADD_FAILURE() << "loaded without the user's rules";
    } catch (const ObservationSettingsStoreError& e) {
        EXPECT_EQ(e.setAsidePath().filename(), "observation-settings.json.damaged-1750000000-2");
        EXPECT_NE(std::string(e.what()).find("observation-settings.json.damaged-1750000000-2"), std::string::npos);
    }
}

TEST(ObservationSettingsStoreTest, SavingOverADamagedFileKeepsItAside) {
    TempDir dir;
    ManualClock clock(Timestamp::fromWholeUnixSeconds(1'750'000'000));
    ObservationSettingsStore store(dir.path(), clock);
    writeFileAtomically(store.fileURL(), "{ broken");
    store.save(sampleSettings());
    EXPECT_EQ(store.load(), sampleSettings());
    EXPECT_EQ(readFile(dir / "observation-settings.json.damaged-1750000000"), "{ broken");

    // A readable file is simply replaced.
    store.save(ObservationSettings::safeDefault());
    EXPECT_EQ(store.load(), ObservationSettings::safeDefault());
    size_t files = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dir.path())) ++files;
    EXPECT_EQ(files, 2u);
}

TEST(ObservationSettingsStoreTest, UrlRuleWithoutDomainLoads) {
    TempDir dir;
    ObservationSettingsStore store(dir.path());
    writeFileAtomically(store.fileURL(),
                        R"({"captureTypedText":false,"defaultApplicationBehavior":"observe",)"
                        R"("defaultURLBehavior":"do_not_observe","rules":[)"
                        R"({"id":"11111111-2222-3333-4444-555555555555","scope":"url","behavior":"observe"}]})");
    const auto settings = store.load();
    ASSERT_EQ(settings.rules.size(), 1u);
    EXPECT_EQ(settings.rules[0].urlDomain, std::nullopt);
    EXPECT_EQ(settings.defaultURLBehavior, ObservationBehavior::doNotObserve);
}

TEST(ObservationSettingsStoreTest, SaveIntoAFolderThatCannotBeCreatedThrows) {
    TempDir dir;
    // The folder to create is blocked by a regular file.
    writeFileAtomically(dir / "blocker", "x");
    ObservationSettingsStore blocked(dir / "blocker");
    EXPECT_THROW(blocked.save(sampleSettings()), std::system_error);
}

}  // namespace
}  // namespace quenby
