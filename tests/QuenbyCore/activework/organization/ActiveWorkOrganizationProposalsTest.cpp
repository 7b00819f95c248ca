#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "OrganizationFixtures.h"
#include "QuenbyCore/activework/organization/ActiveWorkOrganizationPolicy.h"

using namespace quenby;
using namespace quenby::testing;
using Policy = ActiveWorkOrganizationPolicy;
using Action = ActiveWorkOrganizationProposalAction;
using Basis = ActiveWorkOrganizationProposalBasis;

namespace {

struct ProposalWorld {
    MemoryResource m = memory("导出功能讨论", kPause + "\n" + kResume + "\n" + kStep, 1000, 1600);
    MemoryResource later = memory("导出功能后续", kStep + "\n" + kResume, 1700, 2300);
    MemoryResource uncited = memory("其他事项", kStep, 1000, 1600);
    std::vector<MemoryResource> memories{m, later, uncited};
    std::vector<ActiveWorkItem> items{item("a", 5000, {cites(m.id()), cites(later.id(), 1700, 2300)}),
                                      item("b", 5000, {cites(m.id())})};
    std::vector<ActiveWorkItem> previous;
    std::optional<std::string> prompt = promptWith(memories);
    Timestamp now = at(3000);

    ActiveWorkOrganizationCandidate candidate(Action action, Basis basis, std::optional<std::string> target = {},
                                              const std::string& quote = kPause) const {
        ActiveWorkOrganizationCandidate c;
        c.sourceKey = "a";
        c.targetKey = std::move(target);
        c.action = action;
        c.basis = basis;
        c.reason = "用户要求";
        c.confidence = 0.95;
        c.memoryID = m.id().string();
        c.quote = quote;
        return c;
    }

    std::vector<ActiveWorkItem> attach(const std::vector<ActiveWorkOrganizationCandidate>& candidates) const {
        return Policy::attaching(candidates, items, memories, now, prompt, previous);
    }
};

const std::optional<ActiveWorkOrganizationProposal>& proposalOfA(const std::vector<ActiveWorkItem>& items) {
    return items.front().organizationProposal;
}

}  // namespace

TEST(OrganizationAttaching, CandidateChecksTable) {
    struct Case {
        std::string name;
        std::function<void(ProposalWorld&, ActiveWorkOrganizationCandidate&)> change;
        bool attached;
    };
    const std::vector<Case> cases{
        {"valid explicit pause", [](auto&, auto&) {}, true},
        {"confidence 0.65 inclusive", [](auto&, auto& c) { c.confidence = 0.65; }, true},
        {"confidence 0.649", [](auto&, auto& c) { c.confidence = 0.649; }, false},
        {"confidence not a number", [](auto&, auto& c) { c.confidence = std::nan(""); }, false},
        {"confidence infinite", [](auto&, auto& c) { c.confidence = INFINITY; }, false},
        {"reason of spaces", [](auto&, auto& c) { c.reason = " \n　"; }, false},
        {"reason of 400 characters", [](auto&, auto& c) { c.reason = std::string(400, 'r'); }, true},
        {"reason of 401 characters", [](auto&, auto& c) { c.reason = std::string(401, 'r'); }, false},
        {"unknown source key", [](auto&, auto& c) { c.sourceKey = "z"; }, false},
        {"quote not a whole paragraph", [](auto&, auto& c) { c.quote = "用户明确表示导出功能先暂停"; }, false},
        {"shelve on same outcome", [](auto&, auto& c) { c.basis = Basis::sameOutcome; }, false},
        {"shelve deprioritized", [](auto&, auto& c) { c.basis = Basis::deprioritized; }, true},
        {"resume on important change",
         [](auto&, auto& c) { c.action = Action::resume, c.basis = Basis::importantChange; }, true},
        {"resume on explicit pause", [](auto&, auto& c) { c.action = Action::resume; }, false},
        {"memory not cited by the source item",
         [](auto& w, auto& c) { c.memoryID = w.uncited.id().string(), c.quote = kStep; }, false},
        {"item without evidence", [](auto& w, auto&) { w.items[0].evidence.clear(); }, false},
        {"attention decided at the proof's end",
         [](auto& w, auto&) { w.items[0].attention = attentionOf(false, ActiveWorkAttentionOrigin::user, 1600); },
         false},
        {"attention decided a second before",
         [](auto& w, auto&) { w.items[0].attention = attentionOf(false, ActiveWorkAttentionOrigin::user, 1599); },
         true},
        {"grouping decided at the proof's end", [](auto& w, auto&) { w.items[0].grouping = groupedUnder("b", 1600); },
         false},
        {"grouping decided a second before", [](auto& w, auto&) { w.items[0].grouping = groupedUnder("b", 1599); },
         true},
        {"shelve without a supplied prompt", [](auto& w, auto&) { w.prompt.reset(); }, true},
    };
    for (const Case& c : cases) {
        ProposalWorld w;
        ActiveWorkOrganizationCandidate candidate = w.candidate(Action::shelve, Basis::explicitPause);
        c.change(w, candidate);
        const auto result = w.attach({candidate});
        ASSERT_EQ(result.size(), w.items.size()) << c.name;
        EXPECT_EQ(proposalOfA(result).has_value(), c.attached) << c.name;
        EXPECT_EQ(result[1], w.items[1]) << c.name << ": other items stay unchanged";
    }
}

