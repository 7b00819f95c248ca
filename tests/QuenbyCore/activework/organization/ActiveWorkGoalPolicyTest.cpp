#include <gtest/gtest.h>

#include <functional>

#include "OrganizationFixtures.h"
#include "QuenbyCore/activework/organization/ActiveWorkGoalPolicy.h"

using namespace quenby;
using namespace quenby::testing;
using Policy = ActiveWorkGoalPolicy;
using Source = ActiveWorkGoalCandidate::Source;

namespace {

struct GoalWorld {
    MemoryResource m = memory("导出功能需求", kPause + "\n" + kStep, 1000, 1600);
    MemoryResource later = memory("导出功能补充需求", kResume, 1700, 2300);
    MemoryResource uncited = memory("其他", kStep + "\n" + kResume, 1000, 1600);
    std::vector<MemoryResource> memories{m, later, uncited};
    std::set<Uuid> evidence{m.id(), later.id()};
    std::optional<std::string> prompt = promptWith(memories);
    std::optional<ActiveWorkGoal> previous;
    Timestamp now = at(3000);

    ActiveWorkGoalCandidate candidate() const {
        ActiveWorkGoalCandidate c;
        c.action = "establish";
        c.object = "导出功能";
        c.outcome = "交付可用的导出文件";
        c.completionCriteria = {"导出文件可以打开", "文档已经更新"};
        c.kind = ActiveWorkGoalKind::delivery;
        c.basis = "user_request";
        c.sources = {{m.id().string(), kPause}};
        c.reason = "用户明确要求";
        return c;
    }
    ActiveWorkGoalAssessment assess(const std::optional<ActiveWorkGoalCandidate>& c) const {
        return Policy::assess(c, previous, evidence, memories, prompt, now);
    }
    // The goal a valid establish produces.
    ActiveWorkGoal established() const { return *assess(candidate()).goal; }
};

std::string characters(size_t n) {
    return std::string(n, 'x');
}

}  // namespace

TEST(GoalAssess, AbsentProposalKeepsTheStoredGoal) {
    GoalWorld w;
    EXPECT_EQ(w.assess(std::nullopt), (ActiveWorkGoalAssessment{std::nullopt, false}));
    w.previous = w.established();
    EXPECT_EQ(w.assess(std::nullopt), (ActiveWorkGoalAssessment{w.previous, false}));
}

TEST(GoalAssess, EstablishKeepsTheTextsAndStoresTheMemoryParagraphs) {
    GoalWorld w;
    ActiveWorkGoalCandidate c = w.candidate();
    c.object = "  导出功能 ";
    c.basis = "accepted_commitment";
    c.sources = {{w.m.id().string(), "* " + kPause}, {w.m.id().string(), kStep}};
    const ActiveWorkGoalAssessment result = w.assess(c);
    ASSERT_TRUE(result.goal);
    EXPECT_FALSE(result.proposalRejected);
    EXPECT_EQ(result.goal->definition.object, "  导出功能 ");
    EXPECT_EQ(result.goal->definition.basis, ActiveWorkGoalBasis::acceptedCommitment);
    EXPECT_EQ(result.goal->definition.sources, (std::vector{proofOf(w.m, kPause), proofOf(w.m, kStep)}));
    EXPECT_TRUE(result.goal->history.empty());
    EXPECT_EQ(result.goal->changeReason, "用户明确要求");
}

