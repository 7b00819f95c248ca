#include <gtest/gtest.h>

#include "QuenbyCore/recommendations/AmbrelSuggestionFactory.h"
#include "RecommendationFixtures.h"

using namespace quenby;
using namespace quenby::testing;
using Factory = AmbrelSuggestionFactory;
using Scope = WorkSessionSuggestionScope;
using S = ActiveWorkItemStatus;

namespace {

const Timestamp now = at(kNow);

std::vector<std::string> focusKeys(const std::vector<AmbrelSuggestion>& cards,
                                   const std::vector<ActiveWorkItem>& items) {
    std::vector<std::string> keys;
    for (const AmbrelSuggestion& c : cards) {
        for (const ActiveWorkItem& i : items) {
            if (c.relatedWorkItemIDs == std::vector<Uuid>{i.id}) keys.push_back(i.stableKey);
        }
    }
    return keys;
}

ActiveWorkItem dueIn(ActiveWorkItem i, int64_t offset) {
    i.dueAt = at(kNow + offset);
    return i;
}

}  // namespace

TEST(SuggestionFactory, NothingToFocusOn) {
    ActiveWorkItem shelved = workItem("s");
    shelved.attention = ActiveWorkAttention{};
    shelved.attention->isShelved = true;
    for (const auto& items : {std::vector<ActiveWorkItem>{}, std::vector<ActiveWorkItem>{shelved},
                              std::vector<ActiveWorkItem>{workItem("w", S::waiting)}}) {
        EXPECT_TRUE(Factory::makeCandidates(Scope::workdayStart, items, 0, now).empty());
        EXPECT_FALSE(Factory::make(Scope::breakpointResume, items, 720, now));
    }
}

TEST(SuggestionFactory, WaitingItemsNeedANearDueDate) {
    const std::vector<std::pair<std::optional<int64_t>, bool>> cases{
        {std::nullopt, false}, {25 * 3600, false}, {86400, true}, {23 * 3600, true}, {-3600, true}};
    for (const auto& [offset, eligible] : cases) {
        ActiveWorkItem w = workItem("w", S::waiting);
        if (offset) w.dueAt = at(kNow + *offset);
        EXPECT_EQ(Factory::makeCandidates(Scope::longResume, {w}, 1800, now).size(), eligible ? 1u : 0u)
            << offset.value_or(-1);
    }
}

TEST(SuggestionFactory, FocusOrder) {
    const ActiveWorkItem risk = workItem("risk", S::atRisk, kNow - 9000);
    const ActiveWorkItem dueProgressing = dueIn(workItem("due-progressing", S::progressing, kNow - 8000), 7200);
    const ActiveWorkItem dueWaiting = dueIn(workItem("due-waiting", S::waiting, kNow - 100), 3600);
    const ActiveWorkItem pausedLate = workItem("paused-late", S::paused, kNow - 50);
    const ActiveWorkItem pausedEarly = workItem("paused-early", S::paused, kNow - 5000);
    const ActiveWorkItem progressing = workItem("progressing", S::progressing, kNow - 10);
    ActiveWorkItem resumeConfident = workItem("resume-confident", S::toResume, kNow - 10);
    resumeConfident.confidence = 0.9;
    const ActiveWorkItem shelvedStatus = workItem("shelved-status", S::shelved, kNow - 1);
    const std::vector<ActiveWorkItem> items{shelvedStatus,   progressing, pausedEarly, dueProgressing,
                                            resumeConfident, pausedLate,  dueWaiting,  risk};
    EXPECT_EQ(focusKeys(Factory::makeCandidates(Scope::workdayStart, items, 0, now), items),
              (std::vector<std::string>{"risk", "due-waiting", "due-progressing", "paused-late", "paused-early",
                                        "resume-confident", "progressing", "shelved-status"}));
    // A breakpoint return takes the most recently active item alone, even over a risk.
    EXPECT_EQ(focusKeys(Factory::makeCandidates(Scope::breakpointResume, items, 720, now), items),
              std::vector<std::string>{"shelved-status"});
    ActiveWorkItem tiedRisk = risk;
    tiedRisk.lastMeaningfulActivityAt = progressing.lastMeaningfulActivityAt;
    EXPECT_EQ(focusKeys(Factory::makeCandidates(Scope::breakpointResume, {progressing, tiedRisk}, 720, now),
                        {progressing, tiedRisk}),
              std::vector<std::string>{"risk"});
}

