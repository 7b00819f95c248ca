#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "QuenbyCore/capture/CaptureHeartbeat.h"

namespace quenby {
namespace {

// A scheduler whose long timers (half a second or more) fire `early`
// seconds before their time, as a coarse timer of the main loop may.
class EarlyScheduler final : public Scheduler {
public:
    EarlyScheduler(ManualScheduler& inner, double early) : inner_(inner), early_(early) {}
    TaskId post(std::function<void()> task) override { return inner_.post(std::move(task)); }
    TaskId postAfter(double seconds, std::function<void()> task, TimerClock clock = TimerClock::wall) override {
        return inner_.postAfter(seconds >= 0.5 ? seconds - early_ : seconds, std::move(task), clock);
    }
    void cancel(TaskId id) override { inner_.cancel(id); }
    const Clock& clock() const override { return inner_.clock(); }

private:
    ManualScheduler& inner_;
    double early_;
};

struct HeartbeatFixture {
    explicit HeartbeatFixture(double early = 0)
        : scheduler(main, early),
          heartbeat(scheduler, [this] { return outlook; },
                    [this] {
                        ticks.push_back(sinceStart());
                        if (onTick) onTick();
                    }) {}

    double sinceStart() const { return clock.now().secondsSince(start); }
    void advanceTo(double seconds) { main.advance(start.addingSeconds(seconds).secondsSince(clock.now())); }

