#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "DeliveryFixtures.h"
#include "QuenbyCore/delivery/SingleReminderDeliveryPolicy.h"

using namespace quenby;
using namespace quenby::testing;

namespace {

using Policy = SingleReminderDeliveryPolicy;
using Activity = Policy::Activity;

// A reading at the calmest moment: present, 30 s since the last input, long available.
Activity calm(Timestamp now) { return Activity{now, 30.0, true, now.addingSeconds(-600)}; }

}  // namespace

TEST(SingleReminderWaitReason, RawValuesRoundTrip) {
    for (const auto& [reason, raw] : SingleReminderWaitReasonRawValues()) {
        EXPECT_EQ(SingleReminderWaitReasonFromRaw(raw), reason);
    }
    EXPECT_EQ(SingleReminderWaitReasonFromRaw("delivery_activity"), std::nullopt);
    EXPECT_STREQ(rawValue(SingleReminderWaitReason::recentSurfaceExit), "delivery_recent_surface_exit");
}

TEST(SingleReminderDeliveryPolicy, WaitReasonsAndTheirBoundaries) {
    const Timestamp now = deliveryTime();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* name;
        std::optional<Activity> activity;
        std::optional<double> presentedAgo;
        std::optional<double> surfaceExitAgo;
        std::optional<SingleReminderWaitReason> expected;
    };
    const auto with = [&](auto change) {
        Activity a = calm(now);
        change(a);
        return std::optional<Activity>(a);
    };
    using R = SingleReminderWaitReason;
    const Case cases[] = {
        {"no reading", std::nullopt, {}, {}, R::activityUnavailable},
        {"calm moment", calm(now), {}, {}, std::nullopt},
        {"read 4 s ago", with([&](Activity& a) { a.sampledAt = now.addingSeconds(-4); }), {}, {}, std::nullopt},
        {"read 4.1 s ago", with([&](Activity& a) { a.sampledAt = now.addingSeconds(-4.1); }), {}, {},
         R::activityUnavailable},
        {"read in the future", with([&](Activity& a) { a.sampledAt = now.addingSeconds(1); }), {}, {},
         R::activityUnavailable},
        {"idle unknown", with([](Activity& a) { a.idleDuration.reset(); }), {}, {}, R::activityUnavailable},
        {"idle negative", with([](Activity& a) { a.idleDuration = -1; }), {}, {}, R::activityUnavailable},
        {"idle NaN", with([&](Activity& a) { a.idleDuration = nan; }), {}, {}, R::activityUnavailable},
        {"idle infinite", with([&](Activity& a) { a.idleDuration = inf; }), {}, {}, R::activityUnavailable},
        {"session inactive wins over grace",
         with([&](Activity& a) {
             a.sessionIsActive = false;
             a.resumedAt = now.addingSeconds(-1);
         }),
         {}, {}, R::inactiveSession},
        {"resumed 14 s ago", with([&](Activity& a) { a.resumedAt = now.addingSeconds(-14); }), {}, {},
         R::resumedRecently},
        {"resumed 15 s ago", with([&](Activity& a) { a.resumedAt = now.addingSeconds(-15); }), {}, {}, std::nullopt},
        {"idle 11.9 s", with([](Activity& a) { a.idleDuration = 11.9; }), {}, {}, R::recentInput},
        {"idle 12 s", with([](Activity& a) { a.idleDuration = 12; }), {}, {}, std::nullopt},
        {"idle 119.9 s", with([](Activity& a) { a.idleDuration = 119.9; }), {}, {}, std::nullopt},
        {"idle 120 s", with([](Activity& a) { a.idleDuration = 120; }), {}, {}, R::possibleAbsence},
        {"input pause beats recent presentation", with([](Activity& a) { a.idleDuration = 5; }), 10.0, {},
         R::recentInput},
        {"presented 179 s ago", calm(now), 179.0, {}, R::recentPresentation},
        {"presented 179.9 s ago", calm(now), 179.9, {}, R::recentPresentation},
        {"presented 180 s ago", calm(now), 180.0, {}, std::nullopt},
        {"presentation beats surface exit", calm(now), 10.0, 10.0, R::recentPresentation},
        {"surface exit 29 s ago", calm(now), {}, 29.0, R::recentSurfaceExit},
        {"surface exit 30 s ago", calm(now), {}, 30.0, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto ago = [&](std::optional<double> s) {
            return s ? std::optional<Timestamp>(now.addingSeconds(-*s)) : std::nullopt;
        };
        EXPECT_EQ(Policy::waitReason(c.activity, ago(c.presentedAgo), ago(c.surfaceExitAgo), now), c.expected)
            << c.name;
    }
}

