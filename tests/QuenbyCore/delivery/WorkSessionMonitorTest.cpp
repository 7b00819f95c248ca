#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "DeliveryFixtures.h"
#include "QuenbyCore/delivery/ReturnBriefingDwellClock.h"
#include "QuenbyCore/delivery/WorkSessionMonitor.h"

using namespace quenby;
using namespace quenby::testing;

namespace {

constexpr const char* kAvailabilityChanged = "Test.availabilityChanged";

// One callback as the panel would see it.
struct Report {
    std::string what;  // "resume", "activity", "usage", "available", "ready"
    double seconds = 0;                // resume: absence length
    std::optional<Timestamp> time;     // usage/activity: last input time
    bool flag = false;                 // usage: available and ready; available; ready
};

// A started monitor on virtual time: the desktop and the idle time are set by
// the test, every report is recorded in order.
struct MonitorHarness {
    ManualClock clock{deliveryTime()};
    ManualScheduler scheduler{clock};
    NotificationCenter center;
    FakeActivityProbe probe;
    bool available = true;
    std::vector<Report> reports;
    std::unique_ptr<WorkSessionMonitor> monitor;

    MonitorHarness() {
        probe.clock = &clock;
        probe.lastInputAt = clock.now();
        WorkSessionMonitor::Callbacks callbacks;
        callbacks.onResume = [this](double s) { reports.push_back({"resume", s, {}, false}); };
        callbacks.onActivitySample = [this](Timestamp t) { reports.push_back({"activity", 0, t, false}); };
        callbacks.onUsageSample = [this](Timestamp, std::optional<Timestamp> input, bool ready) {
            reports.push_back({"usage", 0, input, ready});
        };
        callbacks.onAvailabilityChanged = [this](bool a) { reports.push_back({"available", 0, {}, a}); };
        callbacks.onReturnReadyChanged = [this](bool r) { reports.push_back({"ready", 0, {}, r}); };
        monitor = std::make_unique<WorkSessionMonitor>(scheduler, probe, [this] { return available; },
                                                       std::move(callbacks), center, kAvailabilityChanged);
    }

    Timestamp now() const { return clock.now(); }
    // The desktop becomes (un)available and says so, as the availability does.
    void setAvailable(bool value) {
        available = value;
        center.post(kAvailabilityChanged);
        scheduler.runUntilIdle();
    }
    void input() { probe.lastInputAt = clock.now(); }
    // The user's last input, `quiet` seconds without any, then the screen
    // locks. Answers the time of that input.
    Timestamp lastInputThenLock(double quiet) {
        const Timestamp at = now();
        input();
        scheduler.advance(quiet);
        setAvailable(false);
        return at;
    }
    std::vector<Report> take() { return std::exchange(reports, {}); }
    std::vector<double> resumes() const {
        std::vector<double> out;
        for (const auto& r : reports)
            if (r.what == "resume") out.push_back(r.seconds);
        return out;
    }
    std::vector<std::string> kinds(const std::vector<Report>& rs) const {
        std::vector<std::string> out;
        for (const auto& r : rs) out.push_back(r.what);
        return out;
    }
};

}  // namespace

TEST(WorkSessionMonitor, FirstSampleThenReadyAfterTheGrace) {
    MonitorHarness h;
    const Timestamp start = h.now();
    EXPECT_FALSE(h.monitor->deliveryActivity(start));
    EXPECT_FALSE(h.monitor->isReadyForReturn(start));

    h.monitor->start();
    auto first = h.take();
    ASSERT_EQ(h.kinds(first), (std::vector<std::string>{"available", "usage", "ready"}));
    EXPECT_TRUE(first[0].flag);
    EXPECT_EQ(first[1].time, start);
    EXPECT_FALSE(first[1].flag);
    EXPECT_FALSE(first[2].flag);
    EXPECT_FALSE(h.monitor->isReadyForReturn(start.addingSeconds(2.9)));

    h.scheduler.advance(2.9);
    EXPECT_TRUE(h.take().empty()) << "nothing before the grace ends";
    h.scheduler.advance(0.1);
    auto graceEnd = h.take();
    ASSERT_EQ(h.kinds(graceEnd), (std::vector<std::string>{"usage", "ready", "activity"}));
    EXPECT_TRUE(graceEnd[0].flag);
    EXPECT_TRUE(graceEnd[1].flag);
    EXPECT_EQ(graceEnd[2].time, start);
    EXPECT_TRUE(h.monitor->isReadyForReturn(h.now()));

    // From then on one sample every 5 seconds, without resumes.
    h.scheduler.advance(10);
    EXPECT_EQ(h.kinds(h.take()), (std::vector<std::string>{"usage", "activity", "usage", "activity"}));
    h.monitor->start();
    EXPECT_TRUE(h.take().empty()) << "a second start does nothing";
}

