#include <gtest/gtest.h>

#include "QuenbyCore/activework/policies/PolicyFixtures.h"
#include "QuenbyCore/activework/store/ActiveWorkHistory.h"
#include "QuenbyCore/activework/store/ActiveWorkStore.h"

using namespace quenby;
using namespace quenby::testing;
using Item = ActiveWorkHistory::Item;
using Kind = ActiveWorkHistoryEventKind;
using DK = ActiveWorkItemDispositionKind;

namespace {

Item historyItem(std::string key, std::string status = "progressing", std::string progress = "m",
                 int64_t sourceAt = 5000) {
    Item item;
    item.nativeID = Uuid::random();
    item.id = item.nativeID.string();
    item.stableKey = std::move(key);
    item.title = "Title " + item.stableKey;
    item.status = std::move(status);
    item.progress = std::move(progress);
    item.sourceAt = at(sourceAt);
    return item;
}

std::vector<Kind> kinds(const ActiveWorkHistory& history, size_t from = 0) {
    std::vector<Kind> out;
    for (size_t i = from; i < history.events.size(); ++i) out.push_back(history.events[i].kind);
    return out;
}

ActiveWorkHistory emptyHistory() { return ActiveWorkHistory::started({}, at(100)); }

}  // namespace

TEST(WorkHistoryRecording, FirstItemsAreCreatedInIDOrder) {
    ActiveWorkHistory history = emptyHistory();
    const Item a = historyItem("a");
    const Item b = historyItem("b");
    history.record({}, {a, b}, {}, at(200));
    ASSERT_EQ(kinds(history), (std::vector<Kind>{Kind::created, Kind::created}));
    EXPECT_EQ(history.events[0].sequence, 0);
    EXPECT_EQ(history.events[1].sequence, 1);
    EXPECT_EQ(history.events[0].recordedAt, at(200));
    ASSERT_EQ(history.checkpoint.size(), 2u);
    EXPECT_LT(history.checkpoint[0].id, history.checkpoint[1].id);
    EXPECT_EQ(history.lastRecordedAt, at(200));
    EXPECT_TRUE(history.gaps.empty());
    EXPECT_NO_THROW(history.validate());
}

TEST(WorkHistoryRecording, UnchangedItemsAddNothing) {
    ActiveWorkHistory history = emptyHistory();
    const Item a = historyItem("a");
    history.record({}, {a}, {}, at(200));
    const auto events = history.events;
    history.record({a}, {a}, {}, at(300));
    EXPECT_EQ(history.events, events);
    EXPECT_TRUE(history.gaps.empty());
    EXPECT_EQ(history.lastRecordedAt, at(300));
}

struct Transition {
    const char* name;
    std::string oldStatus;
    std::string newStatus;
    bool newProgress;
    bool later;
    std::vector<Kind> expected;
};

TEST(WorkHistoryRecording, TransitionsOfARecordedItem) {
    const std::vector<Transition> table{
        {"waiting to progressing", "waiting", "progressing", false, false, {Kind::resumed}},
        {"waiting to at risk", "waiting", "at_risk", true, true, {Kind::resumed}},
        {"to waiting with progress", "progressing", "waiting", true, true, {Kind::waiting, Kind::progress}},
        {"to waiting", "progressing", "waiting", false, false, {Kind::waiting}},
        {"completed", "progressing", "completed", true, true, {Kind::completed}},
        {"reopened", "completed", "progressing", false, false, {Kind::reopened}},
        {"reopened with progress", "completed", "at_risk", true, true, {Kind::reopened, Kind::progress}},
        {"shelved", "progressing", "shelved", true, true, {Kind::updated}},
        {"unshelved with progress", "shelved", "progressing", true, true, {Kind::progress}},
        {"unshelved", "shelved", "progressing", false, true, {Kind::updated}},
        {"grouped then completed", "grouped", "completed", false, false, {Kind::updated}},
        {"progress", "progressing", "progressing", true, true, {Kind::progress}},
        {"new text, older source", "progressing", "progressing", true, false, {Kind::updated}},
        {"later, same text", "progressing", "at_risk", false, true, {Kind::updated}},
    };
    for (const Transition& row : table) {
        SCOPED_TRACE(row.name);
        ActiveWorkHistory history = emptyHistory();
        const Item old = historyItem("k", row.oldStatus, "old", 5000);
        history.record({}, {old}, {}, at(200));
        Item now = old;
        now.status = row.newStatus;
        if (row.newProgress) now.progress = "new";
        now.sourceAt = at(row.later ? 6000 : 5000);
        const size_t before = history.events.size();
        history.record({old}, {now}, {}, at(300));
        EXPECT_EQ(kinds(history, before), row.expected);
        EXPECT_EQ(history.events.back().item, now);
        EXPECT_EQ(history.checkpoint, std::vector<Item>{now});
    }
}

