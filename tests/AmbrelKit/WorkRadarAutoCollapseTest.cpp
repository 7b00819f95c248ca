#include <QApplication>
#include <QEvent>
#include <QMenu>
#include <QWidget>

#include <gtest/gtest.h>

#include "AmbrelKit/radar/WorkRadarAutoCollapse.h"
#include "PanelRenders.h"
#include "QuenbyCore/foundation/Clock.h"
#include "QuenbyCore/foundation/Preferences.h"
#include "QuenbyCore/foundation/Scheduler.h"

namespace ambrel {
namespace {

using Delay = WorkRadarAutoCollapseDelay;

TEST(WorkRadarAutoCollapseDelayTest, ResolvesStoredSecondsToTheNearestOption) {
    struct Case {
        std::optional<int64_t> stored;
        int seconds;
    };
    for (const Case& c : {Case{std::nullopt, 30}, Case{-5, 30}, Case{0, 0}, Case{1, 15}, Case{10, 15}, Case{22, 15},
                          Case{23, 30}, Case{45, 60}, Case{90, 120}, Case{1000, 900}, Case{1050, 1200},
                          Case{5000, 1800}, Case{600, 600}}) {
        EXPECT_EQ(Delay::resolved(c.stored).rawValue, c.seconds) << c.stored.value_or(-999);
    }
}

TEST(WorkRadarAutoCollapseDelayTest, OptionsSliderAndTitles) {
    ASSERT_EQ(Delay::options().size(), 17u);
    EXPECT_EQ(Delay::options()[3].rawValue, 60);
    EXPECT_EQ(Delay::options()[12].rawValue, 600);
    EXPECT_EQ(Delay::options().back().rawValue, 1800);

    EXPECT_EQ(Delay::fromSliderPosition(std::nan("")).rawValue, 30);
    EXPECT_EQ(Delay::fromSliderPosition(-3).rawValue, 0);
    EXPECT_EQ(Delay::fromSliderPosition(2.5).rawValue, 60);
    EXPECT_EQ(Delay::fromSliderPosition(99).rawValue, 1800);
    EXPECT_EQ(Delay{45}.sliderPosition(), 2);
    EXPECT_EQ(Delay{120}.sliderPosition(), 4);

    EXPECT_EQ(Delay{0}.title(), "从不");
    EXPECT_EQ(Delay{15}.title(), "15 秒");
    EXPECT_EQ(Delay{60}.title(), "1 分钟");
    EXPECT_EQ(Delay{90}.title(), "1 分 30 秒");
    EXPECT_EQ(Delay{1500}.title(), "25 分钟");
}

TEST(WorkRadarAutoCollapseDelayTest, OnlyAStoredNumberIsRead) {
    quenby::InMemoryPreferences defaults;
    EXPECT_EQ(Delay::read(defaults).rawValue, 30);
    for (const auto& [stored, seconds] : std::vector<std::pair<nlohmann::json, int>>{
             {"60", 30}, {true, 30}, {nlohmann::json::array(), 30}, {60, 60}, {59.6, 60}, {0, 0}, {-1, 30}}) {
        defaults.set(Delay::defaultsKey, stored);
        EXPECT_EQ(Delay::read(defaults).rawValue, seconds) << stored.dump();
    }
}

TEST(WorkRadarAutoCollapseClockTest, CountsFromTheFirstChanceAndRestartsOnlyWhenTheDelayChanges) {
    WorkRadarAutoCollapseClock clock;
    clock.update(Delay{30}, true, 100);
    EXPECT_EQ(clock.deadline, 130);
    clock.update(Delay{30}, true, 110);  // later updates keep the deadline
    EXPECT_EQ(clock.deadline, 130);
    clock.update(Delay{60}, true, 120);  // a new delay starts over
    EXPECT_EQ(clock.deadline, 180);
    clock.update(Delay{60}, false, 125);  // a pause discards the remaining time
    EXPECT_FALSE(clock.deadline);
    clock.update(Delay{60}, true, 200);
    EXPECT_EQ(clock.deadline, 260);
    clock.update(Delay::never(), true, 210);
    EXPECT_FALSE(clock.deadline);
}

// The monitor over a plain window on virtual time.
class AutoCollapseMonitorTest : public ::testing::Test {
protected:
    void SetUp() override {
        testing::panelApplication();
        owned = std::make_unique<QWidget>();
        // Away from the offscreen pointer at the origin.
        owned->setGeometry(600, 300, 404, 500);
        owned->show();
        monitor = std::make_unique<WorkRadarAutoCollapseMonitor>(owned.get(), defaults, main, [this] { return eligible; },
                                                                 [this] { ++collapses; });
    }
    void TearDown() override {
        monitor.reset();
        owned.reset();
    }
    void pointer(bool inside) {
        QEvent event(inside ? QEvent::Enter : QEvent::Leave);
        QApplication::sendEvent(owned.get(), &event);
    }

