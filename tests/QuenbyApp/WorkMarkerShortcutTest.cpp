#include <gtest/gtest.h>

#include <set>

#include "QuenbyApp/markers/WorkMarkerShortcut.h"
#include "QuenbyCore/foundation/Preferences.h"

using namespace quenby;
using namespace quenby::app;

namespace {

constexpr uint32_t kShift = 1u << 0, kControl = 1u << 2, kMod1 = 1u << 3, kMod4 = 1u << 6;
constexpr uint32_t kSpace = 0x20, kM = 0x6d, kK = 0x6b;  // X keysyms

}  // namespace

TEST(WorkMarkerShortcut, SixShortcutsInPickerOrderWithRawValuesTitlesAndKeys) {
    struct Case {
        WorkMarkerShortcut shortcut;
        const char* raw;
        const char* title;
        HotKeyChord chord;
    } cases[] = {
        {WorkMarkerShortcut::optionSpace, "optionSpace", "Alt+空格", {kSpace, kMod1}},
        {WorkMarkerShortcut::optionM, "optionM", "Alt+M", {kM, kMod1}},
        {WorkMarkerShortcut::optionK, "optionK", "Alt+K", {kK, kMod1}},
        {WorkMarkerShortcut::m, "m", "Ctrl+Alt+Super+M", {kM, kControl | kMod1 | kMod4}},
        {WorkMarkerShortcut::k, "k", "Ctrl+Alt+Super+K", {kK, kControl | kMod1 | kMod4}},
        {WorkMarkerShortcut::shiftM, "shiftM", "Ctrl+Shift+Super+M", {kM, kControl | kShift | kMod4}},
    };
    const auto& all = allWorkMarkerShortcuts();
    ASSERT_EQ(all.size(), std::size(cases));
    std::set<std::pair<uint32_t, uint32_t>> chords;
    for (size_t i = 0; i < all.size(); ++i) {
        const auto& c = cases[i];
        EXPECT_EQ(all[i], c.shortcut) << i;
        EXPECT_STREQ(rawValue(c.shortcut), c.raw);
        EXPECT_EQ(workMarkerShortcutTitle(c.shortcut), c.title);
        EXPECT_EQ(hotKeyChord(c.shortcut), c.chord) << c.raw;
        EXPECT_EQ(workMarkerShortcutFromRawValue(c.raw), c.shortcut);
        chords.insert({c.chord.keySym, c.chord.modifiers});
    }
    EXPECT_EQ(chords.size(), all.size()) << "two shortcuts share one chord";
}

TEST(WorkMarkerShortcut, OnlyTheExactRawValuesParse) {
    for (const char* text : {"", "M", "K", "OptionSpace", "optionspace", "option space", "shiftm", " m", "Alt+M"})
        EXPECT_EQ(workMarkerShortcutFromRawValue(text), std::nullopt) << text;
}

TEST(WorkMarkerShortcut, StoredChoiceFallsBackToOptionSpace) {
    EXPECT_STREQ(kWorkMarkerShortcutKey, "ambrel.markerShortcut");
    struct Case {
        std::optional<nlohmann::json> stored;
        WorkMarkerShortcut expected;
    } cases[] = {
        {std::nullopt, WorkMarkerShortcut::optionSpace},
        {"k", WorkMarkerShortcut::k},
        {"shiftM", WorkMarkerShortcut::shiftM},
        {"optionX", WorkMarkerShortcut::optionSpace},
        {"K", WorkMarkerShortcut::optionSpace},
        {3, WorkMarkerShortcut::optionSpace},
        {nlohmann::json::array({"m"}), WorkMarkerShortcut::optionSpace},
    };
    for (const auto& c : cases) {
        InMemoryPreferences preferences;
        if (c.stored) preferences.set(kWorkMarkerShortcutKey, *c.stored);
        EXPECT_EQ(storedWorkMarkerShortcut(preferences), c.expected) << (c.stored ? c.stored->dump() : "none");
    }

    InMemoryPreferences preferences;
    storeWorkMarkerShortcut(preferences, WorkMarkerShortcut::m);
    EXPECT_EQ(preferences.value(kWorkMarkerShortcutKey), nlohmann::json("m"));
    EXPECT_EQ(storedWorkMarkerShortcut(preferences), WorkMarkerShortcut::m);
}

TEST(WorkMarkerShortcut, EveryFailedRegistrationReadsAsTakenByTheAttempt) {
    for (auto attempt : {WorkMarkerShortcutAttempt::atLaunch, WorkMarkerShortcutAttempt::userChoice})
        EXPECT_EQ(workMarkerShortcutError(HotKeyRegistration::registered, attempt), std::nullopt);
    for (auto outcome : {HotKeyRegistration::taken, HotKeyRegistration::invalidKey, HotKeyRegistration::unavailable}) {
        EXPECT_EQ(workMarkerShortcutError(outcome, WorkMarkerShortcutAttempt::atLaunch),
                  "快捷键被占用，请在通用设置里选择另一组。");
        EXPECT_EQ(workMarkerShortcutError(outcome, WorkMarkerShortcutAttempt::userChoice),
                  "这组快捷键已被占用，请选择另一组。");
    }
}