TEST(WorkHistoryRecording, ARemovedItemThatReturns) {
    ActiveWorkHistory history = emptyHistory();
    const Item a = historyItem("a");
    history.record({}, {a}, {}, at(200));
    history.record({a}, {}, {}, at(300));
    ASSERT_EQ(kinds(history, 1), std::vector<Kind>{Kind::removed});
    EXPECT_EQ(history.events.back().item, a);  // the last recorded version
    EXPECT_TRUE(history.checkpoint.empty());
    history.record({}, {a}, {}, at(400));
    EXPECT_EQ(kinds(history, 2), std::vector<Kind>{Kind::baseline});

    // Last recorded completed, back open: reopened.
    const Item done = historyItem("done", "completed");
    history.record({a}, {a, done}, {}, at(500));
    history.record({a, done}, {a}, {}, at(600));
    Item open = done;
    open.status = "progressing";
    const size_t before = history.events.size();
    history.record({a}, {a, open}, {}, at(700));
    EXPECT_EQ(kinds(history, before), std::vector<Kind>{Kind::reopened});
    EXPECT_NO_THROW(history.validate());
}

TEST(WorkHistoryRecording, ANewItemArrivingCompletedIsCreatedThenCompleted) {
    ActiveWorkHistory history = emptyHistory();
    history.record({}, {historyItem("done", "completed")}, {}, at(200));
    EXPECT_EQ(kinds(history), (std::vector<Kind>{Kind::created, Kind::completed}));
}

TEST(WorkHistoryRecording, IdentityCarriesAcrossKeyAndUUIDChanges) {
    ActiveWorkHistory history = emptyHistory();
    const Item a = historyItem("old-key");
    history.record({}, {a}, {}, at(200));

    // By alias: new UUID and new key.
    Item renamed = historyItem("new-key", "progressing", "further", 6000);
    history.record({a}, {renamed}, {{"old-key", "new-key"}}, at(300));
    ASSERT_EQ(kinds(history, 1), std::vector<Kind>{Kind::progress});
    EXPECT_EQ(history.events.back().item.id, a.id);
    EXPECT_EQ(history.events.back().item.nativeID, renamed.nativeID);

    // By UUID: same native id, another key, no alias.
    Item rekeyed = history.checkpoint[0];
    rekeyed.stableKey = "third-key";
    rekeyed.id = "anything";
    Item canonicalBefore = history.checkpoint[0];
    canonicalBefore.id = canonicalBefore.nativeID.string();
    history.record({canonicalBefore}, {rekeyed}, {}, at(400));
    ASSERT_EQ(kinds(history, 2), std::vector<Kind>{Kind::updated});
    EXPECT_EQ(history.checkpoint[0].id, a.id);
    EXPECT_TRUE(history.gaps.empty());
}

