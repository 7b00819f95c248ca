#include <gtest/gtest.h>

#include <functional>

#include "QuenbyCore/recommendations/AmbrelRecommendationDeduplicationPolicy.h"
#include "QuenbyCore/recommendations/AmbrelRecommendationHistory.h"
#include "RecommendationFixtures.h"

using namespace quenby;
using namespace quenby::testing;
using Policy = AmbrelRecommendationDeduplicationPolicy;
using Cause = AmbrelRecommendationRepeatCause;
using Kind = AmbrelSuggestionKind;
using S = ActiveWorkItemStatus;

namespace {

const Timestamp now = at(kNow);

// The record the panel would have written for `c` over `items` at `when`,
// presented then.
AmbrelRecommendationRecord presentedRecord(const AmbrelSuggestion& c, const std::vector<ActiveWorkItem>& items,
                                           int64_t when) {
    AmbrelPresentationState state;
    AmbrelRecommendationHistory::upsertRecord(state, c, items, "snapshot", AmbrelRecommendationDeliveryState::presented,
                                              at(when), at(when));
    return state.recommendationRecords.front();
}

}  // namespace

TEST(RecommendationStages, DeadlineBoundaries) {
    const std::vector<std::pair<int64_t, const char*>> cases{
        {86401, "deadline_future"},   {86400, "deadline_within_day"},    {7201, "deadline_within_day"},
        {7200, "deadline_within_2h"}, {1801, "deadline_within_2h"},      {1800, "deadline_within_30m"},
        {0, "deadline_within_30m"},   {-1, "deadline_recently_overdue"}, {-7200, "deadline_recently_overdue"},
        {-7201, "deadline_overdue"},
    };
    for (const auto& [offset, word] : cases) {
        ActiveWorkItem i = workItem("k");
        i.dueAt = at(kNow + offset);
        const auto stage = Policy::deadlineStage(i, now);
        ASSERT_TRUE(stage) << offset;
        EXPECT_STREQ(Policy::keyWord(*stage), word) << offset;
    }
    EXPECT_FALSE(Policy::deadlineStage(workItem("k"), now));
}

TEST(RecommendationStages, NoProgressBoundaries) {
    const std::vector<std::pair<int64_t, const char*>> cases{
        {28799, "progress_recent"},   {28800, "progress_quiet_8h"},  {86399, "progress_quiet_8h"},
        {86400, "progress_quiet_1d"}, {259199, "progress_quiet_1d"}, {259200, "progress_quiet_3d"},
        {-100, "progress_recent"},
    };
    for (const auto& [quiet, word] : cases) {
        EXPECT_STREQ(Policy::keyWord(Policy::noProgressStage(workItem("k", S::progressing, kNow - quiet), now)), word)
            << quiet;
    }
}

TEST(RecommendationKeys, ReasonSignalsInOrder) {
    const std::vector<std::pair<std::string, std::string>> cases{
        {"今天 要处理，已经逾期", "overdue"},   {"Past Due report", "overdue"},
        {"this is CRITICAL", "risk_escalated"}, {"不足 30 分钟", "imminent"},
        {"due soon and today", "imminent"},     {"end of day", "due_day"},
        {"nothing special", "stable_reason"},
    };
    for (const auto& [message, signal] : cases) {
        EXPECT_EQ(Policy::reasonSignal(card(Kind::progressRisk, {}, message, "")), signal) << message;
    }
    // The reason takes part too, after one space.
    EXPECT_EQ(Policy::reasonSignal(card(Kind::progressRisk, {}, "plain", "逾期")), "overdue");
}

