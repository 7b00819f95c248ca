#include "QuenbyApp/markers/WorkMarkerController.h"

#include <gtest/gtest.h>


#include "QuenbyCore/foundation/Clock.h"
#include "FakeGlobalHotKey.h"
#include "support/TempDir.h"

namespace quenby::app {
namespace {

// Fails the next `failures` reads.
class FlakyMarkerStore final : public markers::WorkMarkerStore {
public:
    using WorkMarkerStore::WorkMarkerStore;
    std::vector<markers::WorkMarker> loadAll() const override {
        if (failures > 0) {
            --failures;
            throw std::runtime_error("标记记录无法读取，已有文件已保留。");
        }
        return WorkMarkerStore::loadAll();
    }
    void cancel(const Uuid& id, Timestamp at) override {
        if (cancelFails) throw std::runtime_error("磁盘已满");
        WorkMarkerStore::cancel(id, at);
    }
    mutable int failures = 0;
    bool cancelFails = false;
};

markers::WorkMarker markerAt(int64_t seconds, Uuid id = Uuid::random()) {
    return markers::WorkMarker::make(id, Timestamp::fromWholeUnixSeconds(seconds),
                                     Timestamp::fromWholeUnixSeconds(seconds), std::nullopt, std::nullopt, {});
}

using quenby::testing::TempDir;

struct WorkMarkerControllerTest : ::testing::Test {
    TempDir dir;
    ManualClock clock;
    ManualScheduler main{clock};
    NotificationCenter center;
    InMemoryPreferences defaults;
    marker_testing::FakeHotKey hotKey;
    std::shared_ptr<FlakyMarkerStore> store = std::make_shared<FlakyMarkerStore>(dir / "work-markers", center);
    MemoryStore memoryStore{dir / "memories", center};
    ActiveWorkStore workStore{dir / "active-work", clock, center};
    BackgroundJobs jobs{{}, &main};
    bool runtimeOn = true;
    // What a press captures: the marker saved, or this error.
    std::optional<markers::WorkMarkerError::Code> refusal;
    std::vector<CaptureMarkerRecorder::Completion> heldCaptures;
    bool holdCaptures = false;
    std::vector<std::pair<std::string, bool>> receipts;
    std::unique_ptr<WorkMarkerController> controller;