TEST(GoalAssess, RefusalTable) {
    struct Case {
        std::string name;
        std::function<void(GoalWorld&, ActiveWorkGoalCandidate&)> change;
        bool rejected;
    };
    const std::vector<Case> cases{
        {"valid establish", [](auto&, auto&) {}, false},
        {"no reason", [](auto&, auto& c) { c.reason.reset(); }, true},
        {"reason of one character", [](auto&, auto& c) { c.reason = " 因 "; }, true},
        {"no basis", [](auto&, auto& c) { c.basis.reset(); }, true},
        {"unknown basis", [](auto&, auto& c) { c.basis = "User_Request"; }, true},
        {"unknown action", [](auto&, auto& c) { c.action = "create"; }, true},
        {"amend without a stored goal", [](auto&, auto& c) { c.action = "amend"; }, true},
        {"establish with an empty base revision", [](auto&, auto& c) { c.baseRevision = ""; }, true},
        {"establish over a stored goal", [](auto& w, auto&) { w.previous = w.established(); }, true},
        {"object of 160 characters after trimming", [](auto&, auto& c) { c.object = " " + characters(160) + "\n"; },
         false},
        {"object of 161 characters after trimming", [](auto&, auto& c) { c.object = characters(161); }, true},
        {"object of one character", [](auto&, auto& c) { c.object = "导"; }, true},
        {"outcome of 401 characters", [](auto&, auto& c) { c.outcome = characters(401); }, true},
        {"six criteria",
         [](auto&, auto& c) { c.completionCriteria = {"条件一", "条件二", "条件三", "条件四", "条件五", "条件六"}; },
         false},
        {"seven criteria",
         [](auto&, auto& c) {
             c.completionCriteria = {"条件一", "条件二", "条件三", "条件四", "条件五", "条件六", "条件七"};
         },
         true},
        {"no criteria", [](auto&, auto& c) { c.completionCriteria.clear(); }, true},
        {"criterion of 241 characters", [](auto&, auto& c) { c.completionCriteria[1] = characters(241); }, true},
        {"criteria differing by a trailing space",
         [](auto&, auto& c) {
             c.completionCriteria = {"条件一", "条件一 "};
         },
         false},
        {"identical criteria",
         [](auto&, auto& c) {
             c.completionCriteria = {"条件一", "条件一"};
         },
         true},
        {"four sources",
         [](auto& w, auto& c) {
             c.sources = {{w.m.id().string(), kPause},
                          {w.m.id().string(), kStep},
                          {w.later.id().string(), kResume},
                          {w.m.id().string(), "- " + kStep}};
         },
         true},
        {"no sources", [](auto&, auto& c) { c.sources.clear(); }, true},
        {"the same paragraph twice",
         [](auto& w, auto& c) {
             c.sources = {{w.m.id().string(), kPause}, {w.m.id().string(), " " + kPause}};
         },
         true},
        {"a fragment of a paragraph",
         [](auto& w, auto& c) {
             c.sources = {{w.m.id().string(), "用户明确表示导出功能先暂停"}};
         },
         true},
        {"a paragraph of a memory the item does not cite",
         [](auto& w, auto& c) {
             c.sources = {{w.uncited.id().string(), kStep}};
         },
         true},
        {"a paragraph that was not in the prompt", [](auto& w, auto&) { w.prompt = promptWith({w.later}); }, true},
        {"no prompt", [](auto& w, auto&) { w.prompt.reset(); }, true},
    };
    for (const Case& c : cases) {
        GoalWorld w;
        ActiveWorkGoalCandidate candidate = w.candidate();
        c.change(w, candidate);
        const ActiveWorkGoalAssessment result = w.assess(candidate);
        EXPECT_EQ(result.proposalRejected, c.rejected) << c.name;
        if (c.rejected) {
            EXPECT_EQ(result.goal, w.previous) << c.name;
        }
    }
}

TEST(GoalAssess, AmendAndCorrect) {
    GoalWorld w;
    const ActiveWorkGoal stored = w.established();
    w.previous = stored;
    const auto change = [&](const std::string& action, std::vector<Source> sources, std::string object,
                            std::optional<std::string> base) {
        ActiveWorkGoalCandidate c = w.candidate();
        c.action = action;
        c.baseRevision = std::move(base);
        c.sources = std::move(sources);
        c.object = std::move(object);
        c.reason = "需求变化";
        return w.assess(c);
    };
    const Source old{w.m.id().string(), kPause};
    const Source newer{w.later.id().string(), kResume};

    EXPECT_EQ(change("amend", {old}, "导出功能", stored.revision()), (ActiveWorkGoalAssessment{stored, true}))
        << "an amend repeating the stored definition has no newer source";
    const ActiveWorkGoalAssessment amended = change("amend", {old, newer}, "导出和导入功能", stored.revision());
    ASSERT_FALSE(amended.proposalRejected);
    EXPECT_EQ(amended.goal->history, std::vector{stored.definition});
    EXPECT_EQ(amended.goal->changeReason, "需求变化");
    EXPECT_NE(amended.goal->revision(), stored.revision());

    w.previous = amended.goal;
    EXPECT_TRUE(change("amend", {newer}, "只有导入", stored.revision()).proposalRejected)
        << "a revision from the history is not the current one";
    EXPECT_TRUE(change("amend", {newer}, "只有导入", std::nullopt).proposalRejected);
    EXPECT_TRUE(change("establish", {newer}, "只有导入", std::nullopt).proposalRejected);

    w.previous = stored;
    EXPECT_EQ(change("correct", {old}, "导出功能", stored.revision()), (ActiveWorkGoalAssessment{stored, false}))
        << "a correct repeating the definition keeps the stored goal";
    const ActiveWorkGoalAssessment corrected = change("correct", {old}, "导出设置", stored.revision());
    ASSERT_FALSE(corrected.proposalRejected);
    EXPECT_EQ(corrected.goal->history.size(), 1u);

    w.evidence = {w.later.id()};
    EXPECT_TRUE(change("correct", {newer}, "导出设置", stored.revision()).proposalRejected)
        << "the replaced sources must be cited again";
    w.evidence = {w.m.id(), w.later.id()};
    w.memories = {w.later};
    w.prompt = promptWith(w.memories);
    EXPECT_TRUE(change("correct", {newer}, "导出设置", stored.revision()).proposalRejected) << "and supplied again";
}