    ManualClock clock;
    ManualScheduler main{clock};
    EarlyScheduler scheduler;
    const Timestamp start = clock.now();
    CaptureHeartbeat::Outlook outlook{.lastInteractionAt = start};
    std::vector<double> ticks;  // seconds since start
    std::function<void()> onTick;
    CaptureHeartbeat heartbeat;
};

const std::optional<std::string> kEditor = std::string("org.example.editor");

// An ordinary application's heartbeat comes 1.5 s after the last capture or
// heartbeat while its user was busy within 30 s, 4 s within 90 s, else 12 s;
// each heartbeat that found nothing new doubles that, never past 12 s.
TEST(CaptureHeartbeat, ACaptureIsDueOnceItsIntervalHasPassedSinceTheLaterOfTheLastCaptureAndHeartbeat) {
    struct Case {
        const char* name;
        std::optional<double> capture, heartbeat;  // seconds since start
        int backoffs;
        double at, sinceInteraction;
        bool due;
    };
    const Case cases[] = {
        {"nothing read yet", std::nullopt, std::nullopt, 0, 0, 0, true},
        {"before the busy interval", 0, std::nullopt, 0, 1.4, 1, false},
        {"at the busy interval", 0, std::nullopt, 0, 1.5, 1, true},
        {"counted from the later heartbeat", 0, 1, 0, 2.0, 1, false},
        {"counted from the later capture", 1, 0, 0, 2.0, 1, false},
        {"a quieter user waits longer", 0, std::nullopt, 0, 3.9, 60, false},
        {"doubled once", 0, std::nullopt, 1, 2.9, 1, false},
        {"doubled once, passed", 0, std::nullopt, 1, 3.0, 1, true},
        {"backoff stops at the idle interval", 0, std::nullopt, 4, 12.0, 1, true},
        {"idle user", 0, std::nullopt, 0, 11.9, 120, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HeartbeatFixture f;
        if (c.capture) f.heartbeat.noteCapture(f.start.addingSeconds(*c.capture));
        if (c.heartbeat) f.heartbeat.noteHeartbeat(f.start.addingSeconds(*c.heartbeat));
        for (int i = 0; i < c.backoffs; ++i) f.heartbeat.backOff();
        const Timestamp at = f.start.addingSeconds(c.at);
        EXPECT_EQ(f.heartbeat.captureIsDueAt(at, kEditor, at.addingSeconds(-c.sinceInteraction)), c.due);
    }
}

TEST(CaptureHeartbeat, AResetBackoffBringsThePlainIntervalBack) {
    HeartbeatFixture f;
    f.heartbeat.noteCapture(f.start);
    for (int i = 0; i < 3; ++i) f.heartbeat.backOff();
    const Timestamp at = f.start.addingSeconds(1.5);
    EXPECT_FALSE(f.heartbeat.captureIsDueAt(at, kEditor, at));
    f.heartbeat.resetBackoff();
    EXPECT_TRUE(f.heartbeat.captureIsDueAt(at, kEditor, at));
}

TEST(CaptureHeartbeat, ScheduledCapturesKeepTheMinimumIntervalAfterTheLastCapture) {
    HeartbeatFixture f;
    EXPECT_EQ(f.heartbeat.waitBeforeCapture(f.start), std::nullopt);
    f.heartbeat.noteCapture(f.start);
    EXPECT_NEAR(f.heartbeat.waitBeforeCapture(f.start.addingSeconds(0.2)).value_or(-1), 0.35, 1e-9);
    EXPECT_EQ(f.heartbeat.waitBeforeCapture(f.start.addingSeconds(0.55)), std::nullopt);
    // A capture time ahead of the clock (the clock was set back) holds nothing up.
    EXPECT_EQ(f.heartbeat.waitBeforeCapture(f.start.addingSeconds(-0.1)), std::nullopt);
    // A heartbeat that only looked at the event count is no capture.
    HeartbeatFixture g;
    g.heartbeat.noteHeartbeat(g.start);
    EXPECT_EQ(g.heartbeat.waitBeforeCapture(g.start.addingSeconds(0.1)), std::nullopt);
}

// The tick runs on whole seconds after the previous one, and only on those
// where a usage pulse or a heartbeat capture may be due.
TEST(CaptureHeartbeat, TheTickRunsOnlyOnTheSecondsWhereSomethingMayBeDue) {
    struct Case {
        const char* name;
        bool sampling;
        std::optional<double> lastPulse;  // seconds since start
        bool mayCapture;
        std::optional<double> lastCapture;
        std::vector<double> ticks;  // within the first 4.5 s
    };
    const Case cases[] = {
        {"nothing to do: no tick", false, std::nullopt, false, std::nullopt, {}},
        {"sampling without a pulse yet: every second", true, std::nullopt, false, std::nullopt, {1, 2, 3, 4}},
        {"a pulse just taken: the next after the sampling interval, less the slack", true, 0, false, std::nullopt,
         {}},
        {"not sampling with a pulse kept: the next tick forgets it", false, 0, false, std::nullopt, {1, 2, 3, 4}},
        {"a heartbeat due 1.5 s after a capture: at the whole second after", false, std::nullopt, true, 0, {2, 4}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HeartbeatFixture f;
        f.outlook.sampling = c.sampling;
        if (c.lastPulse) f.outlook.lastPulse = f.start.addingSeconds(*c.lastPulse);
        f.outlook.mayCapture = c.mayCapture;
        f.outlook.activeBundleIdentifier = kEditor;
        if (c.lastCapture) f.heartbeat.noteCapture(f.start.addingSeconds(*c.lastCapture));
        // Each tick of the heartbeat case stands for a capture it started.
        if (c.mayCapture) f.onTick = [&f] { f.heartbeat.noteCapture(f.clock.now()); };
        f.heartbeat.restart();
        f.heartbeat.reschedule();
        f.advanceTo(4.5);
        EXPECT_EQ(f.ticks, c.ticks);
    }
}

TEST(CaptureHeartbeat, APulseTakenComesDueOnTheSecondHalfASecondBeforeTheSamplingInterval) {
    HeartbeatFixture f;
    f.outlook.sampling = true;
    // Each tick takes a pulse: the sampling interval (5 s) from it, less the
    // half second of slack, rounds up to whole seconds after that tick.
    f.onTick = [&f] { f.outlook.lastPulse = f.clock.now(); };
    f.heartbeat.restart();
    f.heartbeat.reschedule();
    f.advanceTo(5.9);
    EXPECT_EQ(f.ticks, std::vector<double>{1});
    f.advanceTo(6);
    EXPECT_EQ(f.ticks, (std::vector<double>{1, 6}));
}

TEST(CaptureHeartbeat, ReschedulingBringsTheTickForwardButNeverPutsItOff) {
    HeartbeatFixture f;
    f.outlook.sampling = true;
    f.outlook.lastPulse = f.start;
    f.heartbeat.restart();
    f.heartbeat.reschedule();  // usage: at 5 s
    f.outlook.mayCapture = true;
    f.outlook.activeBundleIdentifier = kEditor;
    f.heartbeat.noteCapture(f.start);
    f.heartbeat.reschedule();  // heartbeat: at 2 s
    f.outlook = {.lastInteractionAt = f.start};
    f.heartbeat.reschedule();  // nothing due any more: the armed tick stays
    f.advanceTo(4.5);
    EXPECT_EQ(f.ticks, std::vector<double>{2});
}

// An interaction after a long quiet brings the heartbeat forward; keys in a
// row, each within the recent time of the one before, leave it where it is.
TEST(CaptureHeartbeat, AnInteractionAfterAQuietBringsTheTickForward) {
    HeartbeatFixture f;
    f.outlook.mayCapture = true;
    f.outlook.activeBundleIdentifier = kEditor;
    const Timestamp longAgo = f.start.addingSeconds(-100);
    f.outlook.lastInteractionAt = longAgo;
    f.heartbeat.restart();
    f.heartbeat.noteCapture(f.start);
    f.heartbeat.reschedule();  // idle: at 12 s
    f.advanceTo(0.2);
    f.outlook.lastInteractionAt = f.clock.now();
    f.heartbeat.rescheduleAfterInteraction(longAgo);  // busy: at 2 s
    f.advanceTo(0.6);
    const Timestamp previous = f.outlook.lastInteractionAt;
    f.outlook.lastInteractionAt = f.clock.now();
    f.heartbeat.rescheduleAfterInteraction(previous);
    f.advanceTo(2.5);
    EXPECT_EQ(f.ticks, std::vector<double>{2});
}

TEST(CaptureHeartbeat, ACancelledOrDestroyedHeartbeatDoesNotTick) {
    HeartbeatFixture f;
    f.outlook.sampling = true;
    f.heartbeat.restart();
    f.heartbeat.reschedule();
    f.heartbeat.cancel();
    f.advanceTo(3);
    EXPECT_TRUE(f.ticks.empty());

    ManualClock clock;
    ManualScheduler main{clock};
    int ticks = 0;
    auto heartbeat = std::make_unique<CaptureHeartbeat>(
        main, [] { return CaptureHeartbeat::Outlook{.sampling = true}; }, [&ticks] { ++ticks; });
    heartbeat->restart();
    heartbeat->reschedule();
    EXPECT_EQ(main.pendingCount(), 1u);
    heartbeat.reset();
    main.advance(3);
    EXPECT_EQ(ticks, 0);
}

// A timer that fires early waits out the rest instead of ticking before its
// second, where the usage pulse would not be due yet.
TEST(CaptureHeartbeat, ATimerThatFiresEarlyTicksOnItsSecondAnyway) {
    HeartbeatFixture f(/*early=*/0.3);
    f.outlook.sampling = true;
    f.heartbeat.restart();
    f.heartbeat.reschedule();
    f.advanceTo(0.99);
    EXPECT_TRUE(f.ticks.empty());
    f.advanceTo(1);
    EXPECT_EQ(f.ticks, std::vector<double>{1});
}

}  // namespace
}  // namespace quenby
