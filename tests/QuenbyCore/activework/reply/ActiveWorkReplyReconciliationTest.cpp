// Reconciliation rules the fixture table does not show on its own: the user's
// decisions, refused goals, open evidence from the last request, completions
// and what the snapshot records of the request.

#include <gtest/gtest.h>

#include "ReplyWorld.h"

namespace quenby::testing {
namespace {

using Parser = ActiveWorkResponseParser;

const Uuid kM5 = *Uuid::parse("55555555-5555-4555-8555-555555555555");

std::string reply(const std::string& items) { return R"({"items":[)" + items + "]}"; }

std::string weekly(const std::string& extra = "", const std::vector<Uuid>& cited = {kM1}) {
    std::string ids;
    for (const Uuid& id : cited) ids += (ids.empty() ? "\"" : ",\"") + id.string() + "\"";
    return R"({"stable_key":"weekly-report","title":"第三季度周报","status":"progressing",)"
           R"("current_milestone":"整理第三季度销售数据","confidence":0.9,"evidence_memory_ids":[)" +
           ids + "]" + extra + "}";
}

const ActiveWorkItem* find(const std::vector<ActiveWorkItem>& items, const std::string& key) {
    for (const ActiveWorkItem& item : items)
        if (item.stableKey == key) return &item;
    return nullptr;
}

ActiveWorkItemDisposition decided(ActiveWorkItemDispositionKind kind, const char* at) {
    ActiveWorkItemDisposition d;
    d.stableKey = "weekly-report";
    d.itemID = *Uuid::parse("dddddddd-0000-4000-8000-000000000001");
    d.title = "第三季度周报";
    d.kind = kind;
    d.createdAt = utc(at);
    d.evidenceCutoffAt = utc(at);
    return d;
}

// The world plus M5, a later memory saying the sent report came back.
Parser::Inputs withReopeningMemory(Parser::Inputs in) {
    in.memories.push_back(worldMemory(kM5, "2026-03-02T09:50:00Z", "2026-03-02T09:58:00Z", {"org.gnome.TextEditor"},
                                      "- 王经理退回周报，第二节数据再次出现错误，需要重新处理。"));
    in.memoryResourcePaths[kM5] = "/memories/m5.md";
    in.suppliedPrompt = worldPrompt(in.memories);
    return in;
}

const std::string kReopened = R"(,"state_evidence":{"kind":"reopened","memory_id":")" + kM5.string() +
                              R"(","quote":"王经理退回周报，第二节数据再次出现错误，需要重新处理。"})";

TEST(ReplyReconciliation, UserDecisionsKeepItemsOutUntilVerifiedReopening) {
    // Marked "not an item": it never comes back, and the parse still succeeds on it alone.
    Parser::Inputs in = worldInputs(false, false);
    in.dispositions["weekly-report"] = decided(ActiveWorkItemDispositionKind::notAnItem, "2026-03-02T09:00:00Z");
    auto result = Parser::parseResult(reply(weekly()), in);
    EXPECT_TRUE(result.snapshot.workItems.empty());
    EXPECT_TRUE(result.unreconciledStableKeys.empty());

    // Marked completed: restating the item does not bring it back.
    in.dispositions["weekly-report"] = decided(ActiveWorkItemDispositionKind::completed, "2026-03-02T09:00:00Z");
    result = Parser::parseResult(reply(weekly()), in);
    EXPECT_TRUE(result.snapshot.workItems.empty());

    // Newer reopening evidence the item cites does, under the decision's item id.
    in = withReopeningMemory(in);
    result = Parser::parseResult(reply(weekly(kReopened, {kM1, kM5})), in);
    const ActiveWorkItem* back = find(result.snapshot.workItems, "weekly-report");
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->id, in.dispositions["weekly-report"].itemID);
    ASSERT_TRUE(back->stateEvidence);
    EXPECT_EQ(back->stateEvidence->kind, ActiveWorkStateEvidenceKind::reopened);

    // ... but not when the evidence predates the decision.
    in.dispositions["weekly-report"] = decided(ActiveWorkItemDispositionKind::completed, "2026-03-02T09:55:00Z");
    result = Parser::parseResult(reply(weekly(kReopened, {kM1, kM5})), in);
    EXPECT_TRUE(result.snapshot.workItems.empty());
}