    void make() {
        controller = std::make_unique<WorkMarkerController>(WorkMarkerControllerDependencies{
            .hotKey = hotKey,
            .capture =
                [this](Timestamp at, markers::WorkMarkerStore& target, CaptureMarkerRecorder::Completion done) {
                    if (holdCaptures) {
                        heldCaptures.push_back(std::move(done));
                        return;
                    }
                    if (refusal) return done(CaptureMarkerRecorder::error(*refusal));
                    auto marker = markerAt(at.unixSeconds() > 0 ? int64_t(at.unixSeconds()) : 0);
                    target.insert(marker);
                    done(marker);
                },
            .mayMark = [this] { return runtimeOn; },
            .store = store,
            .memoryStore = memoryStore,
            .workStore = workStore,
            .defaults = defaults,
            .main = main,
            .jobs = jobs,
            .center = center,
        });
        controller->setOnReceipt([this](const std::string& text, bool isError) { receipts.emplace_back(text, isError); });
    }
    void settle() {
        while (!hotKey.pending.empty()) hotKey.answerNext();
        main.runUntilIdle();
    }
    void pressAndSettle() {
        hotKey.press();
        settle();
    }
    size_t recordCount() const {
        if (!std::filesystem::exists(store->recordsDirectory())) return 0;
        return std::distance(std::filesystem::directory_iterator(store->recordsDirectory()), {});
    }
    void TearDown() override {
        controller.reset();
        main.runUntilIdle();
    }
};

TEST_F(WorkMarkerControllerTest, PressCapturesOnceWithReceiptAndRefreshesTheHistory) {
    make();
    settle();
    EXPECT_EQ(hotKey.active, hotKeyChord(WorkMarkerShortcut::optionSpace));
    EXPECT_TRUE(controller->entries().empty());

    pressAndSettle();
    EXPECT_EQ(receipts, (std::vector<std::pair<std::string, bool>>{{"已标记此刻", false}}));
    EXPECT_FALSE(controller->isSaving());
    ASSERT_EQ(controller->entries().size(), 1u);
    EXPECT_EQ(controller->entries()[0].status(), "已标记 · 等待总结");
    EXPECT_EQ(recordCount(), 1u);
}

TEST_F(WorkMarkerControllerTest, PressWhileSavingIsIgnoredWithoutReceipt) {
    make();
    settle();
    holdCaptures = true;
    pressAndSettle();
    EXPECT_TRUE(controller->isSaving());
    pressAndSettle();
    EXPECT_EQ(heldCaptures.size(), 1u);
    EXPECT_TRUE(receipts.empty());

    heldCaptures[0](CaptureMarkerRecorder::error(markers::WorkMarkerError::Code::contextChanged));
    settle();
    EXPECT_FALSE(controller->isSaving());
    EXPECT_EQ(receipts, (std::vector<std::pair<std::string, bool>>{{"工作页面已切换，请在想标记的位置再按一次。", true}}));
}

TEST_F(WorkMarkerControllerTest, RuntimeOffOrRefusedCaptureRecordsNothing) {
    make();
    settle();
    runtimeOn = false;
    pressAndSettle();
    runtimeOn = true;
    refusal = markers::WorkMarkerError::Code::unavailable;
    pressAndSettle();
    EXPECT_EQ(receipts, (std::vector<std::pair<std::string, bool>>{
                            {"当前无法标记", true}, {"当前无法标记，请在允许记录的工作页面中重试。", true}}));
    EXPECT_EQ(recordCount(), 0u);
    EXPECT_FALSE(controller->isSaving());
}

TEST_F(WorkMarkerControllerTest, StoredShortcutIsReadAndAnUnknownValueGivesTheDefault) {
    defaults.set(kWorkMarkerShortcutKey, "shiftM");
    make();
    settle();
    EXPECT_EQ(controller->shortcut(), WorkMarkerShortcut::shiftM);
    controller.reset();

    defaults.set(kWorkMarkerShortcutKey, "M");
    make();
    settle();
    EXPECT_EQ(controller->shortcut(), WorkMarkerShortcut::optionSpace);
}

TEST_F(WorkMarkerControllerTest, TakenShortcutAtLaunchShowsTheStoredChoiceWithTheLaunchText) {
    // A chord the user chose is not replaced.
    defaults.set(kWorkMarkerShortcutKey, "k");
    hotKey.foreign = {hotKeyChord(WorkMarkerShortcut::k)};
    make();
    settle();
    EXPECT_EQ(controller->shortcut(), WorkMarkerShortcut::k);
    EXPECT_EQ(controller->shortcutError(), "快捷键被占用，请在通用设置里选择另一组。");
    EXPECT_FALSE(hotKey.active);
    EXPECT_FALSE(controller->replacedDefault());

    // The same shortcut again is tried again while the error shows.
    controller->setShortcut(WorkMarkerShortcut::k);
    EXPECT_EQ(hotKey.pending.size(), 1u);
}

TEST_F(WorkMarkerControllerTest, ATakenDefaultFallsToTheFirstShortcutThatCanBeHad) {
    hotKey.foreign = {hotKeyChord(WorkMarkerShortcut::optionSpace), hotKeyChord(WorkMarkerShortcut::optionM)};
    make();
    settle();
    EXPECT_EQ(controller->shortcut(), WorkMarkerShortcut::optionK);
    EXPECT_FALSE(controller->shortcutError());
    EXPECT_EQ(controller->replacedDefault(), WorkMarkerShortcut::optionSpace);
    EXPECT_EQ(hotKey.active, hotKeyChord(WorkMarkerShortcut::optionK));
    EXPECT_EQ(defaults.value(kWorkMarkerShortcutKey), "optionK");
    // The user's own choice ends the note.
    controller->setShortcut(WorkMarkerShortcut::m);
    settle();
    EXPECT_FALSE(controller->replacedDefault());
    controller.reset();

    // Every one taken: the default stays shown with the launch text.
    defaults.remove(kWorkMarkerShortcutKey);
    for (WorkMarkerShortcut s : allWorkMarkerShortcuts()) hotKey.foreign.push_back(hotKeyChord(s));
    hotKey.active.reset();
    make();
    settle();
    EXPECT_EQ(controller->shortcut(), WorkMarkerShortcut::optionSpace);
    EXPECT_EQ(controller->shortcutError(), "快捷键被占用，请在通用设置里选择另一组。");
    EXPECT_FALSE(hotKey.active);
    EXPECT_FALSE(defaults.value(kWorkMarkerShortcutKey));
}

TEST_F(WorkMarkerControllerTest, TakenShortcutKeepsThePreviousOneAndAFreeOneClearsTheMessage) {
    make();
    settle();
    controller->setShortcut(WorkMarkerShortcut::optionSpace);  // already in effect: nothing
    EXPECT_TRUE(hotKey.pending.empty());
    EXPECT_FALSE(defaults.value(kWorkMarkerShortcutKey));

    hotKey.foreign = {hotKeyChord(WorkMarkerShortcut::optionM)};
    controller->setShortcut(WorkMarkerShortcut::optionM);
    settle();
    EXPECT_EQ(controller->shortcut(), WorkMarkerShortcut::optionSpace);
    EXPECT_EQ(controller->shortcutError(), "这组快捷键已被占用，请选择另一组。");
    EXPECT_EQ(hotKey.active, hotKeyChord(WorkMarkerShortcut::optionSpace));
    EXPECT_FALSE(defaults.value(kWorkMarkerShortcutKey));

    controller->setShortcut(WorkMarkerShortcut::k);
    settle();
    EXPECT_EQ(controller->shortcut(), WorkMarkerShortcut::k);
    EXPECT_FALSE(controller->shortcutError());
    EXPECT_EQ(defaults.value(kWorkMarkerShortcutKey), "k");
    EXPECT_EQ(hotKey.active, hotKeyChord(WorkMarkerShortcut::k));
}

TEST_F(WorkMarkerControllerTest, HistoryShowsTheNewest100OfManyNewestFirstWithTiesByDescendingId) {
    const auto low = *Uuid::parse("00000000-0000-4000-8000-000000000001");
    const auto high = *Uuid::parse("FFFFFFFF-0000-4000-8000-000000000001");
    for (int i = 0; i < 148; ++i) store->insert(markerAt(1'700'000'000 + i));
    store->insert(markerAt(1'700'001'000, high));
    store->insert(markerAt(1'700'001'000, low));
    make();
    settle();

    const auto& entries = controller->entries();
    ASSERT_EQ(entries.size(), 100u);
    EXPECT_EQ(entries[0].id(), high);
    EXPECT_EQ(entries[1].id(), low);
    for (size_t i = 2; i < entries.size(); ++i)
        EXPECT_GT(entries[i - 1].marker.occurredAt, entries[i].marker.occurredAt) << i;
    EXPECT_EQ(entries.back().marker.occurredAt, Timestamp::fromWholeUnixSeconds(1'700'000'000 + 50));
}

TEST_F(WorkMarkerControllerTest, OnlyTheNewestRefreshPublishesEvenWhenTheFirstWouldHaveFailed) {
    store->insert(markerAt(1'700'000'000));
    make();
    settle();
    ASSERT_EQ(controller->entries().size(), 1u);

    store->failures = 1;
    controller->refresh();  // would fail
    store->insert(markerAt(1'700'000'100));
    controller->refresh();
    settle();
    EXPECT_FALSE(controller->loadError());
    EXPECT_EQ(controller->entries().size(), 2u);

    // A failure of the newest request keeps the list and is shown.
    store->failures = 1;
    controller->refresh();
    settle();
    EXPECT_EQ(controller->loadError(), "标记记录无法读取，已有文件已保留。");
    EXPECT_EQ(controller->entries().size(), 2u);
    controller->refresh();
    settle();
    EXPECT_FALSE(controller->loadError());
}

TEST_F(WorkMarkerControllerTest, ABurstOfChangeNotificationsEndsInOnePublishedList) {
    make();
    settle();
    int changes = 0;
    controller->setOnChange([&] { ++changes; });
    const int64_t before = controller->refreshRevision();
    center.post(notifications::memoryStoreDidChange);
    center.post(notifications::activeWorkStoreDidChange);
    store->insert(markerAt(1'700'000'000));  // posts the markers' notification
    settle();
    EXPECT_EQ(controller->refreshRevision(), before + 3);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(controller->entries().size(), 1u);
}

TEST_F(WorkMarkerControllerTest, CancelMarksTheMarkerCancelledAndAFailureGoesToLoadError) {
    const auto marker = markerAt(1'700'000'000);
    store->insert(marker);
    make();
    settle();
    controller->cancel(marker.id);
    settle();
    ASSERT_EQ(controller->entries().size(), 1u);
    EXPECT_EQ(controller->entries()[0].status(), "已取消");

    const auto second = markerAt(1'700'000'100);
    store->insert(second);
    settle();
    const int64_t revision = controller->refreshRevision();
    store->cancelFails = true;
    controller->cancel(second.id);
    settle();
    EXPECT_EQ(controller->loadError(), "磁盘已满");
    EXPECT_EQ(controller->refreshRevision(), revision);  // not refreshed
    ASSERT_EQ(controller->entries().size(), 2u);
    EXPECT_EQ(controller->entries()[0].status(), "已标记 · 等待总结");
}

TEST_F(WorkMarkerControllerTest, ResultsArrivingAfterTheControllerWentAreDropped) {
    make();
    holdCaptures = true;
    hotKey.press();
    main.runUntilIdle();
    controller.reset();
    heldCaptures[0](markerAt(1'700'000'000));
    hotKey.press();  // the handler was released
    settle();
    EXPECT_TRUE(receipts.empty());
}

// ---- What belongs to a marker, and its status ----

ActiveWorkItem item(std::string key, std::string title) {
    ActiveWorkItem i;
    i.id = Uuid::random();
    i.stableKey = std::move(key);
    i.title = std::move(title);
    return i;
}

MemoryResource memory(MemoryGranularity granularity, std::vector<markers::WorkMarker> carried = {}) {
    MemoryResource::Fields f;
    f.id = Uuid::random();
    f.granularity = granularity;
    f.title = "memory";
    if (!carried.empty()) {
        f.workMarkers.emplace();
        for (auto& m : carried) f.workMarkers->push_back(MemoryWorkMarker{.marker = m});
    }
    return MemoryResource(std::move(f));
}

WorkMarkerReview review(WorkMarkerReviewResult result, std::vector<std::string> keys = {},
                        std::vector<Uuid> evidence = {}) {
    WorkMarkerReview r;
    r.result = result;
    r.relatedWorkKeys = std::move(keys);
    r.evidenceMemoryIDs = std::move(evidence);
    return r;
}

TEST(WorkMarkerEntries, StatusFollowsCancellationThenTheReview) {
    struct Case {
        const char* name;
        bool cancelled;
        std::optional<WorkMarkerReview> review;
        std::string status;
    };
    const std::vector<Case> cases = {
        {"cancelled wins", true, review(WorkMarkerReviewResult::linked, {"a"}), "已取消"},
        {"no review", false, std::nullopt, "已标记 · 等待总结"},
        {"context only", false, review(WorkMarkerReviewResult::contextOnly), "已保留关注"},
        {"uncertain", false, review(WorkMarkerReviewResult::uncertain), "待明确 · 等待更多相关信息"},
        {"linked to nothing current", false, review(WorkMarkerReviewResult::linked, {"gone"}), "已关联工作"},
        {"linked to two items", false, review(WorkMarkerReviewResult::linked, {"done", "a", "gone"}),
         "已关联：写周报、发布说明"},
    };
    for (const auto& c : cases) {
        auto m = markerAt(1'700'000'000);
        if (c.cancelled) m.cancelledAt = Timestamp::fromWholeUnixSeconds(1'700'000'100);
        ActiveWorkSnapshot snapshot;
        snapshot.workItems = {item("a", "写周报"), item("b", "别的")};
        snapshot.inferenceCoverage.emplace();
        if (c.review) snapshot.inferenceCoverage->markerReviews = {{{m.id.string(), *c.review}}};
        AmbrelPresentationState presentation;
        presentation.completedItemSnapshotsByStableKey["done"] = item("done", "发布说明");
        const auto entries = buildWorkMarkerEntries({m}, {}, snapshot, presentation, 100);
        ASSERT_EQ(entries.size(), 1u) << c.name;
        EXPECT_EQ(entries[0].status(), c.status) << c.name;
    }
}

TEST(WorkMarkerEntries, MemoriesAreTenMinuteOnesCarryingOrCitedAndCompletedKeysSkipNotAnItem) {
    const auto m = markerAt(1'700'000'000);
    const auto other = markerAt(1'700'000'500);
    const auto carrying = memory(MemoryGranularity::tenMinutes, {m});
    const auto sixHourCarrying = memory(MemoryGranularity::sixHours, {m});
    const auto cited = memory(MemoryGranularity::tenMinutes);
    const auto sixHourCited = memory(MemoryGranularity::sixHours);
    const auto unrelated = memory(MemoryGranularity::tenMinutes, {other});

    ActiveWorkSnapshot snapshot;
    snapshot.inferenceCoverage.emplace();
    snapshot.inferenceCoverage->markerReviews = {
        {{m.id.string(), review(WorkMarkerReviewResult::contextOnly, {}, {cited.id(), sixHourCited.id()})}}};
    AmbrelPresentationState presentation;
    ActiveWorkItemDisposition done;
    done.stableKey = "done";
    ActiveWorkItemDisposition dropped;
    dropped.stableKey = "dropped";
    dropped.kind = ActiveWorkItemDispositionKind::notAnItem;
    presentation.itemDispositionsByStableKey = {{"done", done}, {"dropped", dropped}};

    const auto entries = buildWorkMarkerEntries({m, other}, {sixHourCarrying, carrying, unrelated, sixHourCited, cited},
                                                snapshot, presentation, 100);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].id(), other.id);
    EXPECT_EQ(entries[0].memories, (std::vector<MemoryResource>{unrelated}));
    EXPECT_FALSE(entries[0].review);
    EXPECT_EQ(entries[1].memories, (std::vector<MemoryResource>{carrying, cited}));
    EXPECT_EQ(entries[1].completedKeys, (std::set<std::string>{"done"}));

    // Without a snapshot there is no review and no linked work.
    const auto bare = buildWorkMarkerEntries({m}, {carrying, cited}, std::nullopt, {}, 100);
    EXPECT_EQ(bare[0].memories, (std::vector<MemoryResource>{carrying}));
    EXPECT_EQ(bare[0].status(), "已标记 · 等待总结");
}

}  // namespace
}  // namespace quenby::app
