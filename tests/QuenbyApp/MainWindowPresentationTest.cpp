// The main window's plain state: the destinations and their order, the run
// state and the sidebar's status card, and first-launch setup's two values.

#include <gtest/gtest.h>

#include "QuenbyApp/window/AmbrelDestination.h"
#include "QuenbyApp/window/MainWindowPlacement.h"
#include "QuenbyApp/window/OnboardingPreferences.h"
#include "QuenbyApp/window/SidebarStatusCard.h"

using namespace quenby;
using namespace quenby::app;
using R = WorkHomeRuntime;

TEST(AmbrelDestinationTest, RawValuesMatchExactlyAndTheSidebarKeepsItsOrder) {
    std::vector<std::string> raw;
    for (const auto& info : allDestinations()) raw.push_back(info.rawValue);
    EXPECT_EQ(raw, (std::vector<std::string>{"home", "memory", "connectors", "recommendations", "agent", "account",
                                             "capture", "general"}));
    EXPECT_EQ(destinationFromRawValue("agent"), AmbrelDestination::agent);
    EXPECT_FALSE(destinationFromRawValue("Agent"));
    EXPECT_FALSE(destinationFromRawValue(" agent"));
    EXPECT_EQ(destinationInfo(AmbrelDestination::capture).label, "采集与隐私");

    const auto listed = sidebarDestinations({AmbrelDestination::general, AmbrelDestination::agent});
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[0].label, "Agent");
    EXPECT_EQ(listed[1].label, "通用");
    EXPECT_EQ(initialDestination({AmbrelDestination::general, AmbrelDestination::agent}), AmbrelDestination::agent);
    EXPECT_EQ(initialDestination({AmbrelDestination::agent, AmbrelDestination::home}), AmbrelDestination::home);
    EXPECT_FALSE(initialDestination({}));
}

TEST(SidebarStatusCardTest, RunStateFollowsTheFirstRuleThatHolds) {
    struct Case {
        bool chosen, enabled, finishing;
        const char* label;
        R expected;
    } cases[] = {
        {false, true, false, "运行中", R::needsSetup},
        {true, true, false, "运行中", R::running},
        {true, true, true, "运行中", R::running},
        {true, true, false, "等待权限", R::connectionIssue},
        {true, false, true, "已暂停", R::pausing},
        {true, false, false, "已暂停", R::paused},
    };
    for (const auto& c : cases)
        EXPECT_EQ(deriveHomeRuntime({c.chosen, c.enabled, c.finishing, c.label}), c.expected) << c.label;
}

TEST(SidebarStatusCardTest, TitleDetailAndTint) {
    struct Case {
        R runtime;
        bool enabled;
        const char* detail;
        KitTint tint;
    } cases[] = {
        {R::running, true, "记住进展，接上思路", KitTint::positive},
        {R::connectionIssue, true, "记住进展，接上思路", KitTint::warning},
        {R::pausing, true, "正在保存已有结果", KitTint::secondary},  // pausing wins over enabled
        {R::pausing, false, "正在保存已有结果", KitTint::secondary},
        {R::paused, false, "可以从首页或托盘图标继续", KitTint::secondary},
        {R::needsSetup, false, "从首页开始使用", KitTint::secondary},
        {R::needsSetup, true, "记住进展，接上思路", KitTint::secondary},
    };
    for (const auto& c : cases) {
        const auto card = sidebarStatusCard(c.runtime, "运行中", c.enabled);
        EXPECT_EQ(card.title, "Ambrel运行中");
        EXPECT_EQ(card.detail, c.detail) << static_cast<int>(c.runtime);
        EXPECT_EQ(card.tint, c.tint) << static_cast<int>(c.runtime);
    }
}

TEST(OnboardingPreferencesTest, AppearanceCompletionAndRerun) {
    InMemoryPreferences defaults;
    OnboardingPreferences onboarding(defaults);
    EXPECT_TRUE(onboarding.shouldPresentOnAppearance()) << "a first launch shows the flow";

    onboarding.markCompleted();
    EXPECT_EQ(defaults.value(OnboardingPreferences::kCompletedKey), nlohmann::json(true));
    EXPECT_EQ(defaults.value(OnboardingPreferences::kResumeStepKey), nlohmann::json(0));
    EXPECT_FALSE(onboarding.shouldPresentOnAppearance());

    defaults.set(OnboardingPreferences::kResumeStepKey, 2);  // a quit during a rerun's agent step
    EXPECT_TRUE(onboarding.shouldPresentOnAppearance());

    onboarding.prepareRerun();
    EXPECT_EQ(onboarding.resumeStep(), 0);
    EXPECT_TRUE(onboarding.completed()) << "a rerun keeps the completed flag";
    EXPECT_FALSE(onboarding.shouldPresentOnAppearance());
}

TEST(MainWindowPlacementTest, TheWindowFitsTheScreenItOpensOn) {
    const MainWindowFrame titleBar{0, 32, 0, 0};
    struct Case {
        const char* name;
        MainWindowArea available;
        MainWindowFrame frame;
        MainWindowPlacement expected;
    } cases[] = {
        // 1440 x 900 at scale 2, a 30-point panel at the top.
        {"small", {0, 30, 720, 420}, titleBar, {720, 388, {0, 62, 720, 388}}},
        {"full HD", {0, 0, 1920, 1050}, titleBar, {980, 680, {420, 161, 1080, 760}}},
        // A second screen to the right, a frame on every side.
        {"second screen", {1920, 0, 1280, 800}, {4, 24, 4, 4}, {980, 680, {1920 + 96 + 4, 6 + 24, 1080, 760}}},
        // Just room for the minimum.
        {"minimum", {0, 0, 980, 712}, titleBar, {980, 680, {0, 32, 980, 680}}},
        // No room at all still leaves a window of one point.
        {"none", {0, 0, 0, 0}, titleBar, {1, 1, {0, 32, 1, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(mainWindowPlacement(c.available, c.frame, 1080, 760, 980, 680), c.expected);
    }
}
