#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>

#include "AtspiTestWindow.h"
#include "QuenbyPlatform/AtspiAccessibility.h"

using namespace quenby;
using namespace quenby::platform;
using namespace quenby::testing::atspi;
using quenby::testing::eventually;

namespace {

// The window has a slider that moves on SIGUSR2 without taking the focus.
class AtspiSliderTest : public AtspiAccessibilityTest {
protected:
    std::vector<std::string> windowOptions() const override { return {"--slider-on-usr2"}; }
};

}  // namespace

// Value changes of elements nobody registered for are not followed through
// libatspi, yet they still move the process's count (a heartbeat of a window
// whose count stands would miss them); a registered element's reach its observer.
TEST_F(AtspiSliderTest, ValueChangesAreCountedAndReachWhoRegisteredForThem) {
    std::vector<std::pair<AccessibilityElementRef, std::string>> received;
    auto observer = accessibility_->createObserver(
        pid(), [&](const AccessibilityElementRef& element, const std::string& name) { received.push_back({element, name}); });
    ASSERT_TRUE(observer);
    observer->attachToMainThread();
    auto slider = findFirst(tree(), "AXSlider", std::nullopt);
    ASSERT_TRUE(slider);

    auto countAfterMoves = [&](uint64_t before) {
        return eventually([&] { return accessibility_->eventCount(pid()).value_or(0) > before; }, 5);
    };
    for (int move = 0; move < 2; ++move) {
        const auto before = accessibility_->eventCount(pid()).value_or(0);
        const auto window = accessibility_->windowRevision(pid());
        ::kill(pid(), SIGUSR2);
        EXPECT_TRUE(countAfterMoves(before)) << "move " << move << " was not counted";
        // Not the focused element's change: the window changed.
        EXPECT_NE(accessibility_->windowRevision(pid()), window) << "move " << move;
    }

    auto sliderChanged = [&] {
        for (const auto& [element, name] : received)
            if (name == "AXValueChanged" && element == *slider) return true;
        return false;
    };
    main_.runUntil([] { return false; }, 0.3);
    EXPECT_FALSE(sliderChanged()) << "delivered without a registration";
    ASSERT_TRUE(observer->addNotification(*slider, "AXValueChanged"));
    // The registration reaches the bus asynchronously: move until it arrives.
    for (int attempt = 0; attempt < 5 && !sliderChanged(); ++attempt) {
        ::kill(pid(), SIGUSR2);
        main_.runUntil(sliderChanged, 2);
    }
    EXPECT_TRUE(sliderChanged()) << "the registered slider's value changes never arrived";

    // Removed: counted only.
    observer->removeNotification(*slider, "AXValueChanged");
    received.clear();
    const auto before = accessibility_->eventCount(pid()).value_or(0);
    ::kill(pid(), SIGUSR2);
    EXPECT_TRUE(countAfterMoves(before));
    main_.runUntil([] { return false; }, 0.5);
    EXPECT_FALSE(sliderChanged()) << "delivered after the registration was removed";
}

// The state changes that reach this process are only those of the states it
// reads; libatspi's cache must still follow each of those.
TEST_F(AtspiSliderTest, AStateReadHereFollowsItsChanges) {
    // Listening for notifications is what narrows the subscriptions.
    auto observer = accessibility_->createObserver(pid(), [](const AccessibilityElementRef&, const std::string&) {});
    ASSERT_TRUE(observer);
    auto box = findFirst(tree(), "AXCheckBox", std::nullopt);
    ASSERT_TRUE(box);
    auto checked = [&] {
        auto value = (*box)->copyAttributeValue("AXValue");
        const auto* number = value ? value->getIf<AccessibilityNumber>() : nullptr;
        return number && *number == AccessibilityNumber{int64_t{1}};
    };
    for (int flip = 0; flip < 3; ++flip) {
        const bool before = checked();  // read, so the cache holds it
        ::kill(pid(), SIGUSR2);
        EXPECT_TRUE(eventually([&] { return checked() != before; }, 5)) << "flip " << flip << " was not seen";
    }
}