TEST(ReplyReconciliation, CarriedItemsTheUserDisposedOfStayOut) {
    Parser::Inputs in = worldInputs();
    in.dispositions["recent-item"] = decided(ActiveWorkItemDispositionKind::notAnItem, "2026-03-01T09:00:00Z");
    in.dispositions["recent-item"].stableKey = "recent-item";
    const auto result = Parser::parseResult(reply(weekly()), in);
    EXPECT_EQ(find(result.snapshot.workItems, "recent-item"), nullptr);
    EXPECT_TRUE(result.unreconciledStableKeys.empty());
}

TEST(ReplyReconciliation, ARefusedGoalKeepsThePreviousItemAndItsOrganisationOut) {
    const std::string badGoal =
        R"(,"goal":{"action":"establish","object":"周报","outcome":"交付第三季度周报","completion_criteria":["发送周报"],)"
        R"("kind":"delivery","basis":"user_request","sources":[{"memory_id":")" +
        kM1.string() + R"(","quote":"这一段从来没有出现在任何记忆里。"}],"reason":"用户要求"})";
    const auto result = Parser::parseResult(reply(weekly(badGoal)), worldInputs());
    const ActiveWorkItem* kept = find(result.snapshot.workItems, "weekly-report");
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->currentMilestone, "整理销售数据");  // the previous version, unchanged
    EXPECT_EQ(kept->organizationProposal, worldPrevious().workItems[0].organizationProposal);
    EXPECT_EQ(result.unreconciledStableKeys.front(), "weekly-report");
    EXPECT_EQ(result.unresolvedEvidenceByKey.at("weekly-report"), (std::vector<Uuid>{kM1, kM0}));
    EXPECT_TRUE(result.reconciledStableKeys.empty());

    // Without a previous item the entry goes on with no goal, and its own
    // organisation changes are dropped with the refused goal.
    const std::string shelve = R"(,"organization_changes":[{"source_key":"weekly-report","target_key":null,)"
                               R"("action":"shelve","basis":"deprioritized","reason":"新的计划把周报推后","confidence":0.9,)"
                               R"("memory_id":")" + kM1.string() + R"(","quote":"正在整理第三季度销售数据，准备周报图表。"}])";
    const auto withChange = [&](const std::string& entry) {
        std::string text = reply(entry);
        return text.insert(text.size() - 1, shelve);
    };
    const auto accepted = Parser::parseResult(withChange(weekly()), worldInputs(false, false));
    ASSERT_EQ(accepted.snapshot.workItems.size(), 1u);
    ASSERT_TRUE(accepted.snapshot.workItems[0].organizationProposal);
    EXPECT_EQ(accepted.snapshot.workItems[0].organizationProposal->action, ActiveWorkOrganizationProposalAction::shelve);

    const auto fresh = Parser::parseResult(withChange(weekly(badGoal)), worldInputs(false, false));
    ASSERT_EQ(fresh.snapshot.workItems.size(), 1u);
    EXPECT_FALSE(fresh.snapshot.workItems[0].goal);
    EXPECT_EQ(fresh.snapshot.workItems[0].currentMilestone, "整理第三季度销售数据");
    EXPECT_FALSE(fresh.snapshot.workItems[0].organizationProposal);
}

TEST(ReplyReconciliation, EvidenceLeftOpenLastTimeMustBeCitedAgain) {
    Parser::Inputs in = worldInputs();
    ActiveWorkInferenceCoverage coverage;
    coverage.unresolvedByKey["weekly-report"] = {kM3};
    in.previousSnapshot->inferenceCoverage = coverage;
    EXPECT_TRUE(Parser::parseResult(reply(weekly()), in).reconciledStableKeys.empty());
    EXPECT_EQ(Parser::parseResult(reply(weekly("", {kM1, kM3})), in).reconciledStableKeys,
              std::vector<std::string>{"weekly-report"});
}

TEST(ReplyReconciliation, AVerifiedCompletionCarriesItsProof) {
    const std::string claim = R"(,"state_evidence":{"kind":"completed","memory_id":")" + kM1.string() +
                              R"(","quote":"周报初稿已完成并已发送给王经理确认。"},"blocker":"等签字")";
    std::string entry = weekly(claim);
    entry.replace(entry.find("\"progressing\""), 13, "\"completed\"");
    const auto result = Parser::parseResult(reply(entry), worldInputs());
    ASSERT_EQ(result.inferredCompletions.size(), 1u);
    const ActiveWorkItem& done = result.inferredCompletions[0];
    const ActiveWorkItem previous = worldPrevious().workItems[0];
    EXPECT_EQ(done.id, previous.id);
    EXPECT_EQ(done.status, previous.status);
    EXPECT_EQ(formatISO8601(done.lastMeaningfulActivityAt), "2026-03-02T09:50:00Z");
    EXPECT_FALSE(done.blocker);
    EXPECT_FALSE(done.listContent);
    ASSERT_TRUE(done.stateEvidence);
    EXPECT_EQ(done.stateEvidence->memoryID, kM1);
    EXPECT_EQ(done.organizationProposal, previous.organizationProposal);
    EXPECT_EQ(find(result.snapshot.workItems, "weekly-report"), nullptr);

    // A claim on an item never listed is dropped, which here leaves nothing usable.
    EXPECT_THROW(Parser::parseResult(reply(entry), worldInputs(false, false)), ActiveWorkInferenceError);
}