TEST(OrganizationAttaching, AcceptedProposalHoldsTheCandidateAndTheMemoryParagraph) {
    ProposalWorld w;
    auto c = w.candidate(Action::shelve, Basis::explicitPause, "b", "  " + kPause + "  ");
    c.confidence = 1.3;
    c.reason = " 原因 ";
    c.resumeWhen = "下周";
    const auto result = w.attach({c});
    ASSERT_TRUE(proposalOfA(result));
    const ActiveWorkOrganizationProposal& p = *proposalOfA(result);
    EXPECT_EQ(p.confidence, 1.0);
    EXPECT_EQ(p.reason, " 原因 ");
    EXPECT_EQ(p.targetKey, "b") << "kept as given for shelve";
    EXPECT_EQ(p.resumeWhen, "下周");
    EXPECT_EQ(p.proof, proofOf(w.m, kPause));
    EXPECT_FALSE(p.goalBinding);
}

TEST(OrganizationAttaching, OnlyTheFirstEntryOfASourceKeyCounts) {
    ProposalWorld w;
    auto dropped = w.candidate(Action::shelve, Basis::explicitPause);
    dropped.confidence = 0.1;
    EXPECT_FALSE(proposalOfA(w.attach({dropped, w.candidate(Action::shelve, Basis::explicitPause)})));
}

TEST(OrganizationAttaching, NewerOrEquallyFreshProofReplacesAnExistingProposal) {
    ProposalWorld w;
    ActiveWorkOrganizationProposal existing{Action::shelve, std::nullopt, Basis::explicitPause, "旧",
                                            std::nullopt,   0.9,          proofOf(w.m, kPause), std::nullopt};
    w.items[0].organizationProposal = existing;
    auto resume = w.candidate(Action::resume, Basis::explicitResume, {}, kResume);
    EXPECT_EQ(proposalOfA(w.attach({resume}))->action, Action::resume) << "equal end replaces";

    existing.proof = proofOf(w.later, kStep);  // ends at 2300, after the new proof
    w.items[0].organizationProposal = existing;
    EXPECT_EQ(proposalOfA(w.attach({resume})), existing) << "older evidence leaves it";
}

