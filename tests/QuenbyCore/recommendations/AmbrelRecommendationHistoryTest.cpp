#include <gtest/gtest.h>

#include "QuenbyCore/recommendations/AmbrelRecommendationHistory.h"
#include "RecommendationFixtures.h"

using namespace quenby;
using namespace quenby::testing;
using History = AmbrelRecommendationHistory;
using Kind = AmbrelSuggestionKind;
using D = AmbrelRecommendationDeliveryState;
using Outcome = AmbrelRecommendationTraceOutcome;

namespace {

WorkContextTarget page(std::string title) {
    return WorkContextTarget::make(WorkContextTargetKind::webPage, title, "https://example.org/" + title, std::nullopt,
                                   std::nullopt, std::nullopt, at(kNow - 100));
}

}  // namespace

TEST(RecommendationRecords, FirstWriteTakesTheCardItemsAndRating) {
    ActiveWorkItem first = workItem("b-key", ActiveWorkItemStatus::atRisk, kNow - 300);
    first.contextTargets = std::vector<WorkContextTarget>{page("one"), page("two")};
    ActiveWorkItem second = workItem("a-key", ActiveWorkItemStatus::progressing, kNow - 100);
    const AmbrelSuggestion c = card(Kind::progressRisk, {second.id, first.id});
    AmbrelPresentationState state;
    state.feedbackBySuggestionID[c.id.string()] = AmbrelSuggestionFeedback::useful;
    History::upsertRecord(state, c, {first, second, workItem("other")}, "snapshot_refresh", D::queued, std::nullopt,
                          at(kNow));
    ASSERT_EQ(state.recommendationRecords.size(), 1u);
    const AmbrelRecommendationRecord& r = state.recommendationRecords[0];
    EXPECT_EQ(r.id, c.id);
    EXPECT_EQ(r.createdAt, c.createdAt);
    EXPECT_EQ(r.updatedAt, at(kNow));
    EXPECT_EQ(r.relatedWorkItemTitle, first.title);  // first in list order, not card order
    EXPECT_EQ(r.currentProgress, first.currentMilestone);
    EXPECT_EQ(r.contextTarget, page("one"));
    EXPECT_EQ(r.relatedWorkItemStableKeys, (std::vector<std::string>{"a-key", "b-key"}));
    EXPECT_EQ(r.semanticKey, "progress_risk|a-key,b-key");
    EXPECT_EQ(r.evidenceCutoffAt, at(kNow - 100));
    EXPECT_TRUE(r.reminderContextKey);
    EXPECT_EQ(r.source, "snapshot_refresh");
    EXPECT_EQ(r.deliveryState, D::queued);
    EXPECT_FALSE(r.presentedAt);
    EXPECT_EQ(r.feedback, AmbrelSuggestionFeedback::useful);
}

TEST(RecommendationRecords, CardWithoutCurrentItemHasNoDerivedFields) {
    AmbrelPresentationState state;
    History::upsertRecord(state, card(Kind::nextStep, {Uuid::random()}), {workItem("k")}, "s", D::saved, std::nullopt,
                          at(kNow));
    const Json object = json::encodeValue(state.recommendationRecords.at(0));
    for (const char* key : {"relatedWorkItemStableKeys", "semanticKey", "reminderContextKey", "evidenceCutoffAt",
                            "relatedWorkItemTitle", "currentProgress", "contextTarget", "presentedAt", "feedback"}) {
        EXPECT_FALSE(object.contains(key)) << key;
    }
}

TEST(RecommendationRecords, QueuedRecordsRefreshPresentedOnesKeepWhatWasShown) {
    for (const D stored : {D::queued, D::presented}) {
        ActiveWorkItem item = workItem("k", ActiveWorkItemStatus::progressing, kNow - 1000);
        AmbrelSuggestion c = card(Kind::nextStep, {item.id});
        AmbrelPresentationState state;
        History::upsertRecord(state, c, {item}, "first", stored, std::nullopt, at(kNow - 10));
        item.lastMeaningfulActivityAt = at(kNow - 5);
        item.currentMilestone = "newer";
        item.contextTargets = std::vector<WorkContextTarget>{page("p")};
        c.message = "changed";
        History::upsertRecord(state, c, {item}, "second", D::queued, at(kNow), at(kNow));
        const AmbrelRecommendationRecord& r = state.recommendationRecords.at(0);
        const bool presented = stored == D::presented;
        EXPECT_EQ(r.deliveryState, stored) << presented;
        EXPECT_EQ(r.evidenceCutoffAt, at(presented ? kNow - 1000 : kNow - 5)) << presented;
        EXPECT_EQ(r.currentProgress, presented ? "milestone k" : "newer") << presented;
        EXPECT_EQ(r.message, presented ? "m" : "changed") << presented;
        EXPECT_EQ(r.source, presented ? "first" : "second") << presented;
        // Absent fields are filled either way; presentation time and update time always move.
        EXPECT_EQ(r.contextTarget, page("p")) << presented;
        EXPECT_EQ(r.presentedAt, at(kNow)) << presented;
        EXPECT_EQ(r.updatedAt, at(kNow)) << presented;
    }
}

