// The surfaces' switch rules on their own.

#include <vector>

#include <gtest/gtest.h>

#include "AmbrelKit/model/AmbrelSurfaceSwitch.h"

namespace ambrel::testing {
namespace {

using namespace quenby;
using Surface = AmbrelSurfaceSwitch::Surface;

TEST(AmbrelSurfaceSwitch, LeavingASurfaceKeepsTheExitTimeAndForgetsALeftBriefing) {
    const Timestamp earlier = Timestamp::fromWholeUnixSeconds(1'800'000'000);
    const Timestamp now = earlier.addingSeconds(60);
    struct Case {
        Surface from, to;
        bool exitIsNow;  // else the earlier exit stays
        bool leftBriefing;
    };
    const std::vector<Case> cases = {
        {Surface::suggestion, Surface::capsule, true, false},
        {Surface::workRadar, Surface::capsule, true, false},
        {Surface::returnBriefing, Surface::capsule, true, true},
        {Surface::returnBriefing, Surface::workRadar, false, true},
        {Surface::returnBriefing, Surface::suggestion, false, true},
        {Surface::capsule, Surface::suggestion, false, false},
        {Surface::suggestion, Surface::workRadar, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.from) * 10 + static_cast<int>(c.to));
        AmbrelSurfaceSwitch surfaces;
        surfaces.lastExitAt = earlier;
        surfaces.returnBriefingIsVisible = true;
        surfaces.returnBriefingDwell.remaining = 5;
        surfaces.pendingReturnPresentation = AmbrelSurfaceSwitch::PendingReturnPresentation{{}, "session_resume"};
        surfaces.isSuggestionHovering = true;  // the pointer is not the switch's business

        EXPECT_EQ(surfaces.leave(c.from, c.to, now), c.leftBriefing);
        EXPECT_EQ(surfaces.lastExitAt, c.exitIsNow ? now : earlier);
        EXPECT_EQ(surfaces.returnBriefingIsVisible, !c.leftBriefing);
        EXPECT_EQ(surfaces.pendingReturnPresentation.has_value(), !c.leftBriefing);
        EXPECT_EQ(surfaces.returnBriefingDwell == ReturnBriefingDwellClock{}, c.leftBriefing);
        EXPECT_TRUE(surfaces.isSuggestionHovering);
    }
}

TEST(AmbrelSurfaceSwitch, ClearingThePointerLeavesTheBriefingAndTheRevision) {
    AmbrelSurfaceSwitch surfaces;
    surfaces.revision = 7;
    surfaces.hoveredReturnBriefingID = Uuid::random();
    surfaces.isReturnBriefingListHovering = true;
    surfaces.isReturnBriefingFocusHovering = true;
    surfaces.isSuggestionHovering = true;
    surfaces.isSuggestionContextOpen = true;
    surfaces.returnBriefingIsVisible = true;
    surfaces.clearPointer();
    EXPECT_FALSE(surfaces.hoveredReturnBriefingID);
    EXPECT_FALSE(surfaces.isReturnBriefingListHovering);
    EXPECT_FALSE(surfaces.isReturnBriefingFocusHovering);
    EXPECT_FALSE(surfaces.isSuggestionHovering);
    EXPECT_FALSE(surfaces.isSuggestionContextOpen);
    EXPECT_TRUE(surfaces.returnBriefingIsVisible);
    EXPECT_EQ(surfaces.revision, 7u);
}

}  // namespace
}  // namespace ambrel::testing
