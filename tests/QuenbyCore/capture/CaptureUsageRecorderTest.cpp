#include <gtest/gtest.h>

#include <filesystem>

#include "QuenbyCore/capture/CaptureUsageRecorder.h"
#include "QuenbyCore/foundation/Clock.h"
#include "support/TempDir.h"

namespace quenby {
namespace {

using testing::TempDir;

const std::string kEditor = "org.gnome.TextEditor";
const std::string kBrowser = "firefox";

CapturedDesktopContext capturedIn(const std::string& bundle) {
    CapturedDesktopContext context;
    ApplicationContext application;
    application.name = bundle;
    application.processIdentifier = 42;
    application.bundleIdentifier = bundle;
    context.application = application;
    context.window = WindowContext{std::string("notes.txt"), std::nullopt, std::nullopt};
    return context;
}

struct UsageRecorderFixture : ::testing::Test {
    TempDir dir;
    ManualClock clock;
    NotificationCenter center;
    CaptureUsageRecorder recorder{dir.path() / "activity-usage", clock, center, [] { return 1.0; }};
    CapturePersistenceChain chain{"test.usage"};
    int frontmostAsked = 0;

    void observe(const std::string& bundle, uint64_t revision, const std::string& frontmost) {
        recorder.observe(capturedIn(bundle), true, clock.now(), revision, [this, frontmost] {
            ++frontmostAsked;
            return std::optional<std::string>(frontmost);
        });
    }
    // Two pulses 5 s apart, then a flush; true when usage reached the disk.
    bool sampledAndStored() {
        recorder.sample(clock.now(), clock.uptime(), true, true, kEditor, chain);
        clock.advance(5);
        recorder.sample(clock.now(), clock.uptime(), true, true, kEditor, chain);
        recorder.queueFlush(chain);
        chain.waitForPending();
        auto root = dir.path() / "activity-usage";
        return std::filesystem::exists(root) && !std::filesystem::is_empty(root);
    }
};

TEST_F(UsageRecorderFixture, CurrentObservationIsSampledAndWrittenThroughTheChain) {
    observe(kEditor, recorder.revision(), kEditor);
    EXPECT_TRUE(sampledAndStored());
}

TEST_F(UsageRecorderFixture, ObservationRequestedBeforeInvalidateIsDropped) {
    uint64_t requested = recorder.revision();
    recorder.invalidate();
    EXPECT_NE(recorder.revision(), requested);
    observe(kEditor, requested, kEditor);
    EXPECT_EQ(frontmostAsked, 0);  // a stale capture does not ask the desktop
    EXPECT_FALSE(sampledAndStored());
}

TEST_F(UsageRecorderFixture, ObservationOfAnApplicationNoLongerFrontmostIsDropped) {
    observe(kEditor, recorder.revision(), kBrowser);
    EXPECT_EQ(frontmostAsked, 1);
    EXPECT_FALSE(sampledAndStored());
}

}  // namespace
}  // namespace quenby