TEST(RecommendationKeys, KeysOfKeyedAndSessionKinds) {
    ActiveWorkItem weekly = workItem("weekly-report", S::atRisk, kNow - 9 * 3600);
    weekly.dueAt = at(kNow + 90 * 60);
    ActiveWorkItem launch = workItem("launch-review");
    ActiveWorkItem blank = workItem("");
    const std::vector<ActiveWorkItem> items{weekly, launch, blank, workItem("other")};
    const AmbrelSuggestion risk = card(Kind::progressRisk, {weekly.id, launch.id, blank.id}, "this is critical", "");
    EXPECT_EQ(Policy::relatedStableKeys(risk, items), (std::vector<std::string>{"launch-review", "weekly-report"}));
    EXPECT_EQ(Policy::semanticKey(risk, items), "progress_risk|launch-review,weekly-report");
    EXPECT_EQ(Policy::latestEvidenceAt(risk, items), launch.lastMeaningfulActivityAt);

    const AmbrelSuggestion single = card(Kind::progressRisk, {weekly.id}, "this is critical", "");
    EXPECT_EQ(Policy::reminderContextKey(single, items, now),
              "weekly-report=deadline_within_2h:progress_quiet_8h:risk_escalated:at_risk");
    EXPECT_EQ(Policy::reminderContextKey(card(Kind::waitingResolved, {launch.id, weekly.id}), items, now),
              "launch-review=waiting_resolved|weekly-report=waiting_resolved");
    EXPECT_EQ(Policy::reminderContextKey(card(Kind::commitmentDue, {weekly.id, launch.id}, "today"), items, now),
              "launch-review=due_day|weekly-report=deadline_within_2h");
    EXPECT_EQ(Policy::reminderContextKey(card(Kind::nextStep, {launch.id}), items, now), "launch-review=next_step");

    for (Kind kind : {Kind::workdayStart, Kind::longResume, Kind::breakpointResume}) {
        const AmbrelSuggestion session = card(kind, {weekly.id});
        EXPECT_FALSE(Policy::semanticKey(session, items));
        EXPECT_FALSE(Policy::reminderContextKey(session, items, now));
        EXPECT_EQ(Policy::relatedStableKeys(session, items), std::vector<std::string>{"weekly-report"});
    }
    const AmbrelSuggestion unrelated = card(Kind::progressRisk, {Uuid::random()});
    EXPECT_FALSE(Policy::semanticKey(unrelated, items));
    EXPECT_FALSE(Policy::latestEvidenceAt(unrelated, items));
    EXPECT_EQ(Policy::repeatCause(unrelated, items, {}, now), Cause::firstDelivery);
}

TEST(RecommendationKeys, NormalisedText) {
    EXPECT_EQ(Policy::normalizedText("Q3 Report – final"), "q3reportfinal");
    EXPECT_EQ(Policy::normalizedText(" Review notes. "), "reviewnotes");
    EXPECT_EQ(Policy::normalizedText("写 周报！"), "写周报");
}

// A presented record of `shown` as the panel keeps it: keys and cutoff of
// `before`, shown `age` seconds before now.
AmbrelRecommendationRecord recordOf(const AmbrelSuggestion& shown, const ActiveWorkItem& before, int64_t age) {
    AmbrelRecommendationRecord r = presentedRecord(shown, {before}, kNow - age);
    // Keys of the state the user saw, judged at now, so only the state differs.
    r.reminderContextKey = Policy::reminderContextKey(shown, {before}, now);
    return r;
}