TEST(WorkSessionMonitor, TenMinuteLockGivesOneResumeAfterTheGrace) {
    MonitorHarness h;
    h.monitor->start();
    h.scheduler.advance(300);
    const Timestamp lastInput = h.lastInputThenLock(120);
    h.scheduler.advance(600);
    h.take();

    const Timestamp unlocked = h.now();
    h.input();
    h.setAvailable(true);
    EXPECT_TRUE(h.resumes().empty()) << "not before 3 seconds of availability";
    EXPECT_FALSE(h.monitor->isReadyForReturn(unlocked));
    h.scheduler.advance(3);
    const auto reports = h.take();
    std::vector<std::string> order;
    for (const auto& r : reports)
        if (r.what == "resume" || r.what == "ready") order.push_back(r.what);
    ASSERT_EQ(order, (std::vector<std::string>{"resume", "ready"})) << "ready follows the resume in one sample";
    for (const auto& r : reports) {
        if (r.what == "resume") {
            EXPECT_DOUBLE_EQ(r.seconds, unlocked.secondsSince(lastInput));
        }
    }
    EXPECT_DOUBLE_EQ(unlocked.secondsSince(lastInput), 720);

    h.scheduler.advance(60);
    EXPECT_TRUE(h.resumes().empty());
}

TEST(WorkSessionMonitor, UnlockLockUnlockGivesOneResumeFromTheFirstAbsence) {
    MonitorHarness h;
    h.monitor->start();
    h.scheduler.advance(60);
    const Timestamp lastInput = h.lastInputThenLock(120);
    h.scheduler.advance(600);
    h.input();
    h.setAvailable(true);
    h.scheduler.advance(2);
    h.setAvailable(false);
    h.scheduler.advance(60);
    const Timestamp secondUnlock = h.now();
    h.input();
    h.setAvailable(true);
    h.scheduler.advance(30);
    EXPECT_EQ(h.resumes(), (std::vector<double>{secondUnlock.secondsSince(lastInput)}));
}

TEST(WorkSessionMonitor, StartedWhileLockedMeasuresFromTheFirstSample) {
    MonitorHarness h;
    h.available = false;
    h.probe.lastInputAt.reset();
    h.probe.idle.reset();
    const Timestamp start = h.now();
    h.monitor->start();
    h.scheduler.advance(200);
    const Timestamp unlocked = h.now();
    h.setAvailable(true);
    h.scheduler.advance(3);
    EXPECT_EQ(h.resumes(), (std::vector<double>{unlocked.secondsSince(start)}));
}

TEST(WorkSessionMonitor, ReturnsAtTheKeyboardAfterLongIdle) {
    struct Case {
        double longIdle;
        double shortIdle;
        bool resumes;
    } cases[] = {{800, 5, true}, {700, 5, false}, {720, 20, true}, {720, 20.1, false}, {719.9, 0, false}};
    for (const auto& c : cases) {
        MonitorHarness h;
        // The last input long before the start: the sample at 15 s reads `longIdle`.
        h.probe.lastInputAt = h.now().addingSeconds(15 - c.longIdle);
        h.monitor->start();
        h.scheduler.advance(15);
        const Timestamp longSample = h.now();
        h.take();
        h.probe.lastInputAt = h.now().addingSeconds(5 - c.shortIdle);
        h.scheduler.advance(5);
        if (c.resumes) {
            // Reported on that very sample: the desktop had long been available.
            ASSERT_EQ(h.resumes().size(), 1u) << c.longIdle << " then " << c.shortIdle;
            EXPECT_DOUBLE_EQ(h.resumes()[0], h.now().secondsSince(longSample.addingSeconds(-c.longIdle)));
        } else {
            EXPECT_TRUE(h.resumes().empty()) << c.longIdle << " then " << c.shortIdle;
        }
    }
}