TEST(SingleReminderDeliveryPolicy, InvalidationReasonsAndTheirBoundaries) {
    const Timestamp now = deliveryTime();
    const ActiveWorkItem a = deliveryItem("a");
    const ActiveWorkItem b = deliveryItem("b");
    const ActiveWorkItem unrelated = deliveryItem("c");
    const std::vector<ActiveWorkItem> queued{a, unrelated, b};
    const AmbrelSuggestion card = deliveryCard(AmbrelSuggestionKind::nextStep, {a.id, b.id});

    struct Case {
        const char* name;
        AmbrelSuggestion card;
        double enqueuedAgo;
        std::vector<ActiveWorkItem> original;
        std::vector<ActiveWorkItem> current;
        std::optional<std::string> expected;
    };
    const auto cardCreatedIn = [&](double seconds) {
        AmbrelSuggestion c = card;
        c.createdAt = now.addingSeconds(seconds);
        return c;
    };
    const auto changedA = [&](auto change) {
        ActiveWorkItem changed = a;
        change(changed);
        return std::vector<ActiveWorkItem>{changed, b};
    };
    const Case cases[] = {
        {"unchanged", card, 60, queued, queued, std::nullopt},
        {"current list reordered", card, 60, queued, {b, a}, std::nullopt},
        {"created 5 s ahead", cardCreatedIn(5), 0, queued, queued, std::nullopt},
        {"created 6 s ahead", cardCreatedIn(6), 0, queued, queued, "delivery_candidate_from_future"},
        {"queued in the future", card, -0.001, queued, queued, "delivery_candidate_from_future"},
        {"queued 1,799 s ago", card, 1799, queued, queued, std::nullopt},
        {"queued 1,799.9 s ago", card, 1799.9, queued, queued, std::nullopt},
        {"queued 1,800 s ago", card, 1800, queued, queued, "delivery_candidate_expired"},
        {"no related items", deliveryCard(AmbrelSuggestionKind::nextStep, {}), 60, queued, queued,
         "delivery_related_work_no_longer_current"},
        {"related item missing when queued", card, 60, {a, unrelated}, queued,
         "delivery_related_work_no_longer_current"},
        {"related item removed, the other changed", card, 60, queued,
         {[&] {
             ActiveWorkItem changed = a;
             changed.currentMilestone = "moved on";
             return changed;
         }()},
         "delivery_related_work_no_longer_current"},
        {"to_resume read as progressing", card, 60, queued,
         changedA([](ActiveWorkItem& i) { i.status = ActiveWorkItemStatus::toResume; }), std::nullopt},
        {"progressing to waiting", card, 60, queued,
         changedA([](ActiveWorkItem& i) { i.status = ActiveWorkItemStatus::waiting; }),
         "delivery_related_work_changed"},
        {"activity moved earlier", card, 60, queued,
         changedA([&](ActiveWorkItem& i) { i.lastMeaningfulActivityAt = deliveryTime(-900); }), std::nullopt},
        {"activity moved later", card, 60, queued,
         changedA([&](ActiveWorkItem& i) { i.lastMeaningfulActivityAt = deliveryTime(-10); }),
         "delivery_related_work_changed"},
        {"milestone", card, 60, queued, changedA([](ActiveWorkItem& i) { i.currentMilestone = "x"; }),
         "delivery_related_work_changed"},
        {"blocker appears", card, 60, queued, changedA([](ActiveWorkItem& i) { i.blocker = "review"; }),
         "delivery_related_work_changed"},
        {"due date", card, 60, queued, changedA([&](ActiveWorkItem& i) { i.dueAt = deliveryTime(3600); }),
         "delivery_related_work_changed"},
        {"commitment party", card, 60, queued, changedA([](ActiveWorkItem& i) { i.commitmentParty = "王经理"; }),
         "delivery_related_work_changed"},
        {"title alone", card, 60, queued, changedA([](ActiveWorkItem& i) { i.title = "renamed"; }), std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Policy::invalidationReason(c.card, now.addingSeconds(-c.enqueuedAgo), c.original, c.current, now),
                  c.expected)
            << c.name;
    }
}
