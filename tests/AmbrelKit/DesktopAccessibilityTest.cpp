// The desktop's motion and contrast settings reach the panel on the main
// scheduler, only when they change, and a result outliving its owner is
// dropped; a new scheme is told even where the appearance stays.

#include <QObject>

#include <optional>

#include <gtest/gtest.h>

#include "AmbrelKit/window/AmbrelDesktopAccessibility.h"
#include "PanelRenders.h"
#include "QuenbyCore/foundation/Clock.h"
#include "QuenbyCore/foundation/Scheduler.h"

using namespace ambrel;

TEST(DesktopAccessibility, SettingsArriveOnTheMainSchedulerAndOnlyChangesAreAnnounced) {
    quenby::ManualClock clock;
    quenby::ManualScheduler main(clock), worker(clock);
    int reads = 0, changes = 0;
    AmbrelDesktopAccessibility accessibility(main, &worker, [&] {
        ++reads;
        return AmbrelAccessibilitySettings{true, true};
    });
    QObject::connect(&accessibility, &AmbrelDesktopAccessibility::changed, [&] { ++changes; });
    EXPECT_EQ(reads, 0);  // not on the main thread
    worker.runUntilIdle();
    EXPECT_EQ(accessibility.settings(), AmbrelAccessibilitySettings{});
    main.runUntilIdle();
    EXPECT_EQ(accessibility.settings(), (AmbrelAccessibilitySettings{true, true}));
    EXPECT_EQ(changes, 1);

    accessibility.refresh();  // the same values: no announcement
    worker.runUntilIdle();
    main.runUntilIdle();
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(reads, 2);
}

// A scheme named where the palette shows the same look changes the settings,
// not the appearance: those who follow the scheme itself hear of it.
TEST(DesktopAccessibility, ANewSchemeIsToldEvenWhereTheAppearanceStays) {
    ambrel::testing::panelApplication();
    ASSERT_FALSE(AmbrelDesktopAccessibility::paletteIsDark());
    quenby::ManualClock clock;
    quenby::ManualScheduler main(clock);
    std::optional<bool> scheme;
    AmbrelDesktopAccessibility accessibility(main, &main, [&] {
        AmbrelAccessibilitySettings read;
        read.prefersDark = scheme;
        return read;
    });
    int changes = 0, settingsChanges = 0;
    QObject::connect(&accessibility, &AmbrelDesktopAccessibility::changed, [&] { ++changes; });
    QObject::connect(&accessibility, &AmbrelDesktopAccessibility::settingsChanged, [&] { ++settingsChanges; });
    main.runUntilIdle();
    EXPECT_EQ(settingsChanges, 0) << "nothing new";
    scheme = false;  // light, as the palette already is
    accessibility.refresh();
    main.runUntilIdle();
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(settingsChanges, 1);
    scheme = true;
    accessibility.refresh();
    main.runUntilIdle();
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(settingsChanges, 2);
}

TEST(DesktopAccessibility, AResultArrivingAfterTheOwnerIsGoneIsDropped) {
    quenby::ManualClock clock;
    quenby::ManualScheduler main(clock), worker(clock);
    {
        AmbrelDesktopAccessibility accessibility(main, &worker, [] { return AmbrelAccessibilitySettings{true, false}; });
        worker.runUntilIdle();
    }
    EXPECT_EQ(main.runUntilIdle(), 1u);  // runs and must not touch the destroyed owner
}

TEST(DesktopAccessibility, TheDesktopReaderAnswersWhateverIsInstalled) {
    // With or without the desktop's schemas, reading gives an answer without throwing.
    EXPECT_NO_THROW(AmbrelDesktopAccessibility::readDesktopSettings());
}

TEST(DesktopAccessibility, ThePortalSpeaksFirstThenGnomesSchemeThenItsTheme) {
    using V = AmbrelDesktopSettingValues;
    struct Case {
        const char* name;
        V values;
        AmbrelAccessibilitySettings expected;
    };
    const Case cases[] = {
        {"nothing said: the palette decides", V{}, {}},
        {"portal dark over GNOME light", V{.portalColorScheme = 1, .gnomeColorScheme = "prefer-light"}, {.prefersDark = true}},
        {"portal light over a dark theme", V{.portalColorScheme = 2, .gtkTheme = "Adwaita-dark"}, {.prefersDark = false}},
        {"portal without preference: GNOME's scheme", V{.portalColorScheme = 0, .gnomeColorScheme = "prefer-dark"},
         {.prefersDark = true}},
        {"GNOME default scheme: its dark theme", V{.gnomeColorScheme = "default", .gtkTheme = "Adwaita-dark"},
         {.prefersDark = true}},
        {"a light theme says nothing", V{.gnomeColorScheme = "default", .gtkTheme = "Adwaita"}, {}},
        {"high contrast from the portal", V{.portalColorScheme = 0, .portalContrast = 1}, {.highContrast = true}},
        {"high contrast from GNOME", V{.gnomeHighContrast = true}, {.highContrast = true}},
        {"high contrast from the theme", V{.gtkTheme = "HighContrast"}, {.highContrast = true}},
        {"dark high contrast theme", V{.gtkTheme = "HighContrastInverse-dark"}, {.highContrast = true, .prefersDark = true}},
        {"animations off", V{.enableAnimations = false}, {.reduceMotion = true}},
        {"portal reduced motion", V{.portalReducedMotion = 1, .enableAnimations = true}, {.reduceMotion = true}},
    };
    for (const Case& c : cases) EXPECT_EQ(resolvedAccessibility(c.values), c.expected) << c.name;
}
