// The wait pass's decisions on their own, and a wait driven by them on
// virtual time.

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AmbrelKit/model/AmbrelDeliveryPass.h"
#include "AmbrelKit/model/AmbrelDeliverySlot.h"
#include "QuenbyCore/foundation/Scheduler.h"

namespace ambrel::testing {
namespace {

using namespace quenby;
using Pass = AmbrelDeliveryPass;
using Action = Pass::Action;
using Surface = Pass::Surface;

// A pass's world; each answer is optional so a case shows which ones the
// decision may not ask for.
struct World {
    bool owns = true;
    bool allowed = true;
    bool enabled = true;
    bool returnKind = false;
    Surface surface = Surface::capsule;
    std::optional<bool> returnReady;                 // unset: must not be asked
    std::optional<std::string> firstInvalidation;    // the quick check
    std::optional<std::string> recheckInvalidation;  // the full check
    std::optional<std::string> wait;
    bool waitMayBeAsked = false;
    bool recheckMayBeAsked = false;
};

Pass::Input inputOf(const World& w, std::vector<std::string>& asked) {
    return Pass::Input{
        .ownsSlot = w.owns,
        .allowsContentWork = w.allowed,
        .recommendationsEnabled = w.enabled,
        .isReturnKind = w.returnKind,
        .surface = w.surface,
        .isReturnReady =
            [&asked, w] {
                asked.push_back("ready");
                return w.returnReady.value_or(true);
            },
        .invalidation =
            [&asked, w](bool recheck) {
                asked.push_back(recheck ? "recheck" : "check");
                return recheck ? w.recheckInvalidation : w.firstInvalidation;
            },
        .waitReason =
            [&asked, w] {
                asked.push_back("wait");
                return w.wait;
            },
    };
}

TEST(AmbrelDeliveryPass, DecidesEachPassInOrderAskingOnlyWhatItNeeds) {
    struct Case {
        const char* what;
        World world;
        Pass::Decision expected;
        std::vector<std::string> asked;
    };
    const auto returnCard = [](World w) {
        w.returnKind = true;
        return w;
    };
    const std::vector<Case> cases = {
        {"lost the slot", {.owns = false}, {}, {}},
        {"content work not allowed", {.allowed = false}, {}, {}},
        {"recommendations off",
         {.enabled = false},
         {.action = Action::suppress, .reason = "recommendations_disabled"},
         {}},
        {"return before the desktop is ready",
         returnCard({.returnReady = false}),
         {.action = Action::queueForDesktop, .reason = "return_waiting_for_desktop"},
         {"ready"}},
        {"no longer valid",
         {.firstInvalidation = "work_item_no_longer_followed"},
         {.action = Action::invalidate, .reason = "work_item_no_longer_followed"},
         {"check"}},
        {"a card is on screen",
         {.surface = Surface::suggestion},
         {.action = Action::requeue, .reason = "queued_behind_visible_recommendation"},
         {"check"}},
        {"a briefing is on screen",
         {.surface = Surface::returnBriefing},
         {.action = Action::requeue, .reason = "queued_behind_visible_recommendation"},
         {"check"}},
        {"the radar is open",
         {.surface = Surface::workRadar},
         {.action = Action::recheck, .after = Pass::radarRecheckInterval},
         {"check"}},
        {"a proactive card waits for a pause",
         {.wait = "user_typing"},
         {.action = Action::wait,
          .reason = "user_typing",
          .after = Pass::waitReasonRecheckInterval,
          .tracesWait = true},
         {"check", "wait"}},
        {"a proactive card fails the full check",
         {.recheckInvalidation = "semantically_already_presented"},
         {.action = Action::invalidate, .reason = "semantically_already_presented"},
         {"check", "wait", "recheck"}},
        {"a proactive card is delivered",
         {},
         {.action = Action::deliver, .reason = "input_pause_opportunity_reached"},
         {"check", "wait", "recheck"}},
        {"a return card never waits for a pause",
         returnCard({.returnReady = true, .wait = "user_typing"}),
         {.action = Action::deliver, .reason = "safe_moment_reached"},
         {"ready", "check", "recheck"}},
        {"a return card fails the full check",
         returnCard({.returnReady = true, .recheckInvalidation = "return_has_no_eligible_items"}),
         {.action = Action::invalidate, .reason = "return_has_no_eligible_items"},
         {"ready", "check", "recheck"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> asked;
        std::set<std::string> traced;
        const Pass::Decision decision = Pass::decide(inputOf(c.world, asked), traced);
        EXPECT_EQ(decision.action, c.expected.action);
        EXPECT_EQ(decision.reason, c.expected.reason);
        EXPECT_EQ(decision.after, c.expected.after);
        EXPECT_EQ(decision.tracesWait, c.expected.tracesWait);
        EXPECT_EQ(asked, c.asked);
    }
}

TEST(AmbrelDeliveryPass, TracesEachWaitReasonOncePerWait) {
    std::vector<std::string> asked;
    std::set<std::string> traced;
    World typing{.wait = "user_typing"};
    World resumed{.wait = "resumed_recently"};
    EXPECT_TRUE(Pass::decide(inputOf(typing, asked), traced).tracesWait);
    EXPECT_FALSE(Pass::decide(inputOf(typing, asked), traced).tracesWait);
    EXPECT_TRUE(Pass::decide(inputOf(resumed, asked), traced).tracesWait);
    EXPECT_FALSE(Pass::decide(inputOf(typing, asked), traced).tracesWait);
}

TEST(AmbrelDeliveryPass, PromotesOnlyIntoAFreeSlotBehindTheCapsule) {
    struct Case {
        const char* what;
        Surface surface;
        bool occupied;
        std::optional<bool> frontIsReturn;
        bool returnReady;
        bool expected;
    };
    const std::vector<Case> cases = {
        {"free capsule", Surface::capsule, false, false, false, true},
        {"empty queue", Surface::capsule, false, std::nullopt, false, true},
        {"slot taken", Surface::capsule, true, false, true, false},
        {"radar open", Surface::workRadar, false, false, true, false},
        {"card on screen", Surface::suggestion, false, false, true, false},
        {"return, desktop not ready", Surface::capsule, false, true, false, false},
        {"return, desktop ready", Surface::capsule, false, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Pass::mayPromote(c.surface, c.occupied, c.frontIsReturn, [&] { return c.returnReady; }), c.expected);
    }
    EXPECT_TRUE(Pass::promotesAfterRelease(Surface::capsule));
    EXPECT_TRUE(Pass::promotesAfterRelease(Surface::workRadar));
    EXPECT_FALSE(Pass::promotesAfterRelease(Surface::suggestion));
    EXPECT_FALSE(Pass::promotesAfterRelease(Surface::returnBriefing));
}

// The slot re-arms its wait as the decisions say: every second while the
// radar is open, every two while the user is busy, then delivers.
TEST(AmbrelDeliveryPass, AWaitReArmsOnVirtualTimeUntilDelivered) {
    ManualClock clock;
    ManualScheduler main{clock};
    World world{.surface = Surface::workRadar};
    std::vector<double> passesAt;
    std::optional<double> deliveredAt;
    const Timestamp origin = clock.now();
    std::unique_ptr<AmbrelDeliverySlot> slot;
    slot = std::make_unique<AmbrelDeliverySlot>(main, [&](const std::shared_ptr<AmbrelDeliveryWait>& wait) {
        const double t = clock.now().secondsSince(origin);
        passesAt.push_back(t);
        std::vector<std::string> asked;
        world.owns = slot->isOwnedBy(wait->token);
        const Pass::Decision d = Pass::decide(inputOf(world, asked), wait->tracedWaitReasons);
        if (d.action == Action::recheck || d.action == Action::wait) return slot->wake(wait, d.after);
        if (d.action == Action::deliver) deliveredAt = t;
        slot->release();
    });
    const double start = 0;
    slot->wake(slot->occupy(AmbrelPendingRecommendation{}, false), 0);
    main.advance(0);
    main.advance(1);  // radar still open
    world.surface = Surface::capsule;
    world.wait = "user_typing";
    main.advance(1);
    main.advance(2);
    world.wait.reset();
    main.advance(2);
    main.advance(10);
    const std::vector<double> expected = {start, start + 1, start + 2, start + 4, start + 6};
    EXPECT_EQ(passesAt, expected);
    EXPECT_EQ(deliveredAt, start + 6);
    EXPECT_FALSE(slot->isOccupied());
}

}  // namespace
}  // namespace ambrel::testing
