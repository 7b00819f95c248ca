#include <gtest/gtest.h>

#include <functional>

#include "QuenbyCore/recommendations/ProactiveReminderPolicy.h"
#include "QuenbyCore/recommendations/SnapshotSuggestionTriggerPolicy.h"
#include "RecommendationFixtures.h"

using namespace quenby;
using namespace quenby::testing;
using Policy = SnapshotSuggestionTriggerPolicy;
using Reason = SnapshotSuggestionSuppressionReason;
using Kind = AmbrelSuggestionKind;
using S = ActiveWorkItemStatus;

namespace {

const Timestamp now = at(kNow);

ActiveWorkSnapshot snapshotOf(std::vector<ActiveWorkItem> items, std::optional<AmbrelSuggestion> suggestion,
                              int64_t evidenceAge = 60) {
    return ActiveWorkSnapshot::make(ActiveWorkSnapshot::currentSchemaVersion, now, "local", {}, at(kNow - evidenceAge),
                                    std::move(items), std::move(suggestion));
}

struct Outcome {
    std::optional<int> priority;
    std::optional<Reason> reason;
};

Outcome judge(const ActiveWorkSnapshot& current, const std::optional<ActiveWorkSnapshot>& previous = std::nullopt,
              bool contextChanged = false, const std::set<Uuid>& presented = {}) {
    const auto decision = Policy::decision(current, previous, presented, contextChanged, now);
    const auto reason = Policy::suppressionReason(current, previous, presented, contextChanged, now);
    // The two answers agree on whether the card passes.
    EXPECT_EQ(decision.has_value(), !reason.has_value());
    if (decision) {
        EXPECT_EQ(decision->suggestion, *current.suggestion);
    }
    return {decision ? std::optional<int>(decision->priority) : std::nullopt, reason};
}

}  // namespace

TEST(SnapshotTrigger, CommonChecksInOrder) {
    const ActiveWorkItem item = workItem("k", S::progressing, kNow - 4000);
    const AmbrelSuggestion next = card(Kind::nextStep, {item.id});
    EXPECT_EQ(judge(snapshotOf({item}, std::nullopt)).reason, Reason::noSuggestion);
    EXPECT_EQ(judge(snapshotOf({item}, next), std::nullopt, false, {next.id}).reason, Reason::alreadyPresented);
    AmbrelSuggestion bare = next;
    bare.evidenceMemoryIDs.clear();
    EXPECT_EQ(judge(snapshotOf({item}, bare), std::nullopt, false, {next.id}).reason, Reason::alreadyPresented);
    EXPECT_EQ(judge(snapshotOf({item}, bare)).reason, Reason::missingEvidence);
    EXPECT_EQ(judge(snapshotOf({item}, next, -301)).reason, Reason::futureEvidence);
    EXPECT_EQ(judge(snapshotOf({item}, next, -299)).priority, 3);
    EXPECT_EQ(judge(snapshotOf({item}, card(Kind::nextStep, {Uuid::random()}))).reason, Reason::relatedWorkNotVisible);
}

TEST(SnapshotTrigger, EvidenceAgeByKind) {
    struct Case {
        std::string name;
        Kind kind;
        int64_t age;
        bool contextChanged;
        bool stale;
    };
    const std::vector<Case> cases{
        {"risk at 5400 s", Kind::progressRisk, 5400, false, false},
        {"risk at 6000 s", Kind::progressRisk, 6000, false, true},
        {"risk at 6000 s, context changed", Kind::progressRisk, 6000, true, false},
        {"risk beyond a week, context changed", Kind::progressRisk, 604801, true, true},
        {"commitment six days old", Kind::commitmentDue, 6 * 86400, false, false},
        {"commitment beyond a week", Kind::commitmentDue, 604801, false, true},
        {"next step at 5401 s", Kind::nextStep, 5401, false, true},
        {"waiting at 5401 s, context changed", Kind::waitingResolved, 5401, true, true},
        {"session kind, any age", Kind::longResume, 100 * 86400, false, false},
    };
    for (const Case& c : cases) {
        ActiveWorkItem item = workItem("k", S::atRisk, kNow - 4000);
        const auto reason =
            judge(snapshotOf({item}, card(c.kind, {item.id}), c.age), std::nullopt, c.contextChanged).reason;
        EXPECT_EQ(reason == Reason::staleEvidence, c.stale) << c.name;
    }
}