TEST(OrganizationAttaching, GroupingBetweenItemsWithGoalsNeedsABinding) {
    struct Case {
        std::string name;
        std::function<void(ProposalWorld&, ActiveWorkOrganizationCandidate&)> change;
        bool attached;
    };
    const auto valid = [](ProposalWorld& w, ActiveWorkOrganizationCandidate& c) {
        c.sourceGoalRevision = w.items[0].goal->revision();
        c.targetGoalRevision = w.items[1].goal->revision();
        c.targetCriterion = 1;
    };
    const std::vector<Case> cases{
        {"valid step", valid, true},
        {"criterion equal to the number of criteria", [&](auto& w, auto& c) { valid(w, c), c.targetCriterion = 2; },
         false},
        {"negative criterion", [&](auto& w, auto& c) { valid(w, c), c.targetCriterion = -1; }, false},
        {"missing criterion", [&](auto& w, auto& c) { valid(w, c), c.targetCriterion.reset(); }, false},
        {"missing source revision", [&](auto& w, auto& c) { valid(w, c), c.sourceGoalRevision.reset(); }, false},
        {"older revision", [&](auto& w, auto& c) { valid(w, c), c.targetGoalRevision = goalFor("旧").revision(); },
         false},
        {"new for a goal unchanged since the previous snapshot",
         [&](auto& w, auto& c) { valid(w, c), c.sourceGoalRevision = "new", w.previous = {w.items[0]}; }, false},
        {"new for a goal established in this reply",
         [&](auto& w, auto& c) { valid(w, c), c.sourceGoalRevision = "new", w.previous = {item("a")}; }, true},
        {"new for a revised goal",
         [&](auto& w, auto& c) {
             valid(w, c), c.sourceGoalRevision = "new", w.previous = {w.items[0]};
             w.previous[0].goal = goalFor("旧的对象");
         },
         true},
        {"New in other case", [&](auto& w, auto& c) { valid(w, c), c.sourceGoalRevision = "New", w.previous = {}; },
         false},
        {"no supplied prompt", [&](auto& w, auto& c) { valid(w, c), w.prompt.reset(); }, false},
        {"quote outside the memory's element", [&](auto& w, auto& c) { valid(w, c), w.prompt = promptWith({w.later}); },
         false},
        {"one good additional source",
         [&](auto& w, auto& c) {
             valid(w, c),
                 c.additionalSources = std::vector<ActiveWorkGoalCandidate::Source>{{w.later.id().string(), kStep}};
         },
         true},
        {"additional source from an uncited memory",
         [&](auto& w, auto& c) {
             valid(w, c);
             c.additionalSources = std::vector<ActiveWorkGoalCandidate::Source>{{w.uncited.id().string(), kStep}};
         },
         false},
        {"two additional sources of which one fails",
         [&](auto& w, auto& c) {
             valid(w, c);
             c.additionalSources = std::vector<ActiveWorkGoalCandidate::Source>{
                 {w.later.id().string(), kStep}, {w.later.id().string(), "不在记忆里的一整段文字内容"}};
         },
         false},
        {"three additional sources",
         [&](auto& w, auto& c) {
             valid(w, c);
             const ActiveWorkGoalCandidate::Source s{w.later.id().string(), kStep};
             c.additionalSources = std::vector<ActiveWorkGoalCandidate::Source>{s, s, {w.m.id().string(), kStep}};
         },
         false},
        {"target without goal: attached without binding whatever the rest says",
         [](auto& w, auto& c) {
             w.items[1].goal.reset(), c.sourceGoalRevision = "x", c.targetCriterion = 9, w.prompt.reset();
         },
         true},
        {"step on same outcome", [&](auto& w, auto& c) { valid(w, c), c.basis = Basis::sameOutcome; }, false},
        {"target is the source", [&](auto& w, auto& c) { valid(w, c), c.targetKey = "a"; }, false},
        {"no target key", [&](auto& w, auto& c) { valid(w, c), c.targetKey.reset(); }, false},
        {"unknown target", [&](auto& w, auto& c) { valid(w, c), c.targetKey = "z"; }, false},
    };
    for (const Case& c : cases) {
        ProposalWorld w;
        w.items[0].goal = goalFor("导出文档");
        w.items[1].goal = goalFor("发布交付");
        ActiveWorkOrganizationCandidate candidate = w.candidate(Action::step, Basis::partOfOutcome, "b", kStep);
        c.change(w, candidate);
        const auto result = w.attach({candidate});
        EXPECT_EQ(proposalOfA(result).has_value(), c.attached) << c.name;
    }

    ProposalWorld w;
    w.items[0].goal = goalFor("导出文档");
    w.items[1].goal = goalFor("发布交付");
    auto c = w.candidate(Action::step, Basis::partOfOutcome, "b", kStep);
    valid(w, c);
    c.additionalSources = std::vector<ActiveWorkGoalCandidate::Source>{{w.later.id().string(), kStep}};
    const auto binding = proposalOfA(w.attach({c}))->goalBinding;
    ASSERT_TRUE(binding);
    EXPECT_EQ(*binding, (ActiveWorkGoalBinding{
                            w.items[0].goal->revision(), w.items[1].goal->revision(), 1, {proofOf(w.later, kStep)}}));
}

