#include "PanelHarness.h"

namespace ambrel::testing {
namespace {

using D = AmbrelRecommendationDeliveryState;
using Outcome = AmbrelRecommendationTraceOutcome;
using Kind = AmbrelSuggestionKind;

class RecommendationLedger : public PanelHarness {};

TEST_F(RecommendationLedger, TracesKeepTheNewest120AndNeverNotifyHistory) {
    start(false);
    std::vector<AmbrelSuggestion> cards;
    for (int i = 0; i < 121; ++i) {
        cards.push_back(card(Kind::nextStep, {}));
        model->appendRecommendationTrace("memory_refresh", &cards.back(), Outcome::scheduled, "r" + std::to_string(i),
                                         i % 2 == 0);
    }
    run();
    const auto traces = stored().recommendationTraces;
    ASSERT_EQ(traces.size(), 120u);
    EXPECT_EQ(traces.front().reason, "r1");  // the oldest went first
    EXPECT_EQ(traces.back().reason, "r120");
    EXPECT_EQ(traces.back().suggestionID, cards.back().id);
    EXPECT_EQ(historyNotifications, 0);
    EXPECT_EQ(model->presentationState().recommendationTraces, traces);
}

TEST_F(RecommendationLedger, RecordsKeepTheNewest200AndEveryUpsertNotifies) {
    start(false);
    for (int i = 0; i < 200; ++i) {
        AmbrelSuggestion c = card(Kind::nextStep, {});
        c.createdAt = at(kNow - 1000 + i);
        model->upsertRecommendationRecord(c, "memory_refresh", D::saved, std::nullopt);
    }
    AmbrelSuggestion oldest = card(Kind::nextStep, {});
    oldest.createdAt = at(kNow - 5000);
    model->upsertRecommendationRecord(oldest, "memory_refresh", D::saved, std::nullopt);
    run();
    const auto records = stored().recommendationRecords;
    ASSERT_EQ(records.size(), 200u);
    EXPECT_EQ(records.front().createdAt, at(kNow - 1000 + 199));  // newest first
    EXPECT_TRUE(std::ranges::none_of(records, [&](const auto& r) { return r.id == oldest.id; }));
    EXPECT_EQ(historyNotifications, 201);
}

TEST_F(RecommendationLedger, DeliveryStatesOnlyRiseExceptByInvalidation) {
    start(false);
    const AmbrelSuggestion c = card(Kind::nextStep, {});
    auto state = [&] { return stored().recommendationRecords.at(0).deliveryState; };
    struct Step {
        const char* what;
        std::function<void()> act;
        D expected;
        std::optional<Outcome> trace;
    };
    const std::vector<Step> steps = {
        {"queued", [&] { model->upsertRecommendationRecord(c, "s", D::queued, std::nullopt); }, D::queued, {}},
        {"saved again stays queued", [&] { model->upsertRecommendationRecord(c, "s2", D::saved, std::nullopt); },
         D::queued, {}},
        {"invalidated falls back", [&] { model->recordInvalidatedRecommendation(c, "s", "queue_replaced"); },
         D::saved, Outcome::suppressed},
        {"expired", [&] { model->recordInvalidatedRecommendation(c, "s", "delivery_candidate_expired"); }, D::saved,
         Outcome::expired},
        {"presented", [&] { model->upsertRecommendationRecord(c, "s", D::presented, at(kNow)); }, D::presented, {}},
        {"never demoted", [&] { model->upsertRecommendationRecord(c, "s", D::saved, std::nullopt); }, D::presented,
         {}},
        {"invalidation leaves it", [&] { model->recordInvalidatedRecommendation(c, "s", "queue_replaced"); },
         D::presented, Outcome::suppressed},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        const size_t traces = model->presentationState().recommendationTraces.size();
        step.act();
        run();
        EXPECT_EQ(state(), step.expected);
        const auto& after = stored().recommendationTraces;
        EXPECT_EQ(after.size(), traces + (step.trace ? 1 : 0));
        if (step.trace) {
            EXPECT_EQ(after.back().outcome, *step.trace);
        }
    }
    EXPECT_TRUE(model->presentedSuggestionIDs().empty());  // a presented record alone is no presentation trace
}

TEST_F(RecommendationLedger, InvalidatingACardWithoutRecordWritesOnlyTheTrace) {
    start(false);
    const AmbrelSuggestion c = card(Kind::nextStep, {});
    model->recordInvalidatedRecommendation(c, "s", "explicit_item_feedback");
    run();
    EXPECT_TRUE(stored().recommendationRecords.empty());
    ASSERT_EQ(stored().recommendationTraces.size(), 1u);
    EXPECT_EQ(stored().recommendationTraces[0].reason, "explicit_item_feedback");
    EXPECT_EQ(historyNotifications, 0);
}

TEST_F(RecommendationLedger, PresentedCardsComeFromListTracesAndTheLastOne) {
    start(false);
    const AmbrelSuggestion traced = card(Kind::nextStep, {});
    const AmbrelSuggestion scheduled = card(Kind::nextStep, {});
    const Uuid listed = Uuid::random();
    const Uuid last = Uuid::random();
    model->updatePresentationState(
        [&](AmbrelPresentationState& s) {
            s.presentedSuggestionIDs.push_back(listed);
            s.lastPresentedSuggestionID = last;
        },
        false);
    model->appendRecommendationTrace("s", &traced, Outcome::presented, "shown", false);
    model->appendRecommendationTrace("s", &scheduled, Outcome::scheduled, "planned", false);
    model->appendRecommendationTrace("s", &scheduled, Outcome::suppressed, "gate", true);
    EXPECT_EQ(model->presentedSuggestionIDs(), (std::set<Uuid>{traced.id, listed, last}));
}

TEST_F(RecommendationLedger, StoredRecordsLearnContextTargetsWhenASnapshotIsApplied) {
    ActiveWorkItem second = workItem("second");
    const auto target = WorkContextTarget::make(WorkContextTargetKind::webPage, "page", "https://example.org/p",
                                                std::nullopt, std::nullopt, std::nullopt, at(kNow - 100));
    second.contextTargets = std::vector<WorkContextTarget>{target};
    ActiveWorkItem titled = workItem("titled");
    titled.title = "Quarterly Résumé";
    titled.contextTargets = std::vector<WorkContextTarget>{target};

    AmbrelPresentationState state;
    AmbrelRecommendationRecord byKey;
    byKey.id = Uuid::random();
    byKey.createdAt = at(kNow - 10);
    byKey.updatedAt = at(kNow - 10);
    byKey.semanticKey = "next_step|first,second";
    AmbrelRecommendationRecord byTitle = byKey;
    byTitle.id = Uuid::random();
    byTitle.semanticKey = "no-keys";
    byTitle.relatedWorkItemTitle = "quarterly resume";
    AmbrelRecommendationRecord unmatched = byKey;
    unmatched.id = Uuid::random();
    unmatched.semanticKey = "next_step|elsewhere";
    state.recommendationRecords = {byKey, byTitle, unmatched};
    store.savePresentationState(state);
    // The listed item with the second key carries the target; no item has the first key.
    store.saveSnapshot(snapshotOf({workItem("other"), second, titled}));

    start(false);
    const auto records = stored().recommendationRecords;
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].contextTarget, target);
    EXPECT_EQ(records[1].contextTarget, target);
    EXPECT_FALSE(records[2].contextTarget);
    EXPECT_EQ(records[0].updatedAt, at(kNow));
    EXPECT_EQ(historyNotifications, 1);
}

}  // namespace
}  // namespace ambrel::testing