TEST(GoalCompletion, ClaimTable) {
    GoalWorld w;
    const ActiveWorkGoal goal = w.established();
    struct Case {
        std::string name;
        std::function<void(ActiveWorkGoalCompletionCandidate&, std::optional<ActiveWorkGoal>& prior)> change;
        bool accepted;
    };
    const std::vector<Case> cases{
        {"criteria out of order", [](auto&, auto&) {}, true},
        {"a criterion twice",
         [](auto& c, auto&) {
             c.satisfiedCriteria = {0, 0, 1};
         },
         false},
        {"a criterion missing", [](auto& c, auto&) { c.satisfiedCriteria = {0}; }, false},
        {"an index too large",
         [](auto& c, auto&) {
             c.satisfiedCriteria = {0, 2};
         },
         false},
        {"remaining criteria", [](auto& c, auto&) { c.remainingCriteria = {"还有一条"}; }, false},
        {"new for an unchanged goal", [](auto& c, auto&) { c.goalRevision = "new"; }, false},
        {"new for a goal established now", [](auto& c, auto& p) { c.goalRevision = "new", p.reset(); }, true},
        {"new for a goal revised now",
         [](auto& c, auto& p) { c.goalRevision = "new", p->definition.object = "旧对象"; }, true},
        {"another revision", [](auto& c, auto&) { c.goalRevision = "abc"; }, false},
        {"delivered outcome of 600 characters",
         [](auto& c, auto&) { c.deliveredOutcome = " " + characters(600) + " "; }, true},
        {"delivered outcome of 601 characters", [](auto& c, auto&) { c.deliveredOutcome = characters(601); }, false},
        {"delivered outcome of one character", [](auto& c, auto&) { c.deliveredOutcome = "好"; }, false},
        {"reviewed identifier not a UUID", [](auto& c, auto&) { c.reviewedMemoryIDs = {"m-1"}; }, false},
        {"reviewed memory twice", [](auto& c, auto&) { c.reviewedMemoryIDs.push_back(c.reviewedMemoryIDs.front()); },
         false},
        {"reviewed memory not cited", [&](auto& c, auto&) { c.reviewedMemoryIDs = {w.uncited.id().string()}; }, false},
        {"reviewed memory not supplied", [](auto& c, auto&) { c.reviewedMemoryIDs = {Uuid::random().string()}; },
         false},
    };
    for (const Case& c : cases) {
        ActiveWorkGoalCompletionCandidate candidate{
            goal.revision(), {1, 0}, {}, "已经交付导出文件", {w.later.id().string(), w.m.id().string()}};
        std::optional<ActiveWorkGoal> prior = goal;
        c.change(candidate, prior);
        const auto completion = Policy::completion(candidate, goal, prior, w.evidence, w.memories);
        EXPECT_EQ(completion.has_value(), c.accepted) << c.name;
        if (completion) {
            EXPECT_EQ(completion->goalRevision, goal.revision()) << c.name;
            EXPECT_EQ(completion->satisfiedCriteria, candidate.satisfiedCriteria) << c.name;
            EXPECT_EQ(completion->reviewedMemoryIDs, (std::vector{w.later.id(), w.m.id()})) << c.name;
        }
    }
    EXPECT_FALSE(Policy::completion(std::nullopt, goal, goal, w.evidence, w.memories));
    EXPECT_FALSE(Policy::completion(ActiveWorkGoalCompletionCandidate{"new", {}, {}, "已经交付", {}}, std::nullopt,
                                    std::nullopt, w.evidence, w.memories));
}