TEST(RecommendationRecords, DeliveryStateOnlyRisesUnlessWithdrawn) {
    const ActiveWorkItem item = workItem("k");
    const AmbrelSuggestion c = card(Kind::nextStep, {item.id});
    AmbrelPresentationState state;
    History::upsertRecord(state, c, {item}, "s", D::queued, std::nullopt, at(kNow));
    History::upsertRecord(state, c, {item}, "s", D::saved, std::nullopt, at(kNow));
    EXPECT_EQ(state.recommendationRecords[0].deliveryState, D::queued);
    History::withdrawRecord(state, c.id, at(kNow + 5));
    EXPECT_EQ(state.recommendationRecords[0].deliveryState, D::saved);
    EXPECT_EQ(state.recommendationRecords[0].updatedAt, at(kNow + 5));
    History::upsertRecord(state, c, {item}, "s", D::presented, at(kNow + 6), at(kNow + 6));
    History::upsertRecord(state, c, {item}, "s", D::queued, std::nullopt, at(kNow + 7));
    History::withdrawRecord(state, c.id, at(kNow + 8));
    EXPECT_EQ(state.recommendationRecords[0].deliveryState, D::presented);
    EXPECT_EQ(state.recommendationRecords[0].updatedAt, at(kNow + 7));
}

TEST(RecommendationRecords, NewestCardFirstAndAtMostTwoHundred) {
    AmbrelPresentationState state;
    // Cards created at kNow-200 .. kNow-1; the oldest card is written last.
    std::vector<AmbrelSuggestion> cards;
    for (int i = 1; i <= 200; ++i) {
        AmbrelSuggestion c = card(Kind::nextStep, {});
        c.createdAt = at(kNow - i);
        cards.push_back(c);
    }
    for (auto it = cards.begin(); it != cards.end(); ++it) {
        History::upsertRecord(state, *it, {}, "s", D::saved, std::nullopt, at(kNow));
    }
    ASSERT_EQ(state.recommendationRecords.size(), 200u);
    EXPECT_EQ(state.recommendationRecords.front().id, cards.front().id);
    EXPECT_EQ(state.recommendationRecords.back().id, cards.back().id);
    // Rewriting the oldest card does not save it from the cut.
    History::upsertRecord(state, cards.back(), {}, "s", D::queued, std::nullopt, at(kNow + 1));
    AmbrelSuggestion newest = card(Kind::nextStep, {});
    History::upsertRecord(state, newest, {}, "s", D::saved, std::nullopt, at(kNow + 2));
    ASSERT_EQ(state.recommendationRecords.size(), 200u);
    EXPECT_EQ(state.recommendationRecords.front().id, newest.id);
    EXPECT_EQ(state.recommendationRecords.back().id, cards[198].id);
    // Equal creation times keep their order.
    AmbrelPresentationState equal;
    AmbrelSuggestion a = card(Kind::nextStep, {});
    AmbrelSuggestion b = card(Kind::nextStep, {});
    History::upsertRecord(equal, a, {}, "s", D::saved, std::nullopt, at(kNow));
    History::upsertRecord(equal, b, {}, "s", D::saved, std::nullopt, at(kNow));
    EXPECT_EQ(equal.recommendationRecords[0].id, a.id);
    EXPECT_EQ(equal.recommendationRecords[1].id, b.id);
}

TEST(RecommendationTraces, AtMostOneHundredTwentyOldestDroppedFirst) {
    AmbrelPresentationState state;
    std::vector<Uuid> ids;
    for (int i = 0; i < 121; ++i) {
        ids.push_back(Uuid::random());
        History::appendTrace(state, ids.back(), "s", nullptr, Outcome::suppressed, "r", at(kNow + i));
    }
    ASSERT_EQ(state.recommendationTraces.size(), 120u);
    EXPECT_EQ(state.recommendationTraces.front().id, ids[1]);
    EXPECT_EQ(state.recommendationTraces.back().id, ids[120]);
    const Json object = json::encodeValue(state.recommendationTraces.back());
    EXPECT_FALSE(object.contains("suggestionID"));
    EXPECT_FALSE(object.contains("kind"));
    const AmbrelSuggestion c = card(Kind::longResume, {});
    History::appendTrace(state, Uuid::random(), "session_long_resume", &c, Outcome::presented, "shown", at(kNow));
    EXPECT_EQ(state.recommendationTraces.back().suggestionID, c.id);
    EXPECT_EQ(state.recommendationTraces.back().kind, Kind::longResume);
}