TEST(WorkSessionMonitor, IdleReadingsOutsideTheValidRangeAreUnknown) {
    struct Case {
        double idle;
        bool valid;
    } cases[] = {{2'592'000, true}, {2'592'000.5, false}, {-1, false}, {std::nan(""), false}, {0, true}};
    for (const auto& c : cases) {
        MonitorHarness h;
        h.probe.clock = nullptr;
        h.probe.idle = c.idle;
        h.monitor->start();
        h.scheduler.advance(3);
        h.take();
        h.scheduler.advance(5);
        const auto reports = h.take();
        ASSERT_EQ(reports[0].what, "usage");
        EXPECT_EQ(reports[0].time.has_value(), c.valid) << c.idle;
        EXPECT_EQ(reports.size(), c.valid ? 2u : 1u) << "an activity sample only for a valid reading";
        const auto activity = h.monitor->deliveryActivity(h.now());
        ASSERT_TRUE(activity);
        EXPECT_EQ(activity->idleDuration.has_value(), c.valid) << c.idle;
    }
}

TEST(WorkSessionMonitor, DeliveryActivityCarriesTheResumeForItsGrace) {
    MonitorHarness h;
    const Timestamp start = h.now();
    h.probe.clock = nullptr;
    h.probe.idle = 30;
    h.monitor->start();
    h.scheduler.advance(14);
    auto activity = h.monitor->deliveryActivity(h.now());
    ASSERT_TRUE(activity);
    EXPECT_EQ(*activity, (SingleReminderDeliveryPolicy::Activity{h.now(), 30.0, true, start}));
    EXPECT_EQ(SingleReminderDeliveryPolicy::waitReason(activity, {}, {}, h.now()),
              SingleReminderWaitReason::resumedRecently);
    h.scheduler.advance(1);
    EXPECT_EQ(SingleReminderDeliveryPolicy::waitReason(h.monitor->deliveryActivity(h.now()), {}, {}, h.now()),
              std::nullopt);
    // Availability is read at the call, not taken from the last sample.
    h.available = false;
    EXPECT_FALSE(h.monitor->deliveryActivity(h.now())->sessionIsActive);
}

TEST(WorkSessionMonitor, StopForgetsEverythingAndReportsOnce) {
    for (const bool notify : {false, true}) {
        MonitorHarness h;
        h.monitor->start();
        h.scheduler.advance(20);
        h.take();
        h.monitor->stop(notify);
        const auto reports = h.take();
        const std::vector<std::string> expected =
            notify ? std::vector<std::string>{"usage", "available", "ready"} : std::vector<std::string>{"usage", "ready"};
        ASSERT_EQ(h.kinds(reports), expected);
        EXPECT_FALSE(reports[0].time);
        EXPECT_FALSE(reports[0].flag);
        EXPECT_FALSE(reports.back().flag);
        EXPECT_EQ(h.scheduler.pendingCount(), 0u) << "no timer left";
        EXPECT_FALSE(h.monitor->deliveryActivity(h.now()));
        EXPECT_FALSE(h.monitor->isReadyForReturn(h.now()));
        EXPECT_FALSE(h.monitor->gate().availableSince());
        h.setAvailable(false);
        h.scheduler.advance(60);
        EXPECT_TRUE(h.take().empty()) << "no longer observing";

        // A new start reports availability and readiness again.
        h.monitor->start();
        EXPECT_EQ(h.kinds(h.take()), (std::vector<std::string>{"available", "usage", "ready"}));
    }
}

TEST(WorkSessionMonitor, DestroyedMonitorLeavesNoTimerBehind) {
    MonitorHarness h;
    h.monitor->start();
    h.monitor.reset();
    EXPECT_EQ(h.scheduler.pendingCount(), 0u);
    h.center.post(kAvailabilityChanged);
    h.scheduler.advance(10);
    EXPECT_TRUE(h.reports.empty() || h.kinds(h.reports) == (std::vector<std::string>{"available", "usage", "ready"}));
}