TEST(SuggestionFactory, RepeatedStableKeyOrIdYieldsOneCard) {
    const ActiveWorkItem first = workItem("same", S::atRisk);
    ActiveWorkItem second = workItem("same", S::progressing);
    ActiveWorkItem sameID = workItem("other", S::progressing);
    sameID.id = first.id;
    const auto cards = Factory::makeCandidates(Scope::longResume, {second, sameID, first}, 1800, now);
    ASSERT_EQ(cards.size(), 1u);
    EXPECT_EQ(cards[0].relatedWorkItemIDs, std::vector<Uuid>{first.id});
    EXPECT_EQ(cards[0].message, "建议先看一下「Title same」：milestone same");
}

TEST(SuggestionFactory, TitlesReasonsAndRounding) {
    struct Case {
        Scope scope;
        double inactive;
        std::string title;
        std::string reason;
    };
    const std::vector<Case> cases{
        {Scope::workdayStart, 0, "先看看之前留下的工作", "这是之前留下、仍需要继续的一件事。"},
        {Scope::longResume, 1800, "回来继续", "你离开约 30 分钟，先接回最近的未完事项。"},
        {Scope::longResume, 1000, "回来继续", "你离开约 30 分钟，先接回最近的未完事项。"},
        {Scope::longResume, 2730, "回来继续", "你离开约 46 分钟，先接回最近的未完事项。"},
        {Scope::longResume, 3599, "回来继续", "你离开约 60 分钟，先接回最近的未完事项。"},
        {Scope::longResume, 3600, "回来继续", "你离开约 1 小时，先接回最近的未完事项。"},
        {Scope::longResume, 5399, "回来继续", "你离开约 1 小时，先接回最近的未完事项。"},
        {Scope::longResume, 5400, "回来继续", "你离开约 2 小时，先接回最近的未完事项。"},
        {Scope::breakpointResume, 720, "继续之前的工作", "你离开约 12 分钟，可以从离开前正在做的事情继续。"},
        {Scope::breakpointResume, 749, "继续之前的工作", "你离开约 12 分钟，可以从离开前正在做的事情继续。"},
        {Scope::breakpointResume, 750, "继续之前的工作", "你离开约 13 分钟，可以从离开前正在做的事情继续。"},
        {Scope::breakpointResume, 100, "继续之前的工作", "你离开约 12 分钟，可以从离开前正在做的事情继续。"},
    };
    const ActiveWorkItem item = workItem("k");
    for (const Case& c : cases) {
        const auto made = Factory::make(c.scope, {item}, c.inactive, now);
        ASSERT_TRUE(made);
        EXPECT_EQ(made->title, c.title) << c.inactive;
        EXPECT_EQ(made->reason, c.reason) << c.inactive;
        EXPECT_STREQ(rawValue(made->kind), rawValue(c.scope));
    }
}

TEST(SuggestionFactory, MessagesAndCardFields) {
    struct Case {
        S status;
        std::string message;
    };
    const std::vector<Case> cases{
        {S::waiting, "建议确认「周报」有没有新进展：待确认数据"},
        {S::atRisk, "建议先看一下「周报」：待确认数据"},
        {S::shelved, "已搁置"},
        {S::progressing, "建议先接上「周报」：待确认数据"},
        {S::toResume, "建议先接上「周报」：待确认数据"},
        {S::paused, "建议先接上「周报」：待确认数据"},
    };
    for (const Case& c : cases) {
        ActiveWorkItem i = dueIn(workItem("k", c.status), 3600);
        i.title = " 周报 ";
        i.currentMilestone = "\n待确认数据 ";
        EXPECT_EQ(Factory::make(Scope::workdayStart, {i}, 0, now)->message, c.message) << rawValue(c.status);
    }
    ActiveWorkItem empty = workItem("k");
    empty.title = "周报";
    empty.currentMilestone = " \n";
    EXPECT_EQ(Factory::make(Scope::workdayStart, {empty}, 0, now)->message, "建议先接上「周报」：");

    ActiveWorkItem cited = workItem("k");
    const Uuid m1 = Uuid::random();
    const Uuid m2 = Uuid::random();
    const auto evidence = [](const Uuid& id) {
        return ActiveWorkEvidence::make(id, "/m.md", at(1), at(2), "t", "d", {}, 1);
    };
    cited.evidence = {evidence(m1), evidence(m2), evidence(m1)};
    const auto cards = Factory::makeCandidates(Scope::longResume, {cited, workItem("b")}, 4000, now);
    ASSERT_EQ(cards.size(), 2u);
    EXPECT_NE(cards[0].id, cards[1].id);
    EXPECT_EQ(cards[0].evidenceMemoryIDs, (std::vector<Uuid>{m1, m2, m1}));
    EXPECT_EQ(cards[0].createdAt, now);
    EXPECT_FALSE(cards[0].latestEvidence);
    EXPECT_FALSE(cards[0].proactivePermit);
    EXPECT_FALSE(cards[0].connectorAuthorization);
}