TEST(RecommendationHistory, PresentedIdsAndLatestWorkdayStart) {
    AmbrelPresentationState state;
    const Uuid listed = Uuid::random();
    state.presentedSuggestionIDs = {listed};
    const AmbrelSuggestion shown = card(Kind::nextStep, {});
    const AmbrelSuggestion suppressed = card(Kind::nextStep, {});
    History::appendTrace(state, Uuid::random(), "s", &shown, Outcome::presented, "r", at(kNow));
    History::appendTrace(state, Uuid::random(), "s", &suppressed, Outcome::suppressed, "r", at(kNow));
    EXPECT_EQ(History::presentedSuggestionIDs(state), (std::set<Uuid>{listed, shown.id}));

    EXPECT_FALSE(History::latestWorkdayStartAt(state));
    AmbrelSuggestion early = card(Kind::workdayStart, {});
    early.createdAt = at(kNow - 5000);
    AmbrelSuggestion late = card(Kind::workdayStart, {});
    late.createdAt = at(kNow - 9000);
    AmbrelSuggestion queued = card(Kind::workdayStart, {});
    AmbrelSuggestion other = card(Kind::longResume, {});
    History::upsertRecord(state, early, {}, "s", D::presented, std::nullopt, at(kNow));  // counts by creation time
    History::upsertRecord(state, late, {}, "s", D::presented, at(kNow - 4000), at(kNow));
    History::upsertRecord(state, queued, {}, "s", D::queued, std::nullopt, at(kNow));
    History::upsertRecord(state, other, {}, "s", D::presented, at(kNow), at(kNow));
    EXPECT_EQ(History::latestWorkdayStartAt(state), at(kNow - 4000));
}

TEST(RecommendationRecords, HydrateContextTargetsByKeyThenTitle) {
    ActiveWorkItem byKey = workItem("k1");
    byKey.contextTargets = std::vector<WorkContextTarget>{page("key")};
    ActiveWorkItem byTitle = workItem("k2");
    byTitle.title = "Café Plan";
    byTitle.contextTargets = std::vector<WorkContextTarget>{page("title")};
    const ActiveWorkItem withoutTarget = workItem("k3");

    const auto record = [](std::optional<std::vector<std::string>> keys, std::optional<std::string> semantic,
                           std::optional<std::string> title) {
        AmbrelRecommendationRecord r;
        r.id = Uuid::random();
        r.relatedWorkItemStableKeys = std::move(keys);
        r.semanticKey = std::move(semantic);
        r.relatedWorkItemTitle = std::move(title);
        return r;
    };
    AmbrelPresentationState state;
    state.recommendationRecords = {
        record(std::vector<std::string>{"k3"}, "next_step|k1", std::nullopt),  // the semantic key's keys count
        record(std::nullopt, "next_step|x,,k1", std::nullopt),                // keys read back from the semantic key
        record(std::vector<std::string>{"zz"}, std::nullopt, "CAFE plan"),    // case and diacritics ignored
        record(std::nullopt, "next_step|k3", std::nullopt),                   // its item has no target
        record(std::nullopt, std::nullopt, "unknown"),
        record(std::vector<std::string>{"k1"}, std::nullopt, std::nullopt),   // no semantic key: no keys
    };
    AmbrelRecommendationRecord kept = record(std::vector<std::string>{"k1"}, std::nullopt, std::nullopt);
    kept.contextTarget = page("own");
    state.recommendationRecords.push_back(kept);

    ASSERT_TRUE(History::hydrateContextTargets(state, {withoutTarget, byTitle, byKey}, at(kNow)));
    const auto& r = state.recommendationRecords;
    EXPECT_EQ(r[0].contextTarget, page("key"));
    EXPECT_EQ(r[1].contextTarget, page("key"));
    EXPECT_EQ(r[2].contextTarget, page("title"));
    EXPECT_EQ(r[2].updatedAt, at(kNow));
    EXPECT_FALSE(r[3].contextTarget);
    EXPECT_FALSE(r[4].contextTarget);
    EXPECT_FALSE(r[5].contextTarget);
    EXPECT_EQ(r[6].contextTarget, page("own"));
    EXPECT_FALSE(History::hydrateContextTargets(state, {withoutTarget, byTitle, byKey}, at(kNow + 1)));
}
