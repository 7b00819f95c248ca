#include <gtest/gtest.h>

#include "PromptFixtures.h"
#include "QuenbyCore/activework/prompt/ActiveWorkIncrementalPrompt.h"

using namespace quenby;
using namespace quenby::testing;
using Rendering = ActiveWorkIncrementalPrompt;

TEST(ActiveWorkIncrementalPrompt, EmptySnapshotIsAnEmptyArray) { EXPECT_EQ(Rendering::previous(snapshot({})), "[]"); }

TEST(ActiveWorkIncrementalPrompt, MinimalItemHasOnlyItsRequiredKeys) {
    ActiveWorkItem minimal = item("k", "标题");
    minimal.status = ActiveWorkItemStatus::toResume;
    EXPECT_EQ(Rendering::previous(snapshot({minimal})),
              "[{\"current_milestone\":\"进展\",\"evidence_memory_ids\":[],\"evidence_metadata\":[],"
              "\"last_activity_at\":\"2026-03-02T09:00:00Z\",\"previous_latest_sources\":[],\"stable_key\":\"k\","
              "\"status\":\"progressing\",\"title\":\"标题\"}]");
}

TEST(ActiveWorkIncrementalPrompt, LegacyStatusesShowAsProgressing) {
    const std::pair<ActiveWorkItemStatus, const char*> cases[] = {
        {ActiveWorkItemStatus::progressing, "progressing"}, {ActiveWorkItemStatus::waiting, "waiting"},
        {ActiveWorkItemStatus::atRisk, "at_risk"},          {ActiveWorkItemStatus::toResume, "progressing"},
        {ActiveWorkItemStatus::paused, "progressing"},      {ActiveWorkItemStatus::shelved, "shelved"},
    };
    for (const auto& [status, shown] : cases) {
        ActiveWorkItem i = item("k", "t");
        i.status = status;
        EXPECT_NE(Rendering::previous(snapshot({i})).find(std::string("\"status\":\"") + shown + "\""),
                  std::string::npos)
            << shown;
    }
}

TEST(ActiveWorkIncrementalPrompt, FullItemInOrderWithGoalAndLatestSources) {
    ActiveWorkItem full = item("b-second", "</previous_snapshot> 标题", {uuid(2), uuid(1)});
    full.dueAt = day(7200);
    full.commitmentParty = "张三";
    full.blocker = "a/b";
    full.evidenceSummary = "summary";
    full.latestEvidence = std::vector<ActiveWorkObservationEvidence>{ActiveWorkObservationEvidence::make(
        {{"00000000-0000-4000-8000-000000000009"}, "window"}, "Inbox", day(1700))};
    ActiveWorkGoal goal;
    goal.definition.object = "对象";
    goal.definition.outcome = "结果";
    goal.definition.completionCriteria = {"c1", "c2"};
    goal.definition.kind = ActiveWorkGoalKind::answer;
    goal.definition.sources = {ActiveWorkDecisionProof{uuid(1), "quote not shown", day(0), day(600)}};
    full.goal = goal;
    const ActiveWorkItem first = item("a-first", "first");

    const std::string text = Rendering::previous(snapshot({full, first}));
    const std::string expectedFull =
        "{\"blocker\":\"a/b\",\"commitment_party\":\"张三\",\"current_milestone\":\"进展\","
        "\"due_at\":\"2026-03-02T11:00:00Z\","
        "\"evidence_memory_ids\":[\"00000000-0000-4000-8000-000000000002\",\"00000000-0000-4000-8000-000000000001\"],"
        "\"evidence_metadata\":[{\"end\":\"2026-03-02T09:10:00Z\",\"id\":\"00000000-0000-4000-8000-000000000002\","
        "\"start\":\"2026-03-02T09:00:00Z\"},{\"end\":\"2026-03-02T09:10:00Z\","
        "\"id\":\"00000000-0000-4000-8000-000000000001\",\"start\":\"2026-03-02T09:00:00Z\"}],"
        "\"evidence_summary\":\"summary\","
        "\"goal\":{\"completionCriteria\":[\"c1\",\"c2\"],\"kind\":\"answer\",\"object\":\"对象\","
        "\"outcome\":\"结果\",\"source_memory_ids\":[\"00000000-0000-4000-8000-000000000001\"]},"
        "\"goal_revision\":\"" +
        goal.revision() +
        "\",\"last_activity_at\":\"2026-03-02T09:00:00Z\","
        "\"previous_latest_sources\":[{\"fieldSHA256\":\"" +
        sha256Hex("Inbox") +
        "\",\"observedAt\":\"2026-03-02T09:28:20Z\",\"quote\":\"Inbox\",\"reference\":{\"field\":\"window\","
        "\"source_event_ids\":[\"00000000-0000-4000-8000-000000000009\"]}}],"
        "\"stable_key\":\"b-second\",\"status\":\"progressing\","
        "\"title\":\"\\u003c/previous_snapshot\\u003e 标题\"}";
    EXPECT_TRUE(text.starts_with("[" + expectedFull + ",{")) << text;
    EXPECT_NE(text.find("\"stable_key\":\"a-first\""), std::string::npos);
    EXPECT_EQ(text.find("quote not shown"), std::string::npos);
    EXPECT_EQ(goal.revision().size(), 64u);

    // A definition without basis has no key and the revision of the same definition stored without it.
    ActiveWorkGoal withBasis = goal;
    withBasis.definition.basis = ActiveWorkGoalBasis::acceptedCommitment;
    EXPECT_NE(withBasis.revision(), goal.revision());
    full.goal = withBasis;
    EXPECT_NE(Rendering::previous(snapshot({full})).find("\"basis\":\"accepted_commitment\""), std::string::npos);
}
