#include <gtest/gtest.h>

#include <csignal>

#include "AtspiTestWindow.h"
#include "QuenbyCore/foundation/Clock.h"
#include "QuenbyPlatform/AtspiAccessibility.h"

using namespace quenby;
using namespace quenby::platform;
using namespace quenby::testing::atspi;
using quenby::testing::eventually;
using quenby::testing::xdotool;

namespace {

// The window goes quiet on SIGUSR1, renames its button while the reads wait,
// and stays quiet a while longer.
class AtspiBusyApplicationTest : public AtspiAccessibilityTest {
protected:
    std::vector<std::string> windowOptions() const override { return {"--busy-on-usr1"}; }
};

}  // namespace

// Events an application sent just before it stopped answering arrive after a
// read ran out of time; they must not make it count as answering again, or
// keys typed into it would be confirmed. Only a ping it answers does that.
TEST_F(AtspiBusyApplicationTest, OnlyAnAnsweredPingEndsATimeOutNotEventsThatArriveAfterIt) {
    auto observer = accessibility_->createObserver(pid(), [](const AccessibilityElementRef&, const std::string&) {});
    ASSERT_TRUE(observer);
    auto entry = findFirst(tree(), "AXTextField", std::nullopt);
    ASSERT_TRUE(entry);
    auto focusedHere = [&] {
        auto focus = accessibility_->keyboardFocusAt(SystemClock::shared().now());
        return focus && focus->processIdentifier == pid();
    };
    for (int attempt = 0; attempt < 3 && !focusedHere(); ++attempt) {
        activate();
        xdotool({"mousemove", "--sync", std::to_string(entryCentre_.x), std::to_string(entryCentre_.y), "click", "1"});
        eventually(focusedHere, 5);
    }
    ASSERT_TRUE(focusedHere());
    xdotool({"type", "--delay", "30", "ab"});  // heard from, so its events are counted
    ASSERT_TRUE(eventually([&] { return accessibility_->eventCount(pid()).has_value(); }));
    EXPECT_TRUE(accessibility_->answersNow(pid()));

    ::kill(pid(), SIGUSR1);
    ASSERT_TRUE(window_->waitForOutput("busy", 10));
    (void)text(*entry, "AXValue");  // runs out of time
    EXPECT_FALSE(focusedHere()) << "a read that ran out of time left the focus standing";
    const auto heard = accessibility_->eventCount(pid()).value_or(0);
    ASSERT_TRUE(eventually([&] { return accessibility_->eventCount(pid()).value_or(0) > heard; }, 8))
        << "the renames never arrived";
    main_.runUntil([] { return false; }, 0.3);
    if (window_->output().find("awake") == std::string::npos) {
        EXPECT_FALSE(focusedHere()) << "events sent before the stall counted as answers";
        EXPECT_FALSE(accessibility_->focusContextRevision(pid()));
        EXPECT_FALSE(accessibility_->answersNow(pid()));
    }

    ASSERT_TRUE(window_->waitForOutput("awake", 15));
    EXPECT_TRUE(eventually(
        [&] {
            (void)text(*entry, "AXValue");  // asks it again now and then
            return focusedHere();
        },
        10))
        << "the application never counted as answering again";
    EXPECT_TRUE(accessibility_->answersNow(pid()));
}
