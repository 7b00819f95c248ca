#include <gtest/gtest.h>

#include <set>

#include "PromptFixtures.h"
#include "QuenbyCore/activework/prompt/ActiveWorkIncrementalPrompt.h"
#include "QuenbyCore/foundation/UnicodeText.h"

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

namespace {

ActiveWorkItem quoted(std::string key, int64_t activity, std::vector<std::pair<std::string, int64_t>> quotes) {
    ActiveWorkItem i = item(std::move(key), "标题");
    i.lastMeaningfulActivityAt = day(activity);
    std::vector<ActiveWorkObservationEvidence> sources;
    for (const auto& [quote, observed] : quotes)
        sources.push_back(ActiveWorkObservationEvidence::make({{"e-" + std::to_string(observed)}, "typed_text"}, quote,
                                                              day(observed)));
    i.latestEvidence = std::move(sources);
    return i;
}

}  // namespace

TEST(ActiveWorkIncrementalPrompt, WithoutLimitsTheBoundedRenderingIsTheWholeOne) {
    const ActiveWorkSnapshot s = snapshot({quoted("a", 0, {{"xxxx", 10}}), item("b", "标题")});
    const Rendering::Bounded whole(s, Rendering::Bounded::unlimited);
    EXPECT_EQ(whole.text(0, 0), Rendering::previous(s));
    EXPECT_EQ(whole.characters(0, 0), static_cast<int64_t>(text::characterCount(whole.text(0, 0))));
    EXPECT_EQ(whole.fullKeys(0, 0), (std::set<std::string>{"a", "b"}));
}

TEST(ActiveWorkIncrementalPrompt, QuotesShareTheirBudgetNewestFirstCutAtACharacterThenNamedBySourceOnly) {
    // Ten characters each, the thumbs with a skin tone one character of two code points.
    const std::string thumbs = "👍🏽👍🏽👍🏽👍🏽👍🏽👍🏽👍🏽👍🏽👍🏽👍🏽";
    const ActiveWorkSnapshot s = snapshot({quoted("old", 0, {{"oooooooooo", 100}}),
                                           quoted("new", 0, {{"nnnnnnnnnn", 300}, {thumbs, 200}})});
    const std::string text = Rendering::Bounded(s, 15).text(0, 0);
    EXPECT_NE(text.find("\"quote\":\"nnnnnnnnnn\""), std::string::npos);  // newest whole: 10
    EXPECT_NE(text.find("\"quote\":\"👍🏽👍🏽👍🏽👍🏽…\""), std::string::npos);   // then 5 with the mark
    EXPECT_EQ(text.find("ooo"), std::string::npos);                         // then the source alone
    EXPECT_NE(text.find(R"({"reference":{"field":"typed_text","source_event_ids":["e-100"]}})"), std::string::npos);
    EXPECT_TRUE(text::isValidUTF8(text));
}

TEST(ActiveWorkIncrementalPrompt, TheOldestAndLeastActiveItemsAreShortenedFirstThenLeftOut) {
    ActiveWorkItem older = item("older", "旧的");
    older.lastMeaningfulActivityAt = day(0);
    ActiveWorkItem oldButBusy = item("busy", "忙的", {uuid(1), uuid(2)});
    oldButBusy.lastMeaningfulActivityAt = day(0);
    ActiveWorkItem newer = item("newer", "新的");
    newer.lastMeaningfulActivityAt = day(600);
    const Rendering::Bounded b(snapshot({newer, oldButBusy, older}), Rendering::Bounded::unlimited);

    const std::string oneShort = b.text(1, 0);
    EXPECT_NE(oneShort.find(R"({"stable_key":"older","status":"progressing","title":"旧的"})"), std::string::npos);
    EXPECT_EQ(b.fullKeys(1, 0), (std::set<std::string>{"newer", "busy"}));
    EXPECT_EQ(b.fullKeys(2, 0), (std::set<std::string>{"newer"}));
    // Left out in the same order; the rest keep the snapshot's order.
    EXPECT_EQ(b.text(3, 1).find("older"), std::string::npos);
    EXPECT_LT(b.text(3, 1).find("newer"), b.text(3, 1).find("busy"));
    EXPECT_EQ(b.text(3, 3), "[]");
    for (size_t reduced = 0; reduced <= 3; ++reduced)
        for (size_t dropped = 0; dropped <= reduced; ++dropped)
            EXPECT_EQ(b.characters(reduced, dropped),
                      static_cast<int64_t>(text::characterCount(b.text(reduced, dropped))));
    EXPECT_GT(b.characters(0, 0), b.characters(1, 0));
    EXPECT_GT(b.characters(3, 0), b.characters(3, 1));
}