TEST(SnapshotTrigger, KindRules) {
    using Edit = std::function<void(ActiveWorkItem & now, std::optional<ActiveWorkItem> & before)>;
    struct Case {
        std::string name;
        Kind kind;
        Edit edit;
        std::optional<int> priority;
        std::optional<Reason> reason;
        std::string message = "m";
    };
    const auto risk = [](std::optional<std::string> was, std::optional<std::string> is, S wasStatus = S::atRisk) {
        return [=](ActiveWorkItem& i, std::optional<ActiveWorkItem>& b) {
            i.status = S::atRisk;
            i.blocker = is;
            b = i;
            b->status = wasStatus;
            b->blocker = was;
        };
    };
    const auto due = [](int64_t offset) {
        return [offset](ActiveWorkItem& i, std::optional<ActiveWorkItem>&) { i.dueAt = at(kNow + offset); };
    };
    const std::vector<Case> cases{
        {"risk with the same blocker", Kind::progressRisk, risk("b", "b"), {}, Reason::noNewRiskTransition},
        {"risk with a changed blocker", Kind::progressRisk, risk("b", "c"), 3, {}},
        {"risk, blocker only now", Kind::progressRisk, risk(std::nullopt, "c"), 3, {}},
        {"risk, blocker only before", Kind::progressRisk, risk("b", std::nullopt), 3, {}},
        {"risk, was progressing", Kind::progressRisk, risk("b", "b", S::progressing), 3, {}},
        {"risk without a previous snapshot",
         Kind::progressRisk,
         [](ActiveWorkItem& i, std::optional<ActiveWorkItem>&) { i.status = S::atRisk; },
         3,
         {}},
        {"risk, item not at risk", Kind::progressRisk, [](auto&, auto&) {}, {}, Reason::noNewRiskTransition},
        {"wait resolved",
         Kind::waitingResolved,
         [](ActiveWorkItem& i, std::optional<ActiveWorkItem>& b) {
             b = i;
             b->status = S::waiting;
             b->lastMeaningfulActivityAt = at(kNow - 5000);
         },
         2,
         {}},
        {"wait, activity unchanged",
         Kind::waitingResolved,
         [](ActiveWorkItem& i, std::optional<ActiveWorkItem>& b) {
             b = i;
             b->status = S::waiting;
         },
         {},
         Reason::noWaitingResolutionTransition},
        {"still waiting",
         Kind::waitingResolved,
         [](ActiveWorkItem& i, std::optional<ActiveWorkItem>& b) {
             i.status = S::waiting;
             b = i;
             b->lastMeaningfulActivityAt = at(kNow - 5000);
         },
         {},
         Reason::noWaitingResolutionTransition},
        {"wait, absent before", Kind::waitingResolved, [](auto&, auto&) {}, {}, Reason::noWaitingResolutionTransition},
        {"due 12 h ago exactly", Kind::commitmentDue, due(-43200), 3, {}},
        {"due 12 h and 1 s ago", Kind::commitmentDue, due(-43201), {}, Reason::commitmentTimeNotVerified},
        {"due 24 h ahead exactly", Kind::commitmentDue, due(86400), 3, {}},
        {"due 24 h and 1 s ahead", Kind::commitmentDue, due(86401), {}, Reason::commitmentTimeNotVerified},
        {"party and a marker",
         Kind::commitmentDue,
         [](ActiveWorkItem& i, auto&) { i.commitmentParty = "Alex"; },
         3,
         {},
         "Send it Tomorrow"},
        {"marker in the evidence summary",
         Kind::commitmentDue,
         [](ActiveWorkItem& i, auto&) {
             i.commitmentParty = "Alex";
             i.evidenceSummary = "答应下班前发出";
         },
         3,
         {}},
        {"marker without a party",
         Kind::commitmentDue,
         [](auto&, auto&) {},
         {},
         Reason::commitmentTimeNotVerified,
         "Send it Tomorrow"},
        {"party without a marker",
         Kind::commitmentDue,
         [](ActiveWorkItem& i, auto&) { i.commitmentParty = "Alex"; },
         {},
         Reason::commitmentTimeNotVerified},
        {"next step after 1800 s quiet",
         Kind::nextStep,
         [](ActiveWorkItem& i, auto&) { i.lastMeaningfulActivityAt = at(kNow - 1800); },
         3,
         {}},
        {"next step at 1799 s",
         Kind::nextStep,
         [](ActiveWorkItem& i, auto&) { i.lastMeaningfulActivityAt = at(kNow - 1799); },
         {},
         Reason::activeWorkAlreadyInFlow},
        {"workday start", Kind::workdayStart, [](auto&, auto&) {}, {}, Reason::runtimeOwnedKind},
        {"breakpoint resume", Kind::breakpointResume, [](auto&, auto&) {}, {}, Reason::runtimeOwnedKind},
    };
    for (const Case& c : cases) {
        ActiveWorkItem item = workItem("k", S::progressing, kNow - 4000);
        std::optional<ActiveWorkItem> before;
        c.edit(item, before);
        std::optional<ActiveWorkSnapshot> previous;
        if (before) previous = snapshotOf({*before}, std::nullopt);
        const Outcome o = judge(snapshotOf({item}, card(c.kind, {item.id}, c.message, "r")), previous);
        EXPECT_EQ(o.priority, c.priority) << c.name;
        EXPECT_EQ(o.reason, c.reason) << c.name;
    }
}

