// The surfaces' timers on their own, on virtual time.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AmbrelKit/model/AmbrelSurfaceTimers.h"
#include "QuenbyCore/foundation/Scheduler.h"

namespace ambrel::testing {
namespace {

using namespace quenby;

struct SurfaceTimers : ::testing::Test {
    ManualClock clock;
    ManualScheduler main{clock};
    AmbrelSurfaceTimers timers{main};
};

TEST_F(SurfaceTimers, CancellingAllStopsEverySurfaceTimerButNotTheDragGate) {
    std::vector<std::string> fired;
    const std::vector<std::pair<const char*, AmbrelPanelTimer*>> all = {
        {"retreat", &timers.suggestionRetreat},  {"greeting", &timers.greetingTransition},
        {"hover", &timers.greetingHoverAdvance}, {"preview", &timers.briefingPreview},
        {"dismiss", &timers.briefingDismiss},
    };
    for (const auto& [name, timer] : all) timer->arm(1, [&fired, name = std::string(name)] { fired.push_back(name); });
    timers.dragMoved();
    timers.dragEnded(2);
    timers.cancelAll();
    for (const auto& [name, timer] : all) EXPECT_FALSE(timer->isArmed()) << name;
    main.advance(1);
    EXPECT_TRUE(fired.empty());
    EXPECT_TRUE(timers.suppressesTap());
    main.advance(1);
    EXPECT_FALSE(timers.suppressesTap());
}

TEST_F(SurfaceTimers, ATapIsSuppressedFromTheDragUntilShortlyAfterItEnds) {
    EXPECT_FALSE(timers.suppressesTap());
    timers.dragMoved();
    main.advance(10);  // a long drag: still moving
    EXPECT_TRUE(timers.suppressesTap());
    timers.dragEnded(0.14);
    main.advance(0.1);
    EXPECT_TRUE(timers.suppressesTap());
    timers.dragMoved();  // a new drag before the gate opened: its end counts from the new end
    timers.dragEnded(0.14);
    main.advance(0.1);
    EXPECT_TRUE(timers.suppressesTap());
    main.advance(0.04);
    EXPECT_FALSE(timers.suppressesTap());
}

}  // namespace
}  // namespace ambrel::testing