TEST(WorkHistoryRecording, TwoItemsMatchingOneKnownItemKeepTheFirst) {
    ActiveWorkHistory history = emptyHistory();
    const Item a = historyItem("a");
    history.record({}, {a}, {}, at(200));
    Item sameKey = historyItem("a");
    Item sameID = historyItem("other");
    sameID.nativeID = a.nativeID;
    const auto canonical = history.canonicalized({sameKey, sameID}, {});
    ASSERT_EQ(canonical.size(), 1u);
    EXPECT_EQ(canonical[0].id, a.id);
    EXPECT_EQ(canonical[0].nativeID, sameKey.nativeID);
}

TEST(WorkHistoryRecording, ABeforeStateOffTheCheckpointRebasesWithAGap) {
    ActiveWorkHistory history = emptyHistory();
    const Item a = historyItem("a");
    const Item b = historyItem("b");
    history.record({}, {a, b}, {}, at(200));
    Item changed = a;
    changed.title = "changed outside";
    history.record({changed}, {changed}, {}, at(900));
    ASSERT_EQ(history.gaps.size(), 1u);
    EXPECT_EQ(history.gaps[0], (ActiveWorkHistory::Gap{at(200), at(900)}));
    EXPECT_EQ(kinds(history, 2), (std::vector<Kind>{Kind::baseline, Kind::removed}));
    EXPECT_EQ(history.events[2].item, changed);
    EXPECT_EQ(history.events[3].item, b);
    EXPECT_EQ(history.checkpoint, std::vector<Item>{changed});

    // Only the activity references, parent key and targets differ: no re-base.
    Item linked = changed;
    linked.parentStableKey = "p";
    history.record({linked}, {linked}, {}, at(950));
    EXPECT_EQ(history.gaps.size(), 1u);
    EXPECT_EQ(kinds(history, 4), std::vector<Kind>{Kind::updated});
}

TEST(WorkHistoryFile, RoundTripsAndRejectsBrokenInvariants) {
    ActiveWorkHistory history = emptyHistory();
    Item a = historyItem("a");
    a.activityReferences = std::vector<WorkActivityReference>{{Uuid::random(), "act"}};
    a.parentStableKey = "p";
    a.citations = {"/m.md"};
    history.record({}, {a, historyItem("b"), historyItem("c")}, {}, at(200));
    history.gaps.push_back({at(1), at(2)});
    const std::string text = encodeWorkHistoryFile(history);
    EXPECT_EQ(decodeWorkHistoryFile(text), history);
    EXPECT_EQ(text.find("null"), std::string::npos);

    struct Broken {
        const char* name;
        void (*breakIt)(ActiveWorkHistory&);
        const char* path;
    };
    const std::vector<Broken> table{
        {"third event numbered 3", [](ActiveWorkHistory& h) { h.events[2].sequence = 3; }, "events[2].sequence"},
        {"repeated event id", [](ActiveWorkHistory& h) { h.events[2].id = h.events[0].id; }, "events[2].id"},
        {"repeated checkpoint id", [](ActiveWorkHistory& h) { h.checkpoint[1].id = h.checkpoint[0].id; },
         "checkpoint[1].id"},
        {"schema version 2", [](ActiveWorkHistory& h) { h.schemaVersion = 2; }, "schemaVersion"},
    };
    for (const Broken& row : table) {
        SCOPED_TRACE(row.name);
        ActiveWorkHistory broken = history;
        row.breakIt(broken);
        try {
            (void)decodeWorkHistoryFile(encodeWorkHistoryFile(broken));
            ADD_FAILURE() << "decoded";
        } catch (const DecodingError& e) {
            EXPECT_EQ(e.path(), row.path);
        }
    }
    Json unknownKind = parseJSON(text);
    unknownKind["events"][0]["kind"] = "renamed";
    EXPECT_THROW((void)decodeWorkHistoryFile(writeJSON(unknownKind)), DecodingError);
}