TEST(OrganizationCanGroup, ConflictTable) {
    using S = ActiveWorkItemStatus;
    const ActiveWorkOrganizationProposal step{Action::step, "b", Basis::partOfOutcome, "r", std::nullopt, 1, {}, {}};
    struct Case {
        std::string name;
        std::function<void(ActiveWorkItem&, ActiveWorkItem&, ActiveWorkOrganizationProposal&)> change;
        bool allowed;
    };
    const std::vector<Case> cases{
        {"plain step", [](auto&, auto&, auto&) {}, true},
        {"duplicate on same outcome",
         [](auto&, auto&, auto& p) { p.action = Action::duplicate, p.basis = Basis::sameOutcome; }, true},
        {"resume on explicit resume",
         [](auto&, auto&, auto& p) { p.action = Action::resume, p.basis = Basis::explicitResume; }, false},
        {"step on same outcome", [](auto&, auto&, auto& p) { p.basis = Basis::sameOutcome; }, false},
        {"same stable key", [](auto& s, auto& t, auto&) { t.stableKey = s.stableKey; }, false},
        {"source already grouped", [](auto& s, auto&, auto&) { s.grouping = groupedUnder("c"); }, false},
        {"source kept separate", [](auto& s, auto&, auto&) { s.grouping = groupedUnder(std::nullopt); }, true},
        {"target grouped under a third item", [](auto&, auto& t, auto&) { t.grouping = groupedUnder("c"); }, false},
        {"source shelved by the user",
         [](auto& s, auto&, auto&) { s.attention = attentionOf(true, ActiveWorkAttentionOrigin::user, 100); }, false},
        {"target shelved",
         [](auto&, auto& t, auto&) { t.attention = attentionOf(true, ActiveWorkAttentionOrigin::automatic, 100); },
         false},
        {"source at risk", [](auto& s, auto&, auto&) { s.status = S::atRisk; }, false},
        {"target at risk", [](auto&, auto& t, auto&) { t.status = S::atRisk; }, false},
        {"source without due date, target with one", [](auto&, auto& t, auto&) { t.dueAt = at(9000); }, true},
        {"source due, target not", [](auto& s, auto&, auto&) { s.dueAt = at(9000); }, false},
        {"different due dates", [](auto& s, auto& t, auto&) { s.dueAt = at(9000), t.dueAt = at(9001); }, false},
        {"same due date", [](auto& s, auto& t, auto&) { s.dueAt = at(9000), t.dueAt = at(9000); }, true},
        {"source commitment, target none", [](auto& s, auto&, auto&) { s.commitmentParty = "客户"; }, false},
        {"different commitment",
         [](auto& s, auto& t, auto&) { s.commitmentParty = "客户", t.commitmentParty = "老板"; }, false},
        {"target commitment only", [](auto&, auto& t, auto&) { t.commitmentParty = "客户"; }, true},
    };
    for (const Case& c : cases) {
        ActiveWorkItem source = item("a");
        ActiveWorkItem target = item("b");
        ActiveWorkOrganizationProposal proposal = step;
        c.change(source, target, proposal);
        EXPECT_EQ(Policy::canGroup(source, target, proposal), c.allowed) << c.name;
    }
}

TEST(OrganizationCandidateDecoding, StrictKeysAndTypes) {
    const std::string base =
        R"("source_key":"a","action":"step","basis":"part_of_outcome","reason":"r","confidence":1,"memory_id":"m","quote":"q")";
    const auto decoded = decodeJSON<ActiveWorkOrganizationCandidate>(
        "{" + base +
        R"(,"target_key":null,"target_criterion":2,"additional_sources":[{"memory_id":"x","quote":"y"}],"extra":1})");
    EXPECT_EQ(decoded.action, Action::step);
    EXPECT_EQ(decoded.confidence, 1.0);
    EXPECT_FALSE(decoded.targetKey);
    EXPECT_EQ(decoded.targetCriterion, 2);
    ASSERT_TRUE(decoded.additionalSources);
    EXPECT_EQ(decoded.additionalSources->front().quote, "y");
    for (
        const std::string& bad : {
            std::string(
                R"({"source_key":"a","action":"step","basis":"part_of_outcome","reason":"r","memory_id":"m","quote":"q"})"),
            "{" + base + R"(,"target_key":3})",
            std::string(
                R"({"source_key":"a","action":"merge","basis":"same_outcome","reason":"r","confidence":1,"memory_id":"m","quote":"q"})"),
            std::string(
                R"({"source_key":"a","action":"step","basis":"Part_Of_Outcome","reason":"r","confidence":1,"memory_id":"m","quote":"q"})"),
            std::string(
                R"({"source_key":"a","action":"step","basis":"part_of_outcome","reason":"r","confidence":"1","memory_id":"m","quote":"q"})"),
            "{" + base + R"(,"additional_sources":[{"memory_id":"x"}]})",
        }) {
        EXPECT_THROW(decodeJSON<ActiveWorkOrganizationCandidate>(bad), DecodingError) << bad;
    }
}
