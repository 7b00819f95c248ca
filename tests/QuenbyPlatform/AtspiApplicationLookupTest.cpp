#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>

#include "AtspiTestWindow.h"
#include "QuenbyPlatform/atspi/AtspiThread.h"
#include "QuenbyPlatform/atspi/AtspiThreadState.h"
#include "support/X11TestWindow.h"

using namespace quenby;
using namespace quenby::testing::atspi;
using quenby::testing::eventually;
using quenby::testing::xdotool;
namespace atspi = quenby::platform::atspi;

namespace {

// Looks up a process's application and the desktop's focus, counting the
// listings of the desktop and the walks over every application it costs.
// The thread's clock is moved ahead instead of waiting for what it keeps to
// age.
class AtspiApplicationLookupTest : public AtspiAccessibilityTest {
protected:
    static uint64_t listings() {
        return atspi::AtspiThread::shared().call([] { return atspi::ThreadState::shared().desktopListings; });
    }
    static uint64_t focusWalks() {
        return atspi::AtspiThread::shared().call([] { return atspi::ThreadState::shared().focusWalks; });
    }
    static void advance(std::chrono::milliseconds by) {
        atspi::AtspiThread::shared().call([by] {
            atspi::ThreadState::shared().clockAdvance +=
                std::chrono::duration_cast<std::chrono::microseconds>(by).count();
        });
    }
    bool onTheBus(int32_t processIdentifier) {
        return text(accessibility_->applicationElement(processIdentifier), "AXRole") == "AXApplication";
    }
};

}  // namespace

// Each capture reads the front application's focus: once found, the
// application is answered from the listing for as long as none comes or
// goes, however long that is.
TEST_F(AtspiApplicationLookupTest, AnApplicationFoundOnceIsAnsweredWithoutListingTheDesktopAgain) {
    ASSERT_TRUE(elementAttribute(application_, "AXFocusedWindow"));
    const auto before = listings();
    for (int capture = 0; capture < 10; ++capture) {
        advance(std::chrono::milliseconds(5500));
        EXPECT_EQ(text(application_, "AXRole"), "AXApplication");
        EXPECT_TRUE(elementAttribute(application_, "AXFocusedWindow"));
    }
    EXPECT_EQ(listings() - before, 0u);
}

// A process without accessibility in front (the X server stands for one)
// is not looked for on every capture; a process that registers later is
// found as soon as it has, without waiting for the miss to age.
TEST_F(AtspiApplicationLookupTest, AProcessOffTheBusIsLookedForAgainOnlyWhenAnApplicationRegisters) {
    const auto offTheBus = static_cast<int32_t>(desktop_.serverPid());
    const auto before = listings();
    for (int capture = 0; capture < 10; ++capture) {
        advance(std::chrono::milliseconds(1000));
        EXPECT_FALSE(onTheBus(offTheBus));
    }
    EXPECT_LE(listings() - before, 1u) << "listed again for a process known not to be there";

    // Looked for on a fresh listing and while it starts, so that its misses
    // are remembered first.
    advance(std::chrono::seconds(10));
    EXPECT_FALSE(onTheBus(offTheBus));
    const auto later = startAnotherWindow("Registers later " + std::to_string(getpid()));
    const auto laterPid = static_cast<int32_t>(later->pid());
    EXPECT_FALSE(onTheBus(laterPid));
    while (!later->waitForOutput("ready", 0.05) && later->running()) (void)onTheBus(laterPid);
    ASSERT_TRUE(later->waitForOutput("ready", kWindowStartSeconds)) << quenby::testing::notReadyReport(*later);
    EXPECT_TRUE(eventually([&] { return onTheBus(laterPid); }, 3)) << "the registration was not heard";
    EXPECT_TRUE(onTheBus(pid())) << "the first window is still there";
}

// An application that quits is not answered from the listing: its object
// is not handed out as the process's (libatspi refuses most reads of it, but
// not all of them, and its process id may soon be another process's).
TEST_F(AtspiApplicationLookupTest, AnApplicationThatQuitsIsNotAnswered) {
    auto other = startAnotherWindow("Quits " + std::to_string(getpid()));
    ASSERT_TRUE(other->waitForOutput("ready", kWindowStartSeconds)) << quenby::testing::notReadyReport(*other);
    const auto otherPid = static_cast<int32_t>(other->pid());
    ASSERT_TRUE(eventually([&] { return onTheBus(otherPid); }));
    const auto application = accessibility_->applicationElement(otherPid);
    other->terminate();
    auto lookedUp = [otherPid] {
        return atspi::AtspiThread::shared().call([otherPid] { return atspi::applicationOf(otherPid) != nullptr; });
    };
    EXPECT_TRUE(eventually([&] { return !lookedUp(); }, 5)) << "a process that quit is answered";
    EXPECT_FALSE(text(application, "AXRole"));
    EXPECT_FALSE(elementAttribute(application, "AXFocusedWindow"));
    EXPECT_TRUE(onTheBus(pid())) << "the first window is still there";
}

// With a window without accessibility in front, the desktop's focus is
// found nowhere: every application is not asked again for it on each read,
// and the focus is answered again once an application announces it.
TEST_F(AtspiApplicationLookupTest, TheDesktopsFocusIsNotLookedForAgainUntilAFocusIsAnnounced) {
    auto systemFocus = [&] { return elementAttribute(accessibility_->systemWideElement(), "AXFocusedUIElement"); };
    const std::string plainTitle = "Plain window " + std::to_string(getpid());
    quenby::testing::X11TestWindow plain("plain", "Plain", plainTitle.c_str());
    ASSERT_TRUE(eventually([&] {
        plain.activate();
        return !systemFocus();
    })) << "the focus stayed in the test window";

    const auto before = focusWalks();
    for (int capture = 0; capture < 10; ++capture) {
        advance(std::chrono::milliseconds(200));
        EXPECT_FALSE(systemFocus());
    }
    EXPECT_LE(focusWalks() - before, 1u) << "every application was asked again";

    auto entry = findFirst(tree(), "AXTextField", std::nullopt);
    ASSERT_TRUE(entry);
    EXPECT_TRUE(eventually([&] {
        activate();
        auto focus = systemFocus();
        return focus && *focus == *entry;
    }));
}