TEST(RecommendationRepeat, MatchingRecordCauses) {
    using Edit = std::function<void(ActiveWorkItem&)>;
    const Edit none = [](ActiveWorkItem&) {};
    struct Case {
        std::string name;
        Kind kind;
        Edit before;
        Edit after;
        std::optional<AmbrelSuggestionFeedback> feedback;
        Cause expected;
    };
    const auto newer = [](std::string milestone) {
        return [milestone](ActiveWorkItem& i) {
            i.lastMeaningfulActivityAt = at(kNow - 60);
            i.currentMilestone = milestone;
        };
    };
    const auto due = [](int64_t offset) { return [offset](ActiveWorkItem& i) { i.dueAt = at(kNow + offset); }; };
    const std::vector<Case> cases{
        {"same state, days later", Kind::progressRisk, none, none, {}, Cause::duplicate},
        {"new activity and a new milestone",
         Kind::progressRisk,
         none,
         newer("drafted the summary"),
         {},
         Cause::newEvidence},
        {"new activity, same normalised milestone",
         Kind::progressRisk,
         [](ActiveWorkItem& i) { i.currentMilestone = "review notes"; },
         newer("Review notes."),
         {},
         Cause::duplicate},
        {"not useful, even with new evidence", Kind::progressRisk, none, newer("other"),
         AmbrelSuggestionFeedback::notUseful, Cause::duplicate},
        {"not useful, but more urgent", Kind::progressRisk, due(20000), due(-10), AmbrelSuggestionFeedback::notUseful,
         Cause::reminderContextChanged},
        {"deadline rank fell, nothing rose",
         Kind::progressRisk,
         [](ActiveWorkItem& i) {
             i.dueAt = at(kNow + 3600);
             i.lastMeaningfulActivityAt = at(kNow - 100);
         },
         [](ActiveWorkItem& i) {
             i.dueAt = at(kNow + 50000);
             i.lastMeaningfulActivityAt = at(kNow - 100);
         },
         {},
         Cause::duplicate},
        {"commitment closer within the same stage", Kind::commitmentDue, due(80000), due(40000), {}, Cause::duplicate},
        {"commitment in a higher stage", Kind::commitmentDue, due(80000), due(1000), {}, Cause::reminderContextChanged},
        {"commitment with new evidence", Kind::commitmentDue, due(80000), newer("other"), {}, Cause::duplicate},
    };
    for (const Case& c : cases) {
        ActiveWorkItem before = workItem("weekly-report", S::atRisk, kNow - 100000);
        c.before(before);
        ActiveWorkItem after = before;
        c.after(after);
        const AmbrelSuggestion shown = card(c.kind, {before.id});
        AmbrelRecommendationRecord record = recordOf(shown, before, 3 * 86400);
        record.feedback = c.feedback;
        EXPECT_EQ(Policy::repeatCause(card(c.kind, {after.id}), {after}, {record}, now), c.expected) << c.name;
    }
}

TEST(RecommendationRepeat, AnySinglePlaceOfTheContextCounts) {
    // deadline within_2h -> within_day, quiet recent -> 8h: the quiet place rose.
    AmbrelRecommendationRecord record;
    record.kind = Kind::progressRisk;
    record.deliveryState = AmbrelRecommendationDeliveryState::presented;
    record.presentedAt = at(kNow - 3 * 86400);
    record.semanticKey = "progress_risk|weekly-report";
    record.reminderContextKey = "weekly-report=deadline_within_2h:progress_recent:stable_reason:at_risk";
    ActiveWorkItem item = workItem("weekly-report", S::atRisk, kNow - 30000);
    item.dueAt = at(kNow + 50000);
    EXPECT_EQ(Policy::repeatCause(card(Kind::progressRisk, {item.id}), {item}, {record}, now),
              Cause::reminderContextChanged);
    // A stable key that is itself a signal word raises the reason rank.
    ActiveWorkItem overdue = workItem("overdue", S::atRisk, kNow - 100);
    record.semanticKey = "progress_risk|overdue";
    record.reminderContextKey = "x=deadline_future:progress_recent:stable_reason:at_risk";
    EXPECT_EQ(Policy::repeatCause(card(Kind::progressRisk, {overdue.id}), {overdue}, {record}, now),
              Cause::reminderContextChanged);
}

TEST(RecommendationRepeat, SameWorkstreamCooldown) {
    const ActiveWorkItem item = workItem("weekly-report", S::progressing, kNow - 100000);
    // A session card about the same item: same work, never the same recommendation.
    const AmbrelSuggestion workday = card(Kind::workdayStart, {item.id});
    for (const auto& [age, expected] : std::vector<std::pair<int64_t, Cause>>{
             {5399, Cause::duplicate}, {5400, Cause::firstDelivery}, {100, Cause::duplicate}}) {
        const AmbrelRecommendationRecord record = presentedRecord(workday, {item}, kNow - age);
        EXPECT_EQ(Policy::repeatCause(card(Kind::longResume, {item.id}), {item}, {record}, now), expected) << age;
        EXPECT_EQ(Policy::repeatCause(card(Kind::nextStep, {item.id}), {item}, {record}, now), expected) << age;
    }
    // A matching record is never released by time.
    const AmbrelSuggestion next = card(Kind::nextStep, {item.id});
    const AmbrelRecommendationRecord old = presentedRecord(next, {item}, kNow - 30 * 86400);
    EXPECT_EQ(Policy::repeatCause(card(Kind::nextStep, {item.id}), {item}, {old}, now), Cause::duplicate);
    // Records not presented do not count.
    AmbrelRecommendationRecord queued = old;
    queued.deliveryState = AmbrelRecommendationDeliveryState::queued;
    EXPECT_EQ(Policy::repeatCause(card(Kind::nextStep, {item.id}), {item}, {queued}, now), Cause::firstDelivery);
}

