// The desktop's motion and contrast settings reach the panel on the main
// scheduler, only when they change, and a result outliving its owner is dropped.

#include <gtest/gtest.h>

#include "AmbrelKit/panel/AmbrelDesktopAccessibility.h"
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