TEST(SnapshotTrigger, FirstPreviousItemOfAStableKeyCounts) {
    ActiveWorkItem item = workItem("k", S::atRisk);
    item.blocker = "b";
    ActiveWorkItem same = item;
    ActiveWorkItem changed = item;
    changed.id = Uuid::random();
    changed.blocker = "other";
    const auto current = snapshotOf({item}, card(Kind::progressRisk, {item.id}));
    EXPECT_EQ(judge(current, snapshotOf({same, changed}, std::nullopt)).reason, Reason::noNewRiskTransition);
    EXPECT_EQ(judge(current, snapshotOf({changed, same}, std::nullopt)).priority, 3);
}

TEST(SnapshotTrigger, CardAboutShelvedWorkIsRefusedWithoutReason) {
    ActiveWorkItem followed = workItem("a", S::atRisk);
    ActiveWorkItem shelved = workItem("b", S::atRisk);
    shelved.attention = ActiveWorkAttention{};
    shelved.attention->isShelved = true;
    const auto current = snapshotOf({followed, shelved}, card(Kind::progressRisk, {followed.id, shelved.id}));
    EXPECT_FALSE(Policy::decision(current, std::nullopt, {}, false, now));
    EXPECT_FALSE(Policy::suppressionReason(current, std::nullopt, {}, false, now));
}

TEST(SnapshotTrigger, ApprovedPermitDecidesInsteadOfTheKindRules) {
    ActiveWorkItem item = workItem("k", S::progressing);  // no risk: the kind rule would refuse
    AmbrelSuggestion risk = card(Kind::progressRisk, {item.id});
    ProactiveReminderPermit permit;
    permit.assessedAt = at(kNow - 100);
    permit.contentFingerprint = ProactiveReminderPolicy::fingerprint(risk, {item});
    permit.foregroundBundleID = "org.example.editor";
    risk.proactivePermit = permit;
    EXPECT_EQ(judge(snapshotOf({item}, risk)).priority, 3);
    AmbrelSuggestion expired = risk;
    expired.proactivePermit->assessedAt = at(kNow - 180);
    EXPECT_EQ(judge(snapshotOf({item}, expired)).reason, Reason::staleEvidence);
    ActiveWorkItem edited = item;
    edited.lastMeaningfulActivityAt = at(kNow - 1);
    EXPECT_EQ(judge(snapshotOf({edited}, risk)).reason, Reason::staleEvidence);
    // A denied permit or another version leaves the decision to the kind rules.
    AmbrelSuggestion denied = risk;
    denied.proactivePermit->denialReason = "delivery_facts_not_supported";
    EXPECT_EQ(judge(snapshotOf({item}, denied)).reason, Reason::noNewRiskTransition);
    AmbrelSuggestion version2 = risk;
    version2.proactivePermit->policyVersion = 2;
    EXPECT_EQ(judge(snapshotOf({item}, version2)).reason, Reason::noNewRiskTransition);
}

TEST(SnapshotTrigger, ReasonRawValues) {
    EXPECT_STREQ(rawValue(Reason::futureEvidence), "evidence_time_is_in_future");
    EXPECT_STREQ(rawValue(Reason::runtimeOwnedKind), "runtime_owned_suggestion_kind");
    EXPECT_EQ(SnapshotSuggestionSuppressionReasonFromRaw("no_snapshot_suggestion"), Reason::noSuggestion);
    EXPECT_FALSE(SnapshotSuggestionSuppressionReasonFromRaw("snapshot_policy_not_eligible"));
}