TEST(RecommendationRepeat, ImminentCommitmentInsideTheCooldown) {
    ActiveWorkItem item = workItem("contract", S::progressing, kNow - 100);
    // A session card's record has no reminder context to compare with.
    const AmbrelRecommendationRecord record = presentedRecord(card(Kind::workdayStart, {item.id}), {item}, kNow - 60);
    for (const auto& [offset, expected] :
         std::vector<std::pair<int64_t, Cause>>{{1800, Cause::reminderContextChanged},
                                                {-90000, Cause::reminderContextChanged},
                                                {1801, Cause::duplicate}}) {
        item.dueAt = at(kNow + offset);
        EXPECT_EQ(Policy::repeatCause(card(Kind::commitmentDue, {item.id}), {item}, {record}, now), expected) << offset;
    }
}

TEST(RecommendationRepeat, SameWorkstreamByKeysOrTitles) {
    struct Case {
        std::string name;
        std::string recordTitle;
        std::optional<std::vector<std::string>> recordKeys;
        std::optional<std::string> recordSemanticKey;
        std::string itemTitle;
        std::string itemKey;
        Cause expected;
    };
    const std::vector<Case> cases{
        {"equal key sets", "anything", std::vector<std::string>{"k"}, {}, "other", "k", Cause::duplicate},
        {"different key sets, same title",
         "Same",
         std::vector<std::string>{"x"},
         {},
         "Same",
         "k",
         Cause::firstDelivery},
        {"keys read back from the semantic key", "-", {}, "next_step|k", "other", "k", Cause::duplicate},
        {"no keys, equal normalised title", "Weekly report!", {}, {}, "weekly REPORT", "k", Cause::duplicate},
        {"short titles below the Dice threshold", "写周报", {}, {}, "写周报初稿", "k", Cause::firstDelivery},
        {"long title contained in the other",
         "quarterly planning",
         {},
         {},
         "quarterly planning review",
         "k",
         Cause::duplicate},
        {"Dice above the threshold", "release notes draft", {}, {}, "release note draft", "k", Cause::duplicate},
        {"empty normalised title", "!!!", {}, {}, "!!!", "k", Cause::firstDelivery},
    };
    for (const Case& c : cases) {
        ActiveWorkItem item = workItem(c.itemKey);
        item.title = c.itemTitle;
        AmbrelRecommendationRecord record;
        record.kind = Kind::longResume;
        record.deliveryState = AmbrelRecommendationDeliveryState::presented;
        record.createdAt = at(kNow - 60);
        record.relatedWorkItemTitle = c.recordTitle;
        record.relatedWorkItemStableKeys = c.recordKeys;
        record.semanticKey = c.recordSemanticKey;
        EXPECT_EQ(Policy::repeatCause(card(Kind::breakpointResume, {item.id}), {item}, {record}, now), c.expected)
            << c.name;
    }
}