TEST(ReplyReconciliation, SnapshotRecordsTheRequest) {
    Parser::Inputs in = worldInputs();
    auto result = Parser::parseResult(reply(weekly()), in);
    EXPECT_EQ(result.snapshot.sourceMemoryIDs, (std::vector<Uuid>{kM1, kM2, kM3, kM4}));
    EXPECT_EQ(formatISO8601(result.snapshot.sourceWindowEndedAt), "2026-03-02T09:50:00Z");
    EXPECT_EQ(Timestamp(result.snapshot.generatedAt), generatedAt());

    // The window end never moves back behind what the previous snapshot covered.
    in.previousSnapshot->sourceWindowEndedAt = utc("2026-03-02T11:00:00Z");
    result = Parser::parseResult(reply(weekly()), in);
    EXPECT_EQ(formatISO8601(result.snapshot.sourceWindowEndedAt), "2026-03-02T11:00:00Z");
}

TEST(ReplyReconciliation, MarkerReviewsComeFromTheInjectedReader) {
    Parser::Inputs in = worldInputs();
    std::string seen;
    WorkMarkerReviewCandidate review;
    review.markerID = Uuid::random();
    in.markerReviews = [&](std::string_view json) {
        seen = json;
        return std::vector<WorkMarkerReviewCandidate>{review};
    };
    const std::string text = "```json\n" + reply(weekly()) + "\n```";
    const auto result = Parser::parseResult(text, in);
    EXPECT_EQ(seen, reply(weekly()));
    EXPECT_EQ(result.markerReviews, std::vector<WorkMarkerReviewCandidate>{review});
}

TEST(ReplyReconciliation, ErrorsCarryTheirMessages) {
    EXPECT_STREQ(ActiveWorkInferenceError::noMemories().what(),
                 "No completed memories are available for active-work inference.");
    try {
        Parser::parseResult("not json", worldInputs());
        FAIL();
    } catch (const ActiveWorkInferenceError& e) {
        EXPECT_EQ(e.errorCase(), ActiveWorkInferenceError::Case::invalidResponse);
        EXPECT_STREQ(e.what(), "The selected agent did not return a valid active-work JSON response.");
    }
    try {
        Parser::parseResult(R"({"items":[]})", worldInputs(false, false, false));
        FAIL();
    } catch (const ActiveWorkInferenceError& e) {
        EXPECT_STREQ(e.what(), "The agent returned no active work items backed by the supplied memories.");
    }
}

}  // namespace
}  // namespace quenby::testing

namespace quenby::testing {
namespace {

TEST(ReplyReconciliation, MilestoneAndBlockerAreBoundedAsTheyAreRead) {
    const std::string longMilestone = std::string(20, ' ') + std::string(599, 'm') + "终" + "多出来的";
    const std::string longBlocker = std::string(299, 'b') + "尾" + "多出来的";
    const auto result = Parser::parseResult(
        reply(R"({"stable_key":"weekly-report","title":"第三季度周报","status":"progressing","current_milestone":")" +
              longMilestone + R"(","blocker":")" + longBlocker +
              R"(","confidence":0.9,"evidence_memory_ids":[")" + kM1.string() + R"("]})"),
        worldInputs(false, false));
    const ActiveWorkItem* item = find(result.snapshot.workItems, "weekly-report");
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->currentMilestone, std::string(599, 'm') + "终");
    EXPECT_EQ(item->blocker, std::string(299, 'b') + "尾");
}

TEST(ReplyReconciliation, AParseEndsBetweenItemsWhenTheCallerSaysSo) {
    struct Stopped {};
    Parser::Inputs in = worldInputs(false, false);
    int items = 0;
    in.betweenItems = [&] {
        if (++items == 2) throw Stopped();
    };
    EXPECT_THROW(Parser::parseResult(reply(weekly() + "," + weekly() + "," + weekly()), in), Stopped);
    EXPECT_EQ(items, 2);
}

}  // namespace
}  // namespace quenby::testing