TEST(WorkHistoryHomeItems, VisibleAndCompletedItemsInHistoryForm) {
    ActiveWorkItem waiting = item("waiting");
    waiting.status = ActiveWorkItemStatus::waiting;
    waiting.evidence = {ActiveWorkEvidence::make(Uuid::random(), "/m.md", at(1), at(2), "t", "d", {"/s1", "/m.md"}, 1,
                                                 std::vector<std::string>{"x", "x"})};
    ActiveWorkItem risky = item("risky");
    risky.status = ActiveWorkItemStatus::atRisk;
    ActiveWorkItem paused = item("paused");
    paused.status = ActiveWorkItemStatus::paused;
    ActiveWorkItem shelved = item("shelved");
    shelved.attention = ActiveWorkAttention{true, ActiveWorkAttention::Origin::user, "", at(1)};
    ActiveWorkItem child = item("child");
    child.grouping = ActiveWorkGrouping{};
    child.grouping->parentKey = "risky";
    ActiveWorkItem repeated = item("repeated");
    repeated.id = risky.id;
    const ActiveWorkItem doneSaved = item("done-saved");
    ActiveWorkItem doneGrouped = item("done-grouped");
    const ActiveWorkItem doneLost = item("done-lost", 5000);
    const ActiveWorkItem dropped = item("dropped");

    AmbrelPresentationState presentation;
    presentation.itemDispositionsByStableKey["done-saved"] = disposition(doneSaved, DK::completed, 6000, 5000);
    presentation.completedItemSnapshotsByStableKey["done-saved"] = doneSaved;
    presentation.itemDispositionsByStableKey["done-grouped"] = disposition(doneGrouped, DK::completed, 6000, 5000);
    presentation.completedItemSnapshotsByStableKey["done-grouped"] = doneGrouped;
    presentation.itemGroupingByStableKey["done-grouped"] = ActiveWorkGrouping{};
    presentation.itemGroupingByStableKey["done-grouped"].parentKey = "waiting";
    presentation.itemDispositionsByStableKey["done-lost"] = disposition(doneLost, DK::completed, 6000, 4321);
    presentation.itemDispositionsByStableKey["dropped"] = disposition(dropped, DK::notAnItem, 6000, 5000);

    const auto items = ActiveWorkStore::homeItems(
        snapshot({waiting, risky, paused, shelved, child, repeated, doneSaved, dropped}), presentation);
    std::map<std::string, Item> byKey;
    for (const Item& i : items) byKey[i.stableKey] = i;
    ASSERT_EQ(items.size(), 8u);
    for (size_t i = 1; i < items.size(); ++i) EXPECT_LT(items[i - 1].id, items[i].id);
    EXPECT_FALSE(byKey.contains("repeated"));
    EXPECT_FALSE(byKey.contains("dropped"));
    EXPECT_EQ(byKey["waiting"].status, "waiting");
    EXPECT_EQ(byKey["risky"].status, "at_risk");
    EXPECT_EQ(byKey["paused"].status, "progressing");
    EXPECT_EQ(byKey["shelved"].status, "shelved");
    EXPECT_EQ(byKey["child"].status, "grouped");
    EXPECT_EQ(byKey["child"].parentStableKey, "risky");
    EXPECT_EQ(byKey["done-saved"].status, "completed");
    EXPECT_EQ(byKey["done-grouped"].status, "grouped");
    EXPECT_EQ(byKey["done-lost"].status, "completed");
    EXPECT_EQ(byKey["done-lost"].progress, "已保存完成状态，原始进展内容不可用。");
    EXPECT_EQ(byKey["done-lost"].sourceAt, at(4321));
    EXPECT_EQ(byKey["done-lost"].id, doneLost.id.string());
    EXPECT_FALSE(byKey["done-lost"].activityReferences);

    const Item& w = byKey["waiting"];
    EXPECT_EQ(w.id, waiting.id.string());
    EXPECT_EQ(w.citations, (std::vector<std::string>{"/m.md", "/s1"}));
    ASSERT_TRUE(w.activityReferences);
    EXPECT_EQ(w.activityReferences->size(), 2u);  // repeated activity ids are kept
    ASSERT_TRUE(byKey["paused"].activityReferences);
    EXPECT_TRUE(byKey["paused"].activityReferences->empty());
}