TEST(RecommendationRepeat, LatestRecordWinsAndTheEarlierOnEqualTimes) {
    const ActiveWorkItem item = workItem("k", S::progressing, kNow - 100000);
    AmbrelRecommendationRecord useful = presentedRecord(card(Kind::nextStep, {item.id}), {item}, kNow - 100);
    useful.currentProgress = "different";  // new evidence would count against this one
    useful.evidenceCutoffAt = at(kNow - 200000);
    AmbrelRecommendationRecord rejected = useful;
    rejected.feedback = AmbrelSuggestionFeedback::notUseful;
    const AmbrelSuggestion again = card(Kind::nextStep, {item.id});
    EXPECT_EQ(Policy::repeatCause(again, {item}, {useful, rejected}, now), Cause::newEvidence);
    EXPECT_EQ(Policy::repeatCause(again, {item}, {rejected, useful}, now), Cause::duplicate);
    rejected.presentedAt = at(kNow - 99);
    EXPECT_EQ(Policy::repeatCause(again, {item}, {useful, rejected}, now), Cause::duplicate);
    EXPECT_TRUE(Policy::isDuplicate(again, {item}, {useful, rejected}, now));
}

TEST(RecommendationEscalation, Sentences) {
    struct Case {
        std::string name;
        Kind kind;
        std::optional<int64_t> due;
        int64_t quiet;
        std::string message;
        std::optional<std::string> expected;
    };
    const std::vector<Case> cases{
        {"within a day", Kind::commitmentDue, 80000, 0, "", "距离截止时间已经不到一天，仍未看到新的进展。"},
        {"within two hours", Kind::progressRisk, 7200, 0, "", "距离截止时间已经不到 2 小时，仍未看到新的进展。"},
        {"within thirty minutes", Kind::progressRisk, 0, 0, "", "距离截止时间已经不到 30 分钟，仍未看到新的进展。"},
        {"recently overdue", Kind::nextStep, -7200, 0, "", "这件事已经超过截止时间，仍未看到新的进展。"},
        {"long overdue", Kind::nextStep, -7201, 0, "", "这件事已经逾期一段时间，仍未看到新的进展。"},
        {"quiet 8 hours", Kind::progressRisk, 90000, 28800, "",
         "这个风险事项已经连续 8 小时没有新进展，值得再次关注。"},
        {"quiet one day",
         Kind::progressRisk,
         {},
         86400,
         "",
         "这个风险事项已经超过一天没有新进展，建议重新确认阻塞点。"},
        {"quiet three days",
         Kind::progressRisk,
         {},
         259200,
         "今天",
         "这个风险事项已经超过三天没有新进展，建议重新评估处理优先级。"},
        {"quiet but not a risk card", Kind::nextStep, {}, 259200, "", std::nullopt},
        {"recent risk falls to the signal",
         Kind::progressRisk,
         {},
         100,
         "overdue",
         "这件事的提醒原因已经从临近截止变为逾期。"},
        {"imminent", Kind::nextStep, {}, 0, "due soon", "这件事已经更接近截止时间，值得再次提醒。"},
        {"risk escalated", Kind::nextStep, {}, 0, "风险上升", "这件事的风险程度已经上升，值得再次提醒。"},
        {"due today", Kind::nextStep, 90000, 0, "Tomorrow", "这件事已经进入需要处理的时间窗口。"},
        {"stable reason", Kind::nextStep, {}, 0, "plain", std::nullopt},
    };
    for (const Case& c : cases) {
        ActiveWorkItem i = workItem("k", S::atRisk, kNow - c.quiet);
        if (c.due) i.dueAt = at(kNow + *c.due);
        EXPECT_EQ(Policy::escalationReason(card(c.kind, {i.id}, c.message, ""), {i}, now), c.expected) << c.name;
    }
    // The highest stage among the related items decides.
    ActiveWorkItem soon = workItem("a");
    soon.dueAt = at(kNow + 1000);
    ActiveWorkItem later = workItem("b");
    later.dueAt = at(kNow + 80000);
    EXPECT_EQ(Policy::escalationReason(card(Kind::nextStep, {later.id, soon.id}), {later, soon}, now),
              "距离截止时间已经不到 30 分钟，仍未看到新的进展。");
}

TEST(RecommendationKeys, StableKeysReadBackFromASemanticKey) {
    EXPECT_EQ(Policy::stableKeys("progress_risk|a,,b|c"), (std::vector<std::string>{"a", "b|c"}));
    EXPECT_TRUE(Policy::stableKeys("progress_risk").empty());
    EXPECT_TRUE(Policy::stableKeys(std::nullopt).empty());
}
