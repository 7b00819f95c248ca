#include "PanelHarness.h"

namespace ambrel::testing {
namespace {

using Status = ActiveWorkItemStatus;
using Kind = AmbrelFieldEventKind;

class SnapshotApplication : public PanelHarness {};

ActiveWorkItemDisposition disposition(const ActiveWorkItem& item, ActiveWorkItemDispositionKind kind, int64_t ago) {
    ActiveWorkItemDisposition d;
    d.stableKey = item.stableKey;
    d.itemID = item.id;
    d.title = "decided " + item.stableKey;
    d.kind = kind;
    d.createdAt = at(kNow - ago);
    d.evidenceCutoffAt = item.lastMeaningfulActivityAt;
    return d;
}

ActiveWorkGrouping underLead() {
    ActiveWorkGrouping g;
    g.parentKey = "lead";
    g.kind = ActiveWorkGroupingKind::step;
    g.reason = "step of the lead";
    g.decidedAt = at(kNow - 500);
    return g;
}

TEST_F(SnapshotApplication, CompletedArchiveListsWhatIsDoneAndNotShownElsewhere) {
    const auto completed = ActiveWorkItemDispositionKind::completed;
    const ActiveWorkItem storedDone = workItem("stored-done");
    ActiveWorkItem step = workItem("step");
    step.grouping = underLead();
    const ActiveWorkItem regrouped = workItem("regrouped");
    const ActiveWorkItem dismissed = workItem("dismissed");
    const ActiveWorkItem inSnapshot = workItem("in-snapshot");
    const ActiveWorkItem gone = workItem("gone");
    const ActiveWorkItem open = workItem("open");

    AmbrelPresentationState state;
    state.itemDispositionsByStableKey = {
        {"stored-done", disposition(storedDone, completed, 100)},
        {"step", disposition(step, completed, 50)},
        {"regrouped", disposition(regrouped, completed, 40)},
        {"dismissed", disposition(dismissed, ActiveWorkItemDispositionKind::notAnItem, 30)},
        {"in-snapshot", disposition(inSnapshot, completed, 10)},
        {"gone", disposition(gone, completed, 200)},
    };
    ActiveWorkItem storedCopy = storedDone;
    storedCopy.title = "as completed";
    state.completedItemSnapshotsByStableKey = {{"stored-done", storedCopy}, {"step", step}, {"regrouped", regrouped}};
    state.itemGroupingByStableKey = {{"regrouped", underLead()}};
    store.savePresentationState(state);
    // A second item with the key of a completed one: the archive takes the first.
    ActiveWorkItem duplicate = inSnapshot;
    duplicate.id = Uuid::random();
    duplicate.title = "second of the key";
    store.saveSnapshot(snapshotOf({open, inSnapshot, duplicate}));
    start(false);

    const auto& archive = model->state().completedItems;
    std::vector<std::string> keys;
    for (const auto& entry : archive) keys.push_back(entry.id());
    EXPECT_EQ(keys, (std::vector<std::string>{"in-snapshot", "stored-done", "gone"}));  // newest decision first
    ASSERT_EQ(archive.size(), 3u);
    EXPECT_EQ(archive[0].item->title, inSnapshot.title);
    EXPECT_EQ(archive[1].title(), "as completed");
    EXPECT_FALSE(archive[2].item);
    EXPECT_EQ(archive[2].title(), "decided gone");
    ASSERT_EQ(model->state().workItems.size(), 1u);
    EXPECT_EQ(model->state().workItems[0].stableKey, "open");
}

struct VisualCase {
    const char* name;
    std::vector<Status> before;
    std::vector<Status> after;  // one more entry than before: a new item
    bool committedChanges;
    std::optional<Kind> expected;
};

TEST_F(SnapshotApplication, VisualEventFollowsTheChangedStatuses) {
    const std::vector<VisualCase> cases = {
        {"waiting and at risk", {Status::progressing, Status::progressing}, {Status::waiting, Status::atRisk, Status::progressing}, false, Kind::atRisk},
        {"first change decides", {Status::waiting, Status::progressing}, {Status::progressing, Status::waiting, Status::waiting}, false, Kind::progressing},
        {"waiting", {Status::progressing, Status::progressing}, {Status::waiting, Status::progressing, Status::atRisk}, false, Kind::waiting},
        {"to resume", {Status::progressing, Status::waiting}, {Status::toResume, Status::waiting, Status::atRisk}, false, std::nullopt},
        {"only a new item", {Status::progressing, Status::waiting}, {Status::progressing, Status::waiting, Status::atRisk}, false, std::nullopt},
        {"committed changes play receipts", {Status::progressing, Status::waiting}, {Status::atRisk, Status::waiting, Status::waiting}, true, std::nullopt},
    };
    for (const VisualCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(store.rootURL());
        receipts = {};
        std::vector<ActiveWorkItem> items;
        for (size_t i = 0; i < c.before.size(); ++i) items.push_back(workItem("k" + std::to_string(i), c.before[i]));
        store.saveSnapshot(snapshotOf(items));
        engine.script.push_back([&] { return resultOf(snapshotOf(items)); });  // the first refresh changes nothing
        start();
        EXPECT_FALSE(model->state().visualEvent);
        EXPECT_EQ(receipts.remembered, 2);
        EXPECT_EQ(receipts.updates, 1);  // the stored snapshot's apply, the very first, plays no receipt

        std::vector<ActiveWorkItem> next = items;
        for (size_t i = 0; i < c.before.size(); ++i) next[i].status = c.after[i];
        next.push_back(workItem("new", c.after.back()));
        std::vector<ActiveWorkCommittedChange> changes;
        if (c.committedChanges) changes.push_back({"new", next.back().id, ActiveWorkCommittedChangeKind::discovered});
        engine.script.push_back([&] { return resultOf(snapshotOf(next), changes); });
        int published = 0;
        QObject::connect(model.get(), &AmbrelPrototypeModel::visualEventPublished, [&] { ++published; });
        model->refreshActiveWork(false);
        run();
        EXPECT_EQ(published, c.expected ? 1 : 0);
        if (c.expected) {
            ASSERT_TRUE(model->state().visualEvent);
            EXPECT_EQ(model->state().visualEvent->kind, *c.expected);
            EXPECT_FALSE(model->state().visualEvent->isWorkReceipt);
        }
        EXPECT_EQ(receipts.lastUpdateHadReceipt, true);
        model.reset();
        engine.script.clear();
    }
}

TEST_F(SnapshotApplication, RestingSuggestionFollowsTheSnapshot) {
    ActiveWorkItem item = workItem("k");
    AmbrelSuggestion resting = card(AmbrelSuggestionKind::nextStep, {item.id});
    store.saveSnapshot(snapshotOf({item}, resting));
    start(false);
    ASSERT_TRUE(model->state().suggestion);
    EXPECT_EQ(model->state().suggestion->id, resting.id);
    engine.script.push_back([&] { return resultOf(snapshotOf({item})); });
    model->refreshActiveWork(true);
    run();
    EXPECT_FALSE(model->state().suggestion);  // the resting suggestion follows the snapshot
}

}  // namespace
}  // namespace ambrel::testing
