#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <mutex>
#include <set>

#include "CaptureCoordinatorTestSupport.h"

namespace quenby {
namespace {

using quenby::testing::CoordinatorFixture;

// Seconds since `origin`, to the millisecond, as text.
std::string offset(Timestamp at, Timestamp origin) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", std::round(at.secondsSince(origin) * 1000) / 1000);
    return text;
}

std::string joined(const std::vector<std::string>& parts) {
    std::string out;
    for (const auto& p : parts) out += (out.empty() ? "" : " ") + p;
    return out;
}

// Moves virtual time task by task, letting each capture finish at the time it
// started, so that when things happen does not depend on the worker's speed.
void runFor(CoordinatorFixture& f, double seconds) {
    const Timestamp end = f.clock.now().addingSeconds(seconds);
    while (auto due = f.main.nextDueTime()) {
        if (*due > end) break;
        // The clock's own advance moves uptime too, as usage sampling expects.
        f.clock.advance(std::max(0.0, due->secondsSince(f.clock.now())));
        f.settle();
    }
    f.clock.advance(std::max(0.0, end.secondsSince(f.clock.now())));
    f.settle();
}

// What a session of input, idleness, switches, a pause, a system panel and a
// lock shows from outside: when the window was read, when usage was sampled
// (the desktop's idle time is asked at a usage sample that has a recent
// capture to go on), and the usage intervals written.
struct ScheduleRecord {
    std::string reads, usageSamples, intervals;
};

ScheduleRecord runScriptedSession(bool countEvents) {
    CoordinatorFixture f;
    if (countEvents) f.ax.countEvents(4242);
    const Timestamp origin = f.clock.now();
    std::mutex mutex;
    std::set<int64_t> readTimes;
    f.ax.setReadHook([&](std::string_view) {
        std::lock_guard lock(mutex);
        readTimes.insert(f.clock.now().microseconds());
    });
    f.secondsSinceInput = 0;
    f.coordinator->start();
    f.settle();
    runFor(f, 3);
    f.input->type("a");
    f.settle();
    runFor(f, 2.37);
    f.input->type("b");  // between two seconds of the heartbeat
    f.settle();
    runFor(f, 20);
    runFor(f, 100);  // idle: the heartbeat backs off to its longest interval
    f.workspace.activate(CoordinatorFixture::mail());
    f.settle();
    runFor(f, 10.2);
    f.coordinator->pause();
    runFor(f, 7.5);
    f.coordinator->resume();
    f.settle();
    runFor(f, 10);
    f.coordinator->beginSystemPanelInteraction();
    runFor(f, 3.3);
    f.coordinator->endSystemPanelInteraction();
    f.settle();
    runFor(f, 10);
    f.session.send(DesktopSessionChange::screenLocked);
    f.settle();
    runFor(f, 6);
    f.session.send(DesktopSessionChange::screenUnlocked);
    f.settle();
    runFor(f, 40);
    if (countEvents) {
        f.ax.announce(77);
        runFor(f, 20);
    }
    const Timestamp end = f.clock.now();
    f.coordinator->stopAndFlush();

    ScheduleRecord record;
    std::vector<std::string> reads;
    {
        std::lock_guard lock(mutex);
        for (int64_t t : readTimes) reads.push_back(offset(Timestamp::fromMicroseconds(t), origin));
    }
    record.reads = joined(reads);
    std::vector<std::string> samples;
    for (Timestamp t : f.idleTimeAskedAt) samples.push_back(offset(t, origin));
    record.usageSamples = joined(samples);
    std::vector<std::string> intervals;
    for (const auto& i : f.coordinator->usageStore().report(origin, end).intervals)
        intervals.push_back(offset(i.start(), origin) + "-" + offset(i.end(), origin) + ":" + rawValue(i.kind()));
    record.intervals = joined(intervals);
    return record;
}

// The times a heartbeat ticking every second gave, in seconds after the
// start: each case's reads, usage samples and usage intervals.
TEST(CaptureCoordinatorHeartbeatScheduleTest, ReadsAndUsageSamplesKeepTheirTimes) {
    struct Case {
        bool countEvents;
        ScheduleRecord expected;
    };
    const std::vector<Case> cases = {
        {false,
         {"0.000 0.550 3.000 5.370 6.000 12.000 24.000 36.000 48.000 60.000 72.000 84.000 96.000 108.000 "
           "120.000 125.370 125.920 128.000 131.000 143.070 143.620 146.000 149.000 156.370 156.920 159.000 "
           "162.000 172.370 172.920 175.000 178.000 184.000 196.000 208.000",
           "1.000 6.000 11.000 16.000 21.000 26.000 31.000 36.000 41.000 46.000 51.000 56.000 61.000 66.000 "
           "71.000 76.000 81.000 86.000 91.000 96.000 101.000 106.000 111.000 116.000 121.000 126.000 "
           "131.000 144.000 149.000 157.000 162.000 177.000 182.000 187.000 192.000 197.000 202.000 207.000 "
           "212.000",
           "1.000-121.000:foreground 126.000-131.000:foreground 144.000-149.000:foreground "
           "157.000-162.000:foreground 167.000-172.000:unavailable 177.000-212.000:foreground"}},
        {true,
         {"0.000 0.550 3.000 5.370 125.370 125.920 128.000 131.000 143.070 143.620 146.000 149.000 156.370 "
           "156.920 159.000 162.000 172.370 172.920 175.000 178.000 184.000 196.000 208.000 220.000 232.000",
           "1.000 6.000 11.000 16.000 21.000 26.000 31.000 126.000 131.000 144.000 149.000 157.000 162.000 "
           "177.000 182.000 187.000 192.000 197.000 202.000 207.000 212.000 217.000 222.000 227.000 232.000",
           "1.000-31.000:foreground 126.000-131.000:foreground 144.000-149.000:foreground "
           "157.000-162.000:foreground 167.000-172.000:unavailable 177.000-232.000:foreground"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.countEvents ? "events counted" : "events not counted");
        const ScheduleRecord record = runScriptedSession(c.countEvents);
        EXPECT_EQ(record.reads, c.expected.reads);
        EXPECT_EQ(record.usageSamples, c.expected.usageSamples);
        EXPECT_EQ(record.intervals, c.expected.intervals);
    }
}

// The main thread's wake-ups over `seconds`: each distinct time a task ran.
int wakeUpsOver(CoordinatorFixture& f, double seconds) {
    const Timestamp end = f.clock.now().addingSeconds(seconds);
    int wakes = 0;
    while (auto due = f.main.nextDueTime()) {
        if (*due > end) break;
        // The clock's own advance moves uptime too, as usage sampling expects.
        f.clock.advance(std::max(0.0, due->secondsSince(f.clock.now())));
        f.settle();
        ++wakes;
    }
    f.clock.advance(std::max(0.0, end.secondsSince(f.clock.now())));
    return wakes;
}

// A window that announced nothing, nobody at the keyboard: the main thread
// wakes for the usage samples (every 5 s) only, not every second to ask
// whether something is due; the heartbeat's look at the window's silence
// comes with a sample.
TEST(CaptureCoordinatorHeartbeatScheduleTest, AnIdleQuietWindowWakesOnlyWhenSomethingIsDue) {
    CoordinatorFixture f;
    f.ax.countEvents(4242);
    f.coordinator->start();
    f.settle();
    f.step(120);
    const int wakes = wakeUpsOver(f, 120);
    EXPECT_GE(wakes, 24);
    EXPECT_LE(wakes, 120 / 5 + 1);
}

// Paused, or behind a system panel, nothing is due at all.
TEST(CaptureCoordinatorHeartbeatScheduleTest, NothingWakesWhileCaptureIsOff) {
    struct Case {
        const char* name;
        std::function<void(CaptureCoordinator&)> off;
    };
    for (const Case& c : std::vector<Case>{{"paused", [](CaptureCoordinator& c) { c.pause(); }},
                                           {"system panel", [](CaptureCoordinator& c) {
                                                c.beginSystemPanelInteraction();
                                            }}}) {
        SCOPED_TRACE(c.name);
        CoordinatorFixture f;
        f.coordinator->start();
        f.settle();
        f.step(20);
        c.off(*f.coordinator);
        f.settle();
        EXPECT_LE(wakeUpsOver(f, 60), 1);  // the first notes that sampling stopped
    }
}


// Qt gives timers of two seconds or more a coarse precision: they may fire up
// to 5% early. Such a tick waits for its second, so the usage samples keep
// their five seconds.
class EarlyLongTimers final : public Scheduler {
public:
    explicit EarlyLongTimers(ManualScheduler& inner) : inner_(inner) {}
    TaskId post(std::function<void()> task) override { return inner_.post(std::move(task)); }
    TaskId postAfter(double seconds, std::function<void()> task, TimerClock clock) override {
        return inner_.postAfter(seconds >= 2 ? seconds * 0.95 : seconds, std::move(task), clock);
    }
    void cancel(TaskId id) override { inner_.cancel(id); }
    const Clock& clock() const override { return inner_.clock(); }

private:
    ManualScheduler& inner_;
};

TEST(CaptureCoordinatorHeartbeatScheduleTest, ATimerFiringEarlyDoesNotMoveTheUsageSamples) {
    CoordinatorFixture f;
    f.coordinator.reset();
    EarlyLongTimers early(f.main);
    CaptureCoordinator::Environment env{early, f.workspace, f.session, f.ax, {}, {}, {}, {}, &f.center};
    std::vector<Timestamp> asked;
    env.secondsSinceInput = [&] {
        asked.push_back(f.clock.now());
        return std::optional<double>(0);
    };
    CaptureCoordinator coordinator(f.segments, f.settingsStore, ObservationSettings::safeDefault(), std::move(env));
    auto settle = [&] {
        for (int i = 0; i < 20; ++i) {
            coordinator.waitForAccessibilityCaptures();
            if (f.main.runUntilIdle() == 0) return;
        }
    };
    const Timestamp origin = f.clock.now();
    coordinator.start();
    settle();
    const Timestamp end = origin.addingSeconds(60);
    while (auto due = f.main.nextDueTime()) {
        if (*due > end) break;
        f.clock.advance(std::max(0.0, due->secondsSince(f.clock.now())));
        settle();
    }
    std::vector<std::string> samples;
    for (Timestamp t : asked) samples.push_back(offset(t, origin));
    EXPECT_EQ(joined(samples), "1.000 6.000 11.000 16.000 21.000 26.000 31.000 36.000 41.000 46.000 51.000 56.000");
    coordinator.stopAndFlush();
}

}  // namespace
}  // namespace quenby