TEST(GoalPermitsCompletion, ClaimMustNotPredateTheLastActivity) {
    const MemoryResource claimMemory = memory("完成", kPause, 1000, 1600);
    MemoryResource::Fields summaryFields = memory("六小时总结", kStep, 0, 8000).fields();
    summaryFields.granularity = MemoryGranularity::sixHours;
    summaryFields.sourceMemoryIDs = {claimMemory.id()};
    const MemoryResource summary(summaryFields);
    const ActiveWorkGoal goal = goalFor("导出", {proofOf(claimMemory, kPause)});

    struct World {
        std::optional<ActiveWorkStateEvidence> proof;
        std::optional<ActiveWorkGoal> goal;
        ActiveWorkItem previous;
        std::vector<MemoryResource> memories;
    };
    const auto base = [&] {
        World w;
        w.proof = stateEvidence(ActiveWorkStateEvidenceKind::completed, claimMemory.id(), 1000, 1600);
        w.proof->goalCompletion =
            ActiveWorkGoalCompletion{goal.revision(), {0, 1}, {}, "交付", {claimMemory.id(), summary.id()}};
        w.goal = goal;
        w.previous = item("a", 8000, {cites(claimMemory.id()), cites(summary.id(), 0, 8000)});
        w.memories = {claimMemory, summary};
        return w;
    };
    struct Case {
        std::string name;
        std::function<void(World&)> change;
        bool permitted;
    };
    const std::vector<Case> cases{
        {"later evidence is a reviewed summary of the claim", [](auto&) {}, true},
        {"claim ends at the last activity",
         [](auto& w) { w.previous.lastMeaningfulActivityAt = at(1600), w.memories.clear(); }, true},
        {"no goal, claim ends at the last activity",
         [](auto& w) {
             w.goal.reset(), w.proof->goalCompletion.reset(), w.previous.lastMeaningfulActivityAt = at(1600);
         },
         true},
        {"no goal, claim before the last activity", [](auto& w) { w.goal.reset(); }, false},
        {"no proof", [](auto& w) { w.proof.reset(); }, false},
        {"a reopened claim",
         [](auto& w) {
             w.proof->kind = ActiveWorkStateEvidenceKind::reopened, w.previous.lastMeaningfulActivityAt = at(1600);
         },
         false},
        {"no goal completion",
         [](auto& w) { w.proof->goalCompletion.reset(), w.previous.lastMeaningfulActivityAt = at(1600); }, false},
        {"completion of another revision",
         [](auto& w) { w.proof->goalCompletion->goalRevision = "old", w.previous.lastMeaningfulActivityAt = at(1600); },
         false},
        {"claim ends before a goal source",
         [&](auto& w) {
             w.goal = goalFor("导出", {ActiveWorkDecisionProof{claimMemory.id(), kPause, at(1000), at(1601)}});
             w.proof->goalCompletion->goalRevision = w.goal->revision();
             w.previous.lastMeaningfulActivityAt = at(1600);
         },
         false},
        {"summary not reviewed", [](auto& w) { w.proof->goalCompletion->reviewedMemoryIDs.pop_back(); }, false},
        {"latest later evidence ends before the last activity",
         [](auto& w) { w.previous.lastMeaningfulActivityAt = at(8001); }, false},
        {"no memories", [](auto& w) { w.memories.clear(); }, false},
        {"summary not supplied", [](auto& w) { w.memories.pop_back(); }, false},
        {"later evidence is a ten-minute memory",
         [&](auto& w) {
             const MemoryResource tenMinutes = memory("十分钟", kStep, 1000, 8000);
             w.previous.evidence = {cites(claimMemory.id()), cites(tenMinutes.id(), 1000, 8000)};
             w.proof->goalCompletion->reviewedMemoryIDs = {tenMinutes.id()};
             w.memories = {claimMemory, tenMinutes};
         },
         false},
        {"summary does not list the claim's memory",
         [&](auto& w) {
             MemoryResource::Fields f = summaryFields;
             f.sourceMemoryIDs.clear();
             w.memories = {claimMemory, MemoryResource(f)};
         },
         false},
        {"summary starts after the claim's memory",
         [&](auto& w) {
             MemoryResource::Fields f = summaryFields;
             f.windowStartedAt = at(1001);
             w.memories = {claimMemory, MemoryResource(f)};
         },
         false},
    };
    for (const Case& c : cases) {
        World w = base();
        c.change(w);
        EXPECT_EQ(Policy::permitsCompletion(w.proof, w.goal, w.previous, w.memories), c.permitted) << c.name;
    }
}
