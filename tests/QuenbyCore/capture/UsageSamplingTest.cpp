#include <gtest/gtest.h>

#include <cmath>

#include "QuenbyCore/capture/ActivityUsageInterval.h"
#include "QuenbyCore/capture/ActivityUsageObservation.h"
#include "QuenbyCore/capture/ActivityUsageSampler.h"
#include "QuenbyCore/capture/WorkActivityContext.h"
#include "QuenbyCore/foundation/Clock.h"

namespace quenby {
namespace {

const ActivityUsageApplication kEditor{"org.gnome.TextEditor", "Text Editor"};
const ActivityUsageApplication kBrowser{"firefox", "Firefox"};
const Timestamp kT0 = Timestamp::fromWholeUnixSeconds(1'741'080'000);

Timestamp at(double seconds) { return kT0.addingSeconds(seconds); }

// ---- ActivityUsageInterval ----

TEST(UsageIntervalTest, OnlyForegroundCarriesApplicationAndContext) {
    for (auto kind : {ActivityUsageKind::quiet, ActivityUsageKind::unavailable}) {
        ActivityUsageInterval i(at(0), at(5), kind, kEditor, std::string("ctx"));
        EXPECT_EQ(i.application(), std::nullopt);
        EXPECT_EQ(i.contextID(), std::nullopt);
        EXPECT_TRUE(i.isValid());
    }
    ActivityUsageInterval f(at(0), at(5), ActivityUsageKind::foreground, kEditor, std::string("ctx"));
    EXPECT_EQ(f.application(), kEditor);
    EXPECT_EQ(f.contextID(), "ctx");
}

TEST(UsageIntervalTest, ValidityDurationAndClipping) {
    EXPECT_FALSE(ActivityUsageInterval(at(0), at(5), ActivityUsageKind::foreground, ActivityUsageApplication{"", "x"})
                     .isValid());
    EXPECT_FALSE(ActivityUsageInterval(at(0), at(5), ActivityUsageKind::foreground).isValid());
    EXPECT_FALSE(ActivityUsageInterval(at(5), at(5), ActivityUsageKind::quiet).isValid());
    EXPECT_EQ(ActivityUsageInterval(at(5), at(2), ActivityUsageKind::quiet).duration(), 0);

    ActivityUsageInterval i(at(10), at(20), ActivityUsageKind::foreground, kEditor, std::string("c"));
    EXPECT_EQ(i.clipped(at(20), at(30)), std::nullopt);  // touches at one instant only
    EXPECT_EQ(i.clipped(at(0), at(10)), std::nullopt);
    auto part = i.clipped(at(15), at(30));
    ASSERT_TRUE(part);
    EXPECT_EQ(*part, ActivityUsageInterval(at(15), at(20), ActivityUsageKind::foreground, kEditor, std::string("c")));
}

TEST(UsageIntervalTest, JsonFormOmitsAbsentFields) {
    Timestamp start = Timestamp::fromWholeUnixSeconds(1'735'689'600);  // 2025-01-01T00:00:00Z
    ActivityUsageInterval f(start, start.addingSeconds(5), ActivityUsageKind::foreground, kEditor, std::string("ab"));
    EXPECT_EQ(encodeJSON(f),
              R"({"application":{"id":"org.gnome.TextEditor","name":"Text Editor"},"contextID":"ab",)"
              R"("end":"2025-01-01T00:00:05Z","kind":"foreground","start":"2025-01-01T00:00:00Z"})");
    EXPECT_EQ(decodeJSON<ActivityUsageInterval>(encodeJSON(f)), f);
    ActivityUsageInterval q(start, start.addingSeconds(5), ActivityUsageKind::quiet);
    EXPECT_EQ(encodeJSON(q), R"({"end":"2025-01-01T00:00:05Z","kind":"quiet","start":"2025-01-01T00:00:00Z"})");
    EXPECT_THROW(decodeJSON<ActivityUsageInterval>(
                     R"({"end":"2025-01-01T00:00:05Z","kind":"busy","start":"2025-01-01T00:00:00Z"})"),
                 DecodingError);
    EXPECT_THROW(decodeJSON<ActivityUsageInterval>(R"({"kind":"quiet","start":"2025-01-01T00:00:00Z"})"),
                 DecodingError);
}

// ---- ActivityUsageSampler ----

TEST(UsageSamplerTest, ConsecutiveSamplesOfOneStateMakeIntervals) {
    ActivityUsageSampler s;
    const auto fg = ActivityUsageKind::foreground;
    EXPECT_EQ(s.sample(at(0), 100, fg, kEditor, std::string("c")), std::nullopt);
    EXPECT_EQ(s.sample(at(5), 105, fg, kEditor, std::string("c")),
              ActivityUsageInterval(at(0), at(5), fg, kEditor, std::string("c")));
    EXPECT_EQ(s.sample(at(10), 110, fg, kEditor, std::string("c")),
              ActivityUsageInterval(at(5), at(10), fg, kEditor, std::string("c")));
}

TEST(UsageSamplerTest, RefusesGapsClockJumpsAndChanges) {
    struct Case {
        const char* name;
        double wallGap, uptimeGap;
        std::optional<ActivityUsageKind> kind;
        ActivityUsageApplication application;
        std::string context;
        bool interval;
    };
    const auto fg = ActivityUsageKind::foreground;
    const Case cases[] = {
        {"same state", 5, 5, fg, kEditor, "c", true},
        {"gap of exactly 10 s", 10, 10, fg, kEditor, "c", true},
        {"gap over 10 s", 11, 11, fg, kEditor, "c", false},
        {"wall clock went back", -1, 5, fg, kEditor, "c", false},
        {"no uptime passed (slept)", 5, 0, fg, kEditor, "c", false},
        {"uptime disagrees by 2.5 s", 8, 5.5, fg, kEditor, "c", false},
        {"uptime disagrees by 1.5 s", 8, 6.5, fg, kEditor, "c", true},
        {"other kind", 5, 5, ActivityUsageKind::quiet, kEditor, "c", false},
        {"other application", 5, 5, fg, kBrowser, "c", false},
        {"renamed application", 5, 5, fg, ActivityUsageApplication{kEditor.id, "Editor"}, "c", false},
        {"other context", 5, 5, fg, kEditor, "d", false},
        {"no kind", 5, 5, std::nullopt, kEditor, "c", false},
        {"foreground without id", 5, 5, fg, ActivityUsageApplication{"", "x"}, "c", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ActivityUsageSampler s;
        s.sample(at(0), 100, fg, kEditor, std::string("c"));
        auto out = s.sample(at(c.wallGap), 100 + c.uptimeGap, c.kind, c.application, c.context);
        EXPECT_EQ(out.has_value(), c.interval);
        if (out) {
            EXPECT_EQ(out->duration(), c.wallGap);
        }
    }
}

TEST(UsageSamplerTest, NoKindOrBadUptimeEndsTheRun) {
    ActivityUsageSampler s;
    const auto q = ActivityUsageKind::quiet;
    s.sample(at(0), 100, q, std::nullopt, std::nullopt);
    EXPECT_EQ(s.sample(at(5), NAN, q, std::nullopt, std::nullopt), std::nullopt);
    EXPECT_FALSE(s.hasPrevious());
    s.sample(at(10), 110, q, std::nullopt, std::nullopt);
    // A new run starts from the sample after a reset, never across it.
    EXPECT_EQ(s.sample(at(15), 115, q, kEditor, std::string("ignored")),
              ActivityUsageInterval(at(10), at(15), q));
}

// ---- ActivityUsageObservation ----

ApplicationContext appContext(const ActivityUsageApplication& a) {
    ApplicationContext c;
    c.name = a.name;
    c.processIdentifier = 42;
    c.bundleIdentifier = a.id;
    return c;
}

struct ObservationFixture : ::testing::Test {
    ManualClock clock{kT0, 1000.0};
    std::optional<double> systemIdle = 1.0;
    ActivityUsageObservation observation{[this] { return systemIdle; }};
    std::string frontmost = kEditor.id;
    bool desktopAvailable = true;
    bool running = true;

    void observe(const ActivityUsageApplication& app, const std::string& title, bool allowed = true) {
        CapturedDesktopContext captured;
        captured.application = appContext(app);
        captured.window = WindowContext{title, std::nullopt, std::nullopt};
        observation.observe(captured, allowed, clock.now());
    }
    std::optional<ActivityUsageInterval> pulse(std::optional<double> idle = std::nullopt) {
        return observation.pulse(clock.now(), clock.uptime(), running, desktopAvailable, frontmost, idle);
    }
    // Moves 5 s and pulses.
    std::optional<ActivityUsageInterval> tick(std::optional<double> idle = std::nullopt) {
        clock.advance(5);
        return pulse(idle);
    }
    static std::optional<std::string> context(const ActivityUsageApplication& app, const std::string& title) {
        return WorkActivityContext::identifier(appContext(app), WindowContext{title, std::nullopt, std::nullopt});
    }
};

TEST_F(ObservationFixture, ForegroundAcrossApplicationSwitches) {
    observe(kEditor, "notes.txt");
    EXPECT_EQ(pulse(), std::nullopt);
    auto first = tick();
    ASSERT_TRUE(first);
    EXPECT_EQ(*first, ActivityUsageInterval(at(0), at(5), ActivityUsageKind::foreground, kEditor,
                                            context(kEditor, "notes.txt")));
    observe(kEditor, "notes.txt");  // the same context keeps the run going
    EXPECT_TRUE(tick());

    // Another application comes to the front: nothing until it has been observed twice.
    frontmost = kBrowser.id;
    EXPECT_EQ(tick(), std::nullopt);
    observe(kBrowser, "Docs");
    EXPECT_EQ(tick(), std::nullopt);
    auto browser = tick();
    ASSERT_TRUE(browser);
    EXPECT_EQ(browser->application(), kBrowser);
    EXPECT_EQ(browser->contextID(), context(kBrowser, "Docs"));

    // Another window of the same application opens a new run.
    observe(kBrowser, "Mail");
    EXPECT_EQ(tick(), std::nullopt);
    EXPECT_TRUE(tick());
}

TEST_F(ObservationFixture, ThrottleAndClockGoingBack) {
    observe(kEditor, "a");
    pulse();
    clock.advance(4.9);
    EXPECT_EQ(pulse(), std::nullopt);
    EXPECT_EQ(observation.lastPulseAt(), at(0));
    clock.advance(0.1);
    EXPECT_TRUE(pulse());  // 5 s after the last pulse that counted
    clock.set(at(1));      // wall clock set back
    observe(kEditor, "a");
    EXPECT_EQ(pulse(), std::nullopt);
    EXPECT_EQ(observation.lastPulseAt(), at(1));
}

TEST_F(ObservationFixture, IdleTimeDecidesBetweenForegroundAndQuiet) {
    struct Case {
        std::optional<double> idle;  // given with the pulse
        std::optional<double> system;
        std::optional<ActivityUsageKind> kind;
    };
    const Case cases[] = {
        {299.9, 1.0, ActivityUsageKind::foreground},
        {300.0, 1.0, ActivityUsageKind::quiet},
        {-1.0, 1.0, std::nullopt},
        {INFINITY, 1.0, std::nullopt},
        {std::nullopt, 400.0, ActivityUsageKind::quiet},  // asks the system
        {std::nullopt, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.idle ? std::to_string(*c.idle) : "system");
        systemIdle = c.system;
        observation.invalidate();
        observe(kEditor, "a");
        tick(c.idle);
        observe(kEditor, "a");
        auto out = tick(c.idle);
        EXPECT_EQ(out ? std::optional(out->kind()) : std::nullopt, c.kind);
        if (out && c.kind == ActivityUsageKind::quiet) {
            EXPECT_EQ(out->application(), std::nullopt);
        }
    }
}

TEST_F(ObservationFixture, StaleObservationGivesNothing) {
    observe(kEditor, "a");
    pulse();
    clock.advance(25);
    EXPECT_EQ(pulse(), std::nullopt);  // a 25 s gap only opens a new run
    EXPECT_TRUE(tick());               // the observation is exactly 30 s old: still counts
    EXPECT_EQ(tick(), std::nullopt);   // 35 s old
    observe(kEditor, "a");
    EXPECT_EQ(tick(), std::nullopt);  // the run was emptied
    EXPECT_TRUE(tick());
}

TEST_F(ObservationFixture, SleepIsNeverBridged) {
    observe(kEditor, "a");
    pulse();
    // A short sleep: wall time moves, uptime does not.
    clock.advanceWallOnly(6);
    observe(kEditor, "a");
    EXPECT_EQ(pulse(), std::nullopt);
    // The run restarts after the wake.
    EXPECT_TRUE(tick());
    // Sleep announced to the pulse as an unavailable desktop.
    desktopAvailable = false;
    EXPECT_EQ(tick(), std::nullopt);  // change of kind
    auto unavailable = tick();
    ASSERT_TRUE(unavailable);
    EXPECT_EQ(unavailable->kind(), ActivityUsageKind::unavailable);
    EXPECT_EQ(unavailable->application(), std::nullopt);
    clock.advanceWallOnly(3600);
    EXPECT_EQ(pulse(), std::nullopt);
}

TEST_F(ObservationFixture, LockedScreenCountsAsUnavailableThenForegroundResumes) {
    observe(kEditor, "a");
    pulse();
    EXPECT_TRUE(tick());
    desktopAvailable = false;  // locked
    EXPECT_EQ(tick(), std::nullopt);
    for (int i = 0; i < 6; ++i) {
        auto out = tick();
        ASSERT_TRUE(out);
        EXPECT_EQ(out->kind(), ActivityUsageKind::unavailable);
    }
    desktopAvailable = true;  // unlocked; the last observation is 40 s old
    EXPECT_EQ(tick(), std::nullopt);
    observe(kEditor, "a");
    EXPECT_EQ(tick(), std::nullopt);
    observe(kEditor, "a");
    auto out = tick();
    ASSERT_TRUE(out);
    EXPECT_EQ(out->kind(), ActivityUsageKind::foreground);
}

TEST_F(ObservationFixture, IncompleteObservationClearsTheApplication) {
    struct Case {
        const char* name;
        std::optional<ApplicationContext> application;
        std::optional<WindowContext> window;
        bool allowed;
    };
    ApplicationContext emptyBundle = appContext(kEditor);
    emptyBundle.bundleIdentifier = "";
    const Case cases[] = {
        {"not allowed", appContext(kEditor), WindowContext{"a", {}, {}}, false},
        {"no window", appContext(kEditor), std::nullopt, true},
        {"empty bundle id", emptyBundle, WindowContext{"a", {}, {}}, true},
        {"no application", std::nullopt, WindowContext{"a", {}, {}}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        desktopAvailable = true;
        observe(kEditor, "a");
        pulse();
        observation.observe(c.application, c.window, c.allowed, clock.now());
        EXPECT_EQ(observation.application(), std::nullopt);
        EXPECT_EQ(tick(), std::nullopt);
        EXPECT_EQ(tick(), std::nullopt);
        desktopAvailable = false;
        tick();
        auto out = tick();
        ASSERT_TRUE(out);
        EXPECT_EQ(out->kind(), ActivityUsageKind::unavailable);
        clock.advance(20);
    }
}

TEST_F(ObservationFixture, NameFallsBackToBundleAndStoppingForgetsEverything) {
    ApplicationContext noName = appContext(kEditor);
    noName.name.reset();
    observation.observe(noName, WindowContext{std::nullopt, std::nullopt, 3}, true, clock.now());
    EXPECT_EQ(observation.application(), (ActivityUsageApplication{kEditor.id, kEditor.id}));
    EXPECT_EQ(observation.contextID(), std::nullopt);  // no title or address
    pulse();
    EXPECT_TRUE(tick());  // an absent context is still one context

    running = false;
    EXPECT_EQ(tick(), std::nullopt);
    EXPECT_EQ(observation.application(), std::nullopt);
    EXPECT_EQ(observation.lastPulseAt(), std::nullopt);
    EXPECT_EQ(observation.contextAt(), std::nullopt);
}

}  // namespace
}  // namespace quenby
