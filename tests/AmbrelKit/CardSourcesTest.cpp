// The card sources on their own: what a return offers, the launch-time
// workday check, and the bookkeeping of resumes, activity saves and usage
// batches.

#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AmbrelKit/model/AmbrelCardSources.h"
#include "QuenbyCore/recommendations/AmbrelTriggerPolicy.h"
#include "QuenbyCore/recommendations/RecommendationFixtures.h"

namespace ambrel::testing {
namespace {

using namespace quenby;
using namespace quenby::testing;
using Sources = AmbrelCardSources;
using Status = ActiveWorkItemStatus;

// What the sources handed on, one line each.
struct RecordingSink {
    std::vector<std::string> lines;
    std::vector<int> priorities;

    Sources::Sink sink() {
        return Sources::Sink{
            .trace =
                [this](const std::string& source, const AmbrelSuggestion*, AmbrelRecommendationTraceOutcome outcome,
                       const std::string& reason) {
                    lines.push_back("trace " + source + " " + std::string(rawValue(outcome)) + " " + reason);
                },
            .record =
                [this](const AmbrelSuggestion&, const std::string& source, AmbrelRecommendationDeliveryState state,
                       std::optional<Timestamp>) {
                    lines.push_back("record " + source + " " + std::string(rawValue(state)));
                },
            .schedule =
                [this](const AmbrelSuggestion&, const std::string& source, int priority, std::optional<Uuid>,
                       std::optional<AmbrelSnapshotRecommendationContext>) {
                    lines.push_back("card " + source);
                    priorities.push_back(priority);
                },
            .scheduleBriefing =
                [this](const std::vector<AmbrelSuggestion>& cards, const std::string& source, int priority) {
                    lines.push_back("briefing " + source + " " + std::to_string(cards.size()));
                    priorities.push_back(priority);
                },
        };
    }
};

struct World {
    std::vector<ActiveWorkItem> items;
    std::optional<ActiveWorkSnapshot> snapshot;
    AmbrelPresentationState presentation;
    std::set<Uuid> presented;