TEST(WorkSessionMonitor, ProactiveContextFromTheDesktop) {
    const auto permitAt = [](Timestamp assessed, std::optional<std::string> foreground = "org.example.Editor") {
        ProactiveReminderPermit p;
        p.assessedAt = assessed;
        p.foregroundBundleID = std::move(foreground);
        return std::optional<ProactiveReminderPermit>(p);
    };
    struct Case {
        const char* name;
        bool start = true;
        double runFor = 60;
        bool available = true;
        std::optional<double> idle = 30;
        std::optional<bool> mirroring = false;
        std::optional<std::string> frontmost = "org.example.Editor";
        bool withPermit = true;
        double assessedAgo = 10;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {.name = "calm desktop"},
        {.name = "not started", .start = false, .expected = "delivery_session_unavailable"},
        {.name = "no permit", .withPermit = false, .expected = "delivery_session_unavailable"},
        {.name = "within the grace", .runFor = 2.9, .assessedAgo = 0, .expected = "delivery_session_unavailable"},
        {.name = "desktop unavailable", .available = false, .expected = "delivery_session_unavailable"},
        {.name = "idle unknown", .idle = std::nullopt, .expected = "delivery_session_unavailable"},
        {.name = "input 1 s after the assessment", .idle = 9, .expected = std::nullopt},
        {.name = "input 1.5 s after the assessment", .idle = 8.5,
         .expected = "delivery_activity_changed_after_assessment"},
        {.name = "another application", .frontmost = "org.example.Browser", .expected = "delivery_foreground_changed"},
        {.name = "no frontmost application", .frontmost = std::nullopt, .expected = "delivery_foreground_changed"},
        {.name = "mirroring unknown", .mirroring = std::nullopt, .expected = "delivery_display_state_unavailable"},
        {.name = "mirrored display", .mirroring = true, .expected = "delivery_display_mirroring"},
    };
    for (const auto& c : cases) {
        MonitorHarness h;
        h.probe.clock = nullptr;
        h.probe.idle = c.idle;
        h.probe.mirroring = c.mirroring;
        h.probe.frontmost = c.frontmost;
        if (c.start) h.monitor->start();
        h.scheduler.advance(c.runFor);
        h.available = c.available;
        const auto permit = c.withPermit ? permitAt(h.now().addingSeconds(-c.assessedAgo)) : std::nullopt;
        EXPECT_EQ(h.monitor->proactiveDenial(permit, h.now()), c.expected) << c.name;
    }
}

// A desktop whose activity cannot be read (a Wayland session): returns after
// a lock are still recognised and briefings may show, proactive cards may not.
TEST(WorkSessionMonitor, UnreadableDesktopStillServesReturns) {
    MonitorHarness h;
    h.probe.clock = nullptr;
    h.probe.idle.reset();
    h.probe.mirroring.reset();
    h.probe.frontmost.reset();
    h.monitor->start();
    h.scheduler.advance(3);
    EXPECT_TRUE(h.monitor->isReadyForReturn(h.now()));
    const Timestamp locked = h.now();
    h.setAvailable(false);
    h.scheduler.advance(900);
    const Timestamp unlocked = h.now();
    h.setAvailable(true);
    h.scheduler.advance(3);
    EXPECT_EQ(h.resumes(), (std::vector<double>{unlocked.secondsSince(locked)}));
    EXPECT_TRUE(h.monitor->isReadyForReturn(h.now()));

    ProactiveReminderPermit permit;
    permit.assessedAt = h.now();
    permit.foregroundBundleID = "org.example.Editor";
    EXPECT_EQ(h.monitor->proactiveDenial(permit, h.now()), "delivery_session_unavailable");
}

TEST(ReturnBriefingDwellClock, CountsOnlyVisibleTime) {
    const Timestamp now = deliveryTime();
    struct Case {
        const char* name;
        double remaining;
        std::optional<double> startedAgo;
        double expected;
    } cases[] = {
        {"50 s visible of 36", 36, 50, 0},
        {"10 s visible", 36, 10, 26},
        {"started in the future", 36, -5, 36},
        {"paused clock", 20, std::nullopt, 20},
    };
    for (const auto& c : cases) {
        ReturnBriefingDwellClock clock{c.remaining, {}};
        if (c.startedAgo) clock.startedAt = now.addingSeconds(-*c.startedAgo);
        clock.pause(now);
        EXPECT_DOUBLE_EQ(clock.remaining, c.expected) << c.name;
        EXPECT_FALSE(clock.startedAt) << c.name;
    }

    // Visible 10 s, hidden 100 s, visible 5 s: the hidden stretch is not counted.
    ReturnBriefingDwellClock clock;
    EXPECT_EQ(clock.remaining, 36);
    clock.startedAt = now;
    clock.pause(now.addingSeconds(10));
    clock.pause(now.addingSeconds(110));
    EXPECT_DOUBLE_EQ(clock.remaining, 26);
    clock.startedAt = now.addingSeconds(110);
    clock.pause(now.addingSeconds(115));
    EXPECT_DOUBLE_EQ(clock.remaining, 21);
}