    quenby::ManualClock clock;
    quenby::ManualScheduler main{clock};
    quenby::InMemoryPreferences defaults;
    std::unique_ptr<QWidget> owned;
    bool eligible = true;
    int collapses = 0;
    std::unique_ptr<WorkRadarAutoCollapseMonitor> monitor;
};

TEST_F(AutoCollapseMonitorTest, FoldsOnceAfterTheDelayWithThePointerOutside) {
    monitor->update();
    EXPECT_TRUE(monitor->isTracking());
    main.advance(29.9);
    EXPECT_EQ(collapses, 0);
    main.advance(0.2);
    EXPECT_EQ(collapses, 1);
    main.advance(100);
    EXPECT_EQ(collapses, 1);  // no deadline is left once it fired and nothing updated
    // Still eligible (the fold did not happen): the next update waits a full delay again.
    monitor->update();
    main.advance(29);
    EXPECT_EQ(collapses, 1);
    main.advance(1.1);
    EXPECT_EQ(collapses, 2);
}

TEST_F(AutoCollapseMonitorTest, PointerInsideHoldsTheCountdownAndLeavingStartsTheFullDelay) {
    monitor->update();
    main.advance(20);
    pointer(true);
    EXPECT_FALSE(monitor->clock().deadline);
    main.advance(100);
    EXPECT_EQ(collapses, 0);
    pointer(false);
    main.advance(29);
    EXPECT_EQ(collapses, 0);
    main.advance(1.1);
    EXPECT_EQ(collapses, 1);
}

TEST_F(AutoCollapseMonitorTest, AnOpenPopupHoldsTheCountdown) {
    monitor->update();
    QMenu menu;
    menu.addAction("status");
    menu.popup(QPoint(10, 10));
    QApplication::processEvents();
    EXPECT_EQ(monitor->interactionCount(), 1u);
    main.advance(60);
    EXPECT_EQ(collapses, 0);
    menu.hide();
    QApplication::processEvents();
    EXPECT_EQ(monitor->interactionCount(), 0u);
    main.advance(29);
    EXPECT_EQ(collapses, 0);
    main.advance(1.1);
    EXPECT_EQ(collapses, 1);
}

TEST_F(AutoCollapseMonitorTest, ChangingTheSettingRestartsWhileTheSameValueOrAnotherKeyDoesNot) {
    monitor->update();
    main.advance(20);
    defaults.set(Delay::defaultsKey, 30);  // the same value
    defaults.set("ambrel.somethingElse", 1);
    main.runUntilIdle();
    main.advance(10.1);
    EXPECT_EQ(collapses, 1);

    monitor->update();
    main.advance(20);
    defaults.set(Delay::defaultsKey, 60);
    main.runUntilIdle();
    main.advance(59);
    EXPECT_EQ(collapses, 1);
    main.advance(1.1);
    EXPECT_EQ(collapses, 2);

    defaults.set(Delay::defaultsKey, 0);  // never: no tracking, no countdown
    main.runUntilIdle();
    monitor->update();
    EXPECT_FALSE(monitor->isTracking());
    main.advance(5000);
    EXPECT_EQ(collapses, 2);
}

TEST_F(AutoCollapseMonitorTest, SessionOffClearsTheCountdownAndOnStartsAFullDelay) {
    monitor->update();
    main.advance(25);
    monitor->sessionAvailable = false;
    monitor->update();
    EXPECT_FALSE(monitor->isTracking());
    EXPECT_FALSE(monitor->hasScheduledDeadline());
    main.advance(100);
    EXPECT_EQ(collapses, 0);
    monitor->sessionAvailable = true;
    monitor->update();
    main.advance(29);
    EXPECT_EQ(collapses, 0);
    main.advance(1.1);
    EXPECT_EQ(collapses, 1);
}

TEST_F(AutoCollapseMonitorTest, NotEligibleOrAVisibleChildWindowMeansNoCountdown) {
    eligible = false;
    monitor->update();
    main.advance(100);
    EXPECT_EQ(collapses, 0);
    eligible = true;
    QWidget child(owned.get(), Qt::Tool);
    child.show();
    monitor->update();
    main.advance(100);
    EXPECT_EQ(collapses, 0);
    child.hide();
    monitor->update();
    main.advance(30.1);
    EXPECT_EQ(collapses, 1);
}

TEST_F(AutoCollapseMonitorTest, AStaleDeadlineDoesNothingAfterTheMonitorIsGone) {
    monitor->update();
    monitor.reset();
    main.advance(100);
    EXPECT_EQ(collapses, 0);
}

}  // namespace
}  // namespace ambrel