    Sources::View view(Timestamp now) const {
        return Sources::View{
            .workItems = items,
            .snapshot = snapshot,
            .presentation = presentation,
            .presentedSuggestionIDs = [this] { return presented; },
            .now = now,
        };
    }
};

ActiveWorkSnapshot snapshotEndingAt(Timestamp windowEnd, std::vector<ActiveWorkItem> items,
                                    std::optional<AmbrelSuggestion> suggestion = std::nullopt) {
    return ActiveWorkSnapshot::make(ActiveWorkSnapshot::currentSchemaVersion, windowEnd, "agent", {}, windowEnd,
                                    std::move(items), std::move(suggestion));
}

std::string sessionSource(WorkSessionSuggestionScope scope) {
    return std::string("session_") + rawValue(scope);
}

TEST(AmbrelCardSources, AReturnOffersABriefingOneCardOrSaysWhyNot) {
    const Timestamp now = at(kNow);
    const std::vector<ActiveWorkItem> busy{workItem("alpha"), workItem("beta")};
    const std::vector<ActiveWorkItem> paused{workItem("alpha", Status::paused)};
    const std::string notEligible = "trace session_resume suppressed session_policy_not_eligible";
    struct Case {
        const char* what;
        std::vector<ActiveWorkItem> items;
        double absence;
        bool firstOfDay;
        std::optional<int64_t> lastPresentedAt;  // with a snapshot whose window ended at kNow - 1000
        std::vector<std::string> expected;
        std::vector<int> priorities;
    };
    const std::vector<Case> cases = {
        {"nothing followed", {}, 4000, false, std::nullopt, {notEligible}, {}},
        {"a short pause without a breakpoint", paused, 900, false, std::nullopt, {notEligible}, {}},
        {"nothing new since the last card", busy, 900, false, kNow - 500, {notEligible}, {}},
        {"a breakpoint after news: one card",
         busy,
         900,
         false,
         kNow - 2000,
         {"card " + sessionSource(WorkSessionSuggestionScope::breakpointResume)},
         {1}},
        {"a long absence: a briefing of both",
         busy,
         AmbrelTriggerPolicy::longResumeThreshold,
         false,
         kNow - 500,
         {"briefing " + sessionSource(WorkSessionSuggestionScope::longResume) + " 2"},
         {2}},
        {"the first session of the day",
         busy,
         900,
         true,
         kNow - 500,
         {"briefing " + sessionSource(WorkSessionSuggestionScope::workdayStart) + " 2"},
         {1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        World world;
        world.items = c.items;
        if (c.lastPresentedAt) {
            world.snapshot = snapshotEndingAt(at(kNow - 1000), c.items);
            world.presentation.lastPresentedAt = StoredDate(at(*c.lastPresentedAt));
        }
        RecordingSink sink;
        Sources::offerSessionCards(world.view(now), sink.sink(), c.absence, c.firstOfDay);
        EXPECT_EQ(sink.lines, c.expected);
        EXPECT_EQ(sink.priorities, c.priorities);
    }
}

TEST(AmbrelCardSources, ASnapshotCardAlreadyShownIsRecordedNotOfferedAgain) {
    World world;
    world.items = {workItem("alpha")};
    AmbrelSuggestion shown = card(AmbrelSuggestionKind::nextStep, {world.items[0].id});
    world.presented = {shown.id};
    RecordingSink sink;
    Sources::offerSnapshotSuggestion(world.view(at(kNow)), sink.sink(),
                                     snapshotEndingAt(at(kNow - 60), world.items, shown), std::nullopt,
                                     "memory_refresh");
    EXPECT_EQ(sink.lines, (std::vector<std::string>{
                              "record memory_refresh presented",
                              "trace memory_refresh suppressed already_presented_without_new_reason",
                          }));

    RecordingSink none;  // a snapshot without a card offers nothing
    Sources::offerSnapshotSuggestion(world.view(at(kNow)), none.sink(), snapshotEndingAt(at(kNow - 60), world.items),
                                     std::nullopt, "memory_refresh");
    EXPECT_TRUE(none.lines.empty());
}

TEST(AmbrelCardSources, LaunchWorkdayAbsenceClampsTheIdleReading) {
    const Timestamp now = at(kNow);
    const double maximum = 2'592'000;
    const int64_t dayAndAHalf = 108'000;  // always another logical day
    struct Case {
        const char* what;
        std::optional<int64_t> lastActivityAgo;
        std::optional<double> idle;
        std::optional<int64_t> workdayStartedAgo;
        std::optional<double> expected;
    };
    const std::vector<Case> cases = {
        {"no activity known", std::nullopt, 200'000, std::nullopt, std::nullopt},
        {"active an hour ago", 3600, std::nullopt, std::nullopt, std::nullopt},
        {"no reading", dayAndAHalf, std::nullopt, std::nullopt, dayAndAHalf},
        {"a longer reading", dayAndAHalf, 200'000, std::nullopt, 200'000},
        {"a reading past the maximum", dayAndAHalf, maximum + 1, std::nullopt, dayAndAHalf},
        {"a negative reading", dayAndAHalf, -5, std::nullopt, dayAndAHalf},
        {"today's workday already began", dayAndAHalf, std::nullopt, 0, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::optional<Timestamp> lastActivity;
        if (c.lastActivityAgo) lastActivity = at(kNow - *c.lastActivityAgo);
        std::optional<Timestamp> workdayStart;
        if (c.workdayStartedAgo) workdayStart = at(kNow - *c.workdayStartedAgo);
        EXPECT_EQ(Sources::launchWorkdayAbsence(
                      now, lastActivity, [&] { return c.idle; }, workdayStart, maximum),
                  c.expected);
    }
}

TEST(AmbrelCardSources, TheLatestWorkdayStartIsTheLastShownWorkdayCard) {
    const auto record = [](AmbrelSuggestionKind kind, AmbrelRecommendationDeliveryState state, int64_t created,
                           std::optional<int64_t> presented) {
        AmbrelRecommendationRecord r;
        r.kind = kind;
        r.deliveryState = state;
        r.createdAt = at(created);
        if (presented) r.presentedAt = StoredDate(at(*presented));
        return r;
    };
    using K = AmbrelSuggestionKind;
    using D = AmbrelRecommendationDeliveryState;
    EXPECT_EQ(Sources::latestWorkdayStartAt({}), std::nullopt);
    EXPECT_EQ(Sources::latestWorkdayStartAt({
                  record(K::workdayStart, D::presented, kNow - 900, kNow - 800),
                  record(K::workdayStart, D::presented, kNow - 500, std::nullopt),  // its creation counts
                  record(K::workdayStart, D::saved, kNow - 10, std::nullopt),       // never shown
                  record(K::longResume, D::presented, kNow - 5, kNow - 5),          // another kind
              }),
              at(kNow - 500));
}

TEST(AmbrelCardSources, ResumesAreSpacedAndNeverGoBack) {
    Sources sources;
    const std::vector<std::pair<int64_t, bool>> resumes = {{0, true}, {10, false}, {30, true}, {20, false}, {61, true}};
    for (const auto& [offset, admitted] : resumes) {
        SCOPED_TRACE(offset);
        EXPECT_EQ(sources.admitsResume(at(kNow + offset), 30), admitted);
    }
}

TEST(AmbrelCardSources, ActivityIsSavedOncePerIntervalFromTheStoredTime) {
    Sources fresh;
    EXPECT_TRUE(fresh.takesActivitySave(at(kNow), 300));  // nothing stored: the first sample saves

    Sources sources;
    sources.setLastActivitySave(at(kNow));
    const std::vector<std::pair<int64_t, bool>> samples = {{100, false}, {300, true}, {400, false}, {600, true}};
    for (const auto& [offset, saved] : samples) {
        SCOPED_TRACE(offset);
        EXPECT_EQ(sources.takesActivitySave(at(kNow + offset), 300), saved);
    }
}

TEST(AmbrelCardSources, UsageSamplesGoOutInBatchesAtTheStoresSaveInterval) {
    Sources sources;
    const auto sample = [](int64_t offset, bool counted) {
        return Sources::UsageSample{at(kNow + offset), at(kNow + offset - 1), counted};
    };
    EXPECT_EQ(sources.queueUsageSample(sample(0, true), 60), std::vector{sample(0, true)});  // the first goes at once
    EXPECT_TRUE(sources.queueUsageSample(sample(20, false), 60).empty());
    EXPECT_TRUE(sources.queueUsageSample(sample(40, true), 60).empty());
    EXPECT_EQ(sources.queueUsageSample(sample(60, true), 60),
              (std::vector{sample(20, false), sample(40, true), sample(60, true)}));
    EXPECT_TRUE(sources.queueUsageSample(sample(80, true), 60).empty());
    EXPECT_EQ(sources.takeUsageSamples(), std::vector{sample(80, true)});  // when monitoring stops
    EXPECT_TRUE(sources.takeUsageSamples().empty());
    EXPECT_TRUE(sources.queueUsageSample(sample(100, true), 60).empty());  // measured from the last batch
    EXPECT_EQ(sources.queueUsageSample(sample(140, true), 60).size(), 2u);
}

}  // namespace
}  // namespace ambrel::testing
