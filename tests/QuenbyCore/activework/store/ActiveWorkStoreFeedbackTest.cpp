#include <gtest/gtest.h>

#include <functional>

#include "QuenbyCore/activework/organization/OrganizationFixtures.h"
#include "StoreFixture.h"

using namespace quenby;
using namespace quenby::testing;
using DK = ActiveWorkItemDispositionKind;
using Intent = ActiveWorkItemUserIntent;
using Kind = ActiveWorkOrganizationAction::Kind;
using Origin = ActiveWorkAttentionOrigin;
using S = ActiveWorkItemStatus;
using Op = FailingFiles::Op;
namespace fs = std::filesystem;

namespace {

const char* const kChanged = "事项状态已有新的修改，请查看最新状态后再操作。";
const char* const kIndependent = "这件事仍有独立的风险、期限或承诺，请先核对，暂时保留为独立事项。";
constexpr const char* kPresentation = ActiveWorkStore::kPresentationFileName;

// Whether `call` throws the refusal of an outdated action.
bool refusedAsChanged(const std::function<void()>& call) {
    try {
        call();
    } catch (const ActiveWorkItemFeedbackError& e) {
        EXPECT_EQ(e.errorDescription(), kChanged);
        return true;
    }
    return false;
}

ActiveWorkOrganizationAction organize(std::string key, Kind kind, std::optional<std::string> target = {},
                                      std::optional<S> status = {}) {
    return ActiveWorkOrganizationAction(
        std::move(key), kind, std::move(target), ActiveWorkGroupingKind::step, "用户整理",
        kind == Kind::shelve ? std::optional<std::string>("下周") : std::nullopt, std::nullopt, status);
}

class FeedbackTest : public StoreTest {
public:
    FeedbackTest() { clock.set(Timestamp::fromMicroseconds(1'741'080'000'250'000)); }  // a fraction of a second

    const ActiveWorkItem a = item("a");
    const ActiveWorkItem b = item("b");
    const Uuid card = Uuid::random();
};

}  // namespace

// ---- answers on reminder cards ----

TEST_F(FeedbackTest, AnAnswerIsSavedAsTheFileHoldsItAndUndoneOnce) {
    store.saveSnapshot(snapshot({a, b}));
    const int postedBefore = posted.load();

    const ActiveWorkItemFeedbackChange change = store.applyItemFeedback(Intent::completed, a, card, std::nullopt);
    const AmbrelPresentationState saved = store.loadPresentationState();
    EXPECT_EQ(change.disposition, saved.itemDispositionsByStableKey.at("a")) << "equal to its reloaded copy";
    EXPECT_EQ(change.disposition.kind, DK::completed);
    EXPECT_EQ(change.disposition.userIntent, Intent::completed);
    EXPECT_EQ(change.disposition.sourceSuggestionID, card);
    EXPECT_EQ(change.disposition.itemID, a.id);
    EXPECT_EQ(change.disposition.createdAt, Timestamp::fromWholeUnixSeconds(1'741'080'000));
    EXPECT_EQ(change.disposition.evidenceCutoffAt, a.lastMeaningfulActivityAt);
    EXPECT_TRUE(change.disposition.actionID);
    EXPECT_EQ(change.previousDisposition, std::nullopt);
    EXPECT_EQ(change.previousCompletedItem, std::nullopt);
    EXPECT_EQ(saved.completedItemSnapshotsByStableKey.at("a"), a);
    EXPECT_EQ(posted.load(), postedBefore + 1);
    EXPECT_EQ(history().events.back().kind, ActiveWorkHistoryEventKind::completed);

    // The snapshot still holds the item: undo leaves it alone and returns it.
    const std::string snapshotBytes = *bytes(ActiveWorkStore::kSnapshotFileName);
    EXPECT_EQ(store.undoItemFeedback(change), snapshot({a, b}));
    EXPECT_EQ(*bytes(ActiveWorkStore::kSnapshotFileName), snapshotBytes);
    EXPECT_TRUE(store.loadPresentationState().itemDispositionsByStableKey.empty());
    EXPECT_TRUE(store.loadPresentationState().completedItemSnapshotsByStableKey.empty());

    const std::string afterUndo = *bytes(kPresentation);
    EXPECT_TRUE(refusedAsChanged([&] { store.undoItemFeedback(change); })) << "a second undo";
    EXPECT_EQ(*bytes(kPresentation), afterUndo);
}

TEST_F(FeedbackTest, AnAnswerOnAnOutdatedViewIsRefused) {
    const ActiveWorkItemDisposition stored = disposition(a, DK::completed, 6000, 5000);
    ActiveWorkItemDisposition otherKind = stored;
    otherKind.kind = DK::notAnItem;
    struct Case {
        std::string name;
        std::optional<ActiveWorkItemDisposition> saved;
        std::optional<ActiveWorkItemDisposition> expected;
        bool refused;
    };
    const std::vector<Case> cases{
        {"none saved, none expected", std::nullopt, std::nullopt, false},
        {"none saved, one expected", std::nullopt, stored, true},
        {"one saved, none expected", stored, std::nullopt, true},
        {"another one saved", stored, otherKind, true},
        {"the saved one expected", stored, stored, false},
    };
    for (const Case& c : cases) {
        fs::remove_all(root);
        AmbrelPresentationState p;
        if (c.saved) p.itemDispositionsByStableKey["a"] = *c.saved;
        store.savePresentationState(p);
        const std::string before = *bytes(kPresentation);
        const bool refused =
            refusedAsChanged([&] { store.applyItemFeedback(Intent::notImportant, a, card, c.expected); });
        EXPECT_EQ(refused, c.refused) << c.name;
        if (refused) {
            EXPECT_EQ(*bytes(kPresentation), before) << c.name << ": nothing written";
        }
    }
}

TEST_F(FeedbackTest, ASecondAnswerReplacesTheFirstAndItsUndoRestoresBoth) {
    store.saveSnapshot(snapshot({a}));
    const ActiveWorkItemFeedbackChange completed = store.applyItemFeedback(Intent::completed, a, card, std::nullopt);
    const AmbrelPresentationState afterFirst = store.loadPresentationState();

    const ActiveWorkItemFeedbackChange dismissed =
        store.applyItemFeedback(Intent::notImportant, a, card, completed.disposition);
    EXPECT_EQ(dismissed.previousDisposition, completed.disposition);
    EXPECT_EQ(dismissed.previousCompletedItem, a);
    const AmbrelPresentationState afterSecond = store.loadPresentationState();
    EXPECT_EQ(afterSecond.itemDispositionsByStableKey.at("a").kind, DK::notAnItem);
    EXPECT_FALSE(afterSecond.completedItemSnapshotsByStableKey.contains("a"));

    EXPECT_TRUE(refusedAsChanged([&] { store.undoItemFeedback(completed); })) << "the first answer was replaced";
    store.undoItemFeedback(dismissed);
    EXPECT_EQ(store.loadPresentationState(), afterFirst);
}

TEST_F(FeedbackTest, AnUndoneItemReturnsFirstInTheSnapshot) {
    store.saveSnapshot(snapshot({a, b}));
    const ActiveWorkItemFeedbackChange change = store.applyItemFeedback(Intent::completed, a, card, std::nullopt);
    ActiveWorkSnapshot dropped = snapshot({b, item("c")});
    dropped.suggestion = suggestion({b.id});
    store.saveSnapshot(dropped);  // an inference meanwhile

    const std::optional<ActiveWorkSnapshot> restored = store.undoItemFeedback(change);
    ActiveWorkSnapshot expected = dropped;
    expected.workItems.insert(expected.workItems.begin(), a);
    EXPECT_EQ(restored, expected);
    EXPECT_EQ(store.loadSnapshot(), expected);
    EXPECT_TRUE(store.loadPresentationState().itemDispositionsByStableKey.empty());
}

TEST_F(FeedbackTest, UndoWithoutASnapshotStillRestoresTheDecisions) {
    const ActiveWorkItemFeedbackChange change = store.applyItemFeedback(Intent::completed, a, card, std::nullopt);
    EXPECT_EQ(store.loadPresentationState().itemDispositionsByStableKey.size(), 1u) << "a missing file is created";
    EXPECT_EQ(store.undoItemFeedback(change), std::nullopt);
    EXPECT_FALSE(fs::exists(root / ActiveWorkStore::kSnapshotFileName));
    EXPECT_EQ(store.loadPresentationState(), AmbrelPresentationState{});
}

TEST_F(FeedbackTest, FailedWritesLeaveTheDecisionsAsTheyWere) {
    store.saveSnapshot(snapshot({b}));
    const ActiveWorkItemFeedbackChange change = store.applyItemFeedback(Intent::completed, a, card, std::nullopt);
    const std::string presentation = *bytes(kPresentation);

    files.failOn(Op::write, ActiveWorkStore::kSnapshotFileName);
    EXPECT_THROW(store.undoItemFeedback(change), std::system_error);
    EXPECT_EQ(*bytes(kPresentation), presentation) << "the snapshot failed first";
    files.heal();

    files.failOn(Op::write, kPresentation);
    EXPECT_THROW(store.undoItemFeedback(change), std::system_error);
    EXPECT_EQ(*bytes(kPresentation), presentation);
    EXPECT_EQ(store.loadSnapshot()->workItems.front(), a) << "a snapshot written before stays written";
    EXPECT_THROW(store.applyItemFeedback(Intent::notImportant, b, card, std::nullopt), std::system_error);
    EXPECT_EQ(*bytes(kPresentation), presentation);
    files.heal();

    EXPECT_EQ(store.undoItemFeedback(change)->workItems.size(), 2u) << "the item is not put back twice";
}

// ---- organisation decisions ----

TEST_F(FeedbackTest, ABatchRoundTripsThroughTheFile) {
    ActiveWorkItem c = item("c");
    c.grouping = groupedUnder("b", 100);
    store.saveSnapshot(snapshot({a, b, c}));
    AmbrelPresentationState p;
    p.itemStatusCorrectionsByStableKey["c"] = correction(c, S::atRisk, 1, 1);
    store.savePresentationState(p);
    const AmbrelPresentationState before = store.loadPresentationState();

    const Timestamp now = Timestamp::fromMicroseconds(1'741'090'000'700'000);
    const ActiveWorkOrganizationFeedbackChange change =
        store.applyOrganizationFeedback({organize("a", Kind::shelve, {}, S::waiting), organize("a", Kind::follow),
                                         organize("c", Kind::separate, {}, S::paused)},
                                        now);
    const AmbrelPresentationState saved = store.loadPresentationState();
    EXPECT_EQ(change.afterAttention, saved.itemAttentionByStableKey);
    EXPECT_EQ(change.afterGrouping, saved.itemGroupingByStableKey);
    EXPECT_EQ(change.afterStatus, saved.itemStatusCorrectionsByStableKey);
    EXPECT_EQ(change.changedStatusKeys, (std::set<std::string>{"a", "c"}));
    EXPECT_EQ(change.beforeStatus, before.itemStatusCorrectionsByStableKey);
    EXPECT_FALSE(saved.itemAttentionByStableKey.at("a").isShelved) << "the last action of the batch stands";
    EXPECT_EQ(saved.itemStatusCorrectionsByStableKey.at("a").evidenceCutoffAt, a.lastMeaningfulActivityAt);
    EXPECT_EQ(change.beforeGrouping.at("c"), c.grouping) << "from the snapshot's own item";
    EXPECT_EQ(saved.itemGroupingByStableKey.at("c").parentKey, std::nullopt);
    EXPECT_TRUE(saved.itemGroupingByStableKey.at("c").isUserDecision);

    store.undoOrganizationFeedback(change);
    const AmbrelPresentationState undone = store.loadPresentationState();
    const ActiveWorkAttention placeholder{false, Origin::user, "撤销整理", now, std::nullopt, std::nullopt};
    EXPECT_EQ(undone.itemAttentionByStableKey.at("a"), placeholder) << "not an absent entry";
    EXPECT_EQ(undone.itemGroupingByStableKey.at("c"), c.grouping);
    EXPECT_EQ(undone.itemStatusCorrectionsByStableKey, before.itemStatusCorrectionsByStableKey)
        << "a first correction is removed, an earlier one restored";

    const std::string afterUndo = *bytes(kPresentation);
    EXPECT_TRUE(refusedAsChanged([&] { store.undoOrganizationFeedback(change); })) << "a second undo";
    EXPECT_EQ(*bytes(kPresentation), afterUndo);
}

TEST_F(FeedbackTest, UndoIsRefusedOnceAnotherDecisionReplacedOne) {
    store.saveSnapshot(snapshot({a, b}));
    const auto change =
        store.applyOrganizationFeedback({organize("a", Kind::shelve), organize("b", Kind::shelve)}, at(1'741'090'000));
    store.applyOrganizationFeedback({organize("b", Kind::follow)}, at(1'741'090'100));
    const std::string replaced = *bytes(kPresentation);
    EXPECT_TRUE(refusedAsChanged([&] { store.undoOrganizationFeedback(change); }));
    EXPECT_EQ(*bytes(kPresentation), replaced) << "not even the entry still in place is restored";
}

TEST_F(FeedbackTest, AnEmptyBatchNeedsASnapshotAndSavesTheStateAgain) {
    EXPECT_TRUE(refusedAsChanged([&] { store.applyOrganizationFeedback({}, at(1'741'090'000)); }));
    EXPECT_FALSE(fs::exists(root / kPresentation));
    write(kPresentation, "{");
    EXPECT_TRUE(refusedAsChanged([&] { store.applyOrganizationFeedback({}, at(1'741'090'000)); }))
        << "the snapshot is looked for first";
    fs::remove(root / kPresentation);
    store.saveSnapshot(snapshot({a}));
    EXPECT_EQ(store.applyOrganizationFeedback({}, at(1'741'090'000)), ActiveWorkOrganizationFeedbackChange{});
    EXPECT_EQ(*bytes(kPresentation), encodePresentationFile(AmbrelPresentationState{}));
}

TEST_F(FeedbackTest, EveryGroupCheck) {
    enum class Outcome { accepted, changed, independent };
    struct Case {
        std::string name;
        std::function<void(ActiveWorkItem& item, ActiveWorkItem& target, ActiveWorkItem& other,
                           AmbrelPresentationState& p)>
            arrange;
        std::optional<std::string> target;
        Outcome outcome;
    };
    const auto none = [](auto&, auto&, auto&, auto&) {};
    const std::vector<Case> cases{
        {"plain step", none, "t", Outcome::accepted},
        {"no target key", none, std::nullopt, Outcome::changed},
        {"unknown target", none, "x", Outcome::changed},
        {"target is the item", none, "i", Outcome::changed},
        {"target grouped under a third item", [](auto&, auto& t, auto&, auto&) { t.grouping = groupedUnder("o"); }, "t",
         Outcome::changed},
        {"target kept separate", [](auto&, auto& t, auto&, auto&) { t.grouping = groupedUnder(std::nullopt); }, "t",
         Outcome::accepted},
        {"shelved target",
         [](auto&, auto&, auto&, auto& p) { p.itemAttentionByStableKey["t"] = attentionOf(true, Origin::user, 1); },
         "t", Outcome::changed},
        {"target dismissed",
         [](auto&, auto& t, auto&, auto& p) {
             p.itemDispositionsByStableKey["t"] = disposition(t, DK::notAnItem, 1, 1);
         },
         "t", Outcome::changed},
        {"target completed without reopening evidence",
         [](auto&, auto& t, auto&, auto& p) {
             p.itemDispositionsByStableKey["t"] = disposition(t, DK::completed, 1, 1);
         },
         "t", Outcome::changed},
        {"item dismissed",
         [](auto& i, auto&, auto&, auto& p) {
             p.itemDispositionsByStableKey["i"] = disposition(i, DK::notAnItem, 1, 1);
         },
         "t", Outcome::changed},
        {"item already has a step", [](auto&, auto&, auto& o, auto&) { o.grouping = groupedUnder("i"); }, "t",
         Outcome::changed},
        {"at risk under at risk, same due date and party",
         [](auto& i, auto& t, auto&, auto&) {
             i.status = t.status = S::atRisk;
             i.dueAt = t.dueAt = at(9000);
             i.commitmentParty = t.commitmentParty = "客户";
         },
         "t", Outcome::accepted},
        {"at risk under progressing", [](auto& i, auto&, auto&, auto&) { i.status = S::atRisk; }, "t",
         Outcome::independent},
        {"own due date", [](auto& i, auto&, auto&, auto&) { i.dueAt = at(9000); }, "t", Outcome::independent},
        {"own party", [](auto& i, auto&, auto&, auto&) { i.commitmentParty = "客户"; }, "t", Outcome::independent},
        {"target with due date and party of its own",
         [](auto&, auto& t, auto&, auto&) {
             t.dueAt = at(9000);
             t.commitmentParty = "客户";
         },
         "t", Outcome::accepted},
    };
    for (const Case& c : cases) {
        fs::remove_all(root);
        ActiveWorkItem i = item("i");
        ActiveWorkItem t = item("t");
        ActiveWorkItem o = item("o");
        AmbrelPresentationState p;
        c.arrange(i, t, o, p);
        store.saveSnapshot(snapshot({i, t, o}));
        store.savePresentationState(p);
        const std::string before = *bytes(kPresentation);
        // A successful action first, so a refusal must drop it too.
        const std::vector<ActiveWorkOrganizationAction> batch{organize("o", Kind::follow, {}, S::waiting),
                                                              organize("i", Kind::group, c.target)};
        Outcome outcome = Outcome::accepted;
        try {
            store.applyOrganizationFeedback(batch, at(1'741'090'000));
        } catch (const ActiveWorkItemFeedbackError& e) {
            EXPECT_EQ(e.errorDescription(), kChanged) << c.name;
            outcome = Outcome::changed;
        } catch (const ActiveWorkOrganizationFeedbackError& e) {
            EXPECT_EQ(e.errorDescription(), kIndependent) << c.name;
            outcome = Outcome::independent;
        }
        EXPECT_EQ(outcome, c.outcome) << c.name;
        if (outcome == Outcome::accepted) {
            const ActiveWorkGrouping g = store.loadPresentationState().itemGroupingByStableKey.at("i");
            EXPECT_EQ(g.parentKey, "t") << c.name;
            EXPECT_TRUE(g.isUserDecision) << c.name;
        } else {
            EXPECT_EQ(*bytes(kPresentation), before) << c.name << ": byte for byte";
        }
    }
}

TEST_F(FeedbackTest, AFailedSaveOfABatchLeavesTheFileAsItWas) {
    store.saveSnapshot(snapshot({a, b}));
    store.applyOrganizationFeedback({organize("a", Kind::shelve)}, at(1'741'090'000));
    const std::string before = *bytes(kPresentation);
    files.failOn(Op::write, kPresentation);
    EXPECT_THROW(store.applyOrganizationFeedback({organize("b", Kind::shelve)}, at(1'741'090'100)), std::system_error);
    EXPECT_EQ(*bytes(kPresentation), before);
    files.heal();
    files.failOn(Op::read, kPresentation);
    EXPECT_THROW(store.applyOrganizationFeedback({organize("b", Kind::shelve)}, at(1'741'090'100)), std::system_error);
    files.heal();
    EXPECT_EQ(*bytes(kPresentation), before);
}
