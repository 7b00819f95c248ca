// The capsule's receipt player on virtual time: what it captions, for how
// long, which count the capsule shows meanwhile, and what stops it.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AmbrelKit/panel/CapsuleWorkReceiptController.h"
#include "QuenbyCore/foundation/Clock.h"
#include "QuenbyCore/foundation/Scheduler.h"

using namespace ambrel;
using namespace quenby;

namespace {

using Kind = ActiveWorkCommittedChange::Kind;

ActiveWorkItem item(const std::string& key) {
    ActiveWorkItem i;
    i.id = Uuid::random();
    i.stableKey = key;
    i.title = key;
    return i;
}

ActiveWorkItemDisposition completed(const ActiveWorkItem& i) {
    ActiveWorkItemDisposition d;
    d.stableKey = i.stableKey;
    d.itemID = i.id;
    d.kind = ActiveWorkItemDispositionKind::completed;
    return d;
}

// What the capsule shows at one moment.
struct Frame {
    std::optional<std::string> caption;
    std::optional<int> count;
    std::optional<AmbrelFieldEventKind> event;
    friend bool operator==(const Frame&, const Frame&) = default;
};

std::ostream& operator<<(std::ostream& out, const Frame& f) {
    return out << (f.caption ? *f.caption : "<status>") << " count " << (f.count ? std::to_string(*f.count) : "-")
               << " event " << (f.event ? static_cast<int>(*f.event) : -1);
}

class ReceiptController : public ::testing::Test {
protected:
    ManualClock clock{Timestamp::fromWholeUnixSeconds(1'800'000'000)};
    ManualScheduler main{clock};
    bool reduceMotion = false;
    CapsuleWorkReceiptController receipts{main, [this] { return reduceMotion; }};
    std::vector<std::string> announced;

    std::vector<ActiveWorkItem> old1 = {item("a"), item("b"), item("c")};

    void SetUp() override {
        receipts.setAnnouncer([this](const std::string& text) { announced.push_back(text); });
        // Start-up: the first snapshot is applied without a result.
        receipts.update(old1, {}, nullptr);
        receipts.remember(old1, {});
        receipts.setPresentationAvailable(true);
    }

    Frame frame() const {
        return {receipts.caption(), receipts.displayedActiveCount(),
                receipts.event() ? std::optional(receipts.event()->kind) : std::nullopt};
    }

    ActiveWorkRefreshResult result(std::vector<ActiveWorkCommittedChange> changes, double ageSeconds = 0) {
        ActiveWorkRefreshResult r;
        r.changes = std::move(changes);
        r.commitID = Uuid::random();
        r.receivedAt = clock.now().addingSeconds(-ageSeconds);
        return r;
    }

    // Applies a refresh that leaves `active` listed and `archived` done.
    void apply(const std::vector<ActiveWorkItem>& active, const std::vector<ActiveWorkItemDisposition>& archived,
               const ActiveWorkRefreshResult& r) {
        receipts.update(active, archived, &r);
        receipts.remember(active, archived);
    }

    // Two found (d, e) and one completed (a) in one refresh.
    void applyTwoFoundOneCompleted() {
        const auto d = item("d"), e = item("e");
        std::vector<ActiveWorkItem> now = {old1[1], old1[2], d, e};
        apply(now, {completed(old1[0])},
              result({{"d", d.id, Kind::discovered}, {"e", e.id, Kind::discovered}, {"a", old1[0].id, Kind::completed}}));
    }
};

}  // namespace

TEST_F(ReceiptController, TwoFoundThenOneCompletedThenTheStatusLineWithTheNewCount) {
    applyTwoFoundOneCompleted();
    EXPECT_TRUE(receipts.captionVisible());  // nothing changes before the playback's first turn
    // Times are from the refresh; each step is sampled just after it.
    struct Step {
        double at;
        Frame expected;
        bool visible;
    };
    const Step steps[] = {
        {0.0, {std::nullopt, 3, std::nullopt}, false},  // the next turn starts fading out the status line
        {0.15, {"新发现 2 件", 3, AmbrelFieldEventKind::newItem}, true},
        {2.5, {"新发现 2 件", 3, AmbrelFieldEventKind::newItem}, true},  // held 2.2 s after its fade-in
        {2.6, {"新发现 2 件", 3, AmbrelFieldEventKind::newItem}, false},
        {2.75, {"已完成 1 件", 3, AmbrelFieldEventKind::completed}, true},
        {5.2, {"已完成 1 件", 3, AmbrelFieldEventKind::completed}, false},
        {5.35, {std::nullopt, 4, std::nullopt}, true},           // back to the status line, new count
    };
    double elapsed = 0;
    for (const auto& step : steps) {
        SCOPED_TRACE(step.at);
        main.advance(step.at - elapsed);
        elapsed = step.at;
        EXPECT_EQ(frame(), step.expected);
        EXPECT_EQ(receipts.captionVisible(), step.visible);
    }
    main.advance(1);
    EXPECT_FALSE(receipts.isPlaying());
    EXPECT_EQ(receipts.displayedActiveCount(), 4);
    EXPECT_EQ(announced, (std::vector<std::string>{"新发现 2 件", "已完成 1 件"}));
    EXPECT_EQ(main.pendingCount(), 0u);
}

TEST_F(ReceiptController, ADuplicateCommitCountsOnceAndKnownItemsAreNotNew) {
    const auto d = item("d");
    std::vector<ActiveWorkItem> now = {old1[0], old1[1], old1[2], d};
    const auto r = result({{"d", d.id, Kind::discovered}, {"b", old1[1].id, Kind::discovered}});
    apply(now, {}, r);
    apply(now, {}, r);  // the same commit again
    main.advance(0.2);
    EXPECT_EQ(receipts.caption(), "新发现 1 件");  // "b" was known from start-up
    main.advance(10);
    EXPECT_EQ(announced, std::vector<std::string>{"新发现 1 件"});
}

TEST_F(ReceiptController, OldResultsAndUnavailableCapsulesQueueNothing) {
    struct Case {
        const char* name;
        double age;
        bool presentation, session;
    };
    const Case cases[] = {
        {"twenty seconds old", 20, true, true},
        {"from the future", -1, true, true},
        {"capsule not resting", 0, false, true},
        {"content work not allowed", 0, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        receipts.setPresentationAvailable(c.presentation);
        receipts.setSessionAvailable(c.session);
        const auto d = item(std::string("new-") + c.name);
        apply({old1[0], d}, {}, result({{d.stableKey, d.id, Kind::discovered}}, c.age));
        main.advance(5);
        EXPECT_FALSE(receipts.isPlaying());
        EXPECT_FALSE(receipts.caption().has_value());
        EXPECT_EQ(receipts.displayedActiveCount(), 2);
        receipts.setPresentationAvailable(true);
        receipts.setSessionAvailable(true);
    }
    EXPECT_TRUE(announced.empty());
}

TEST_F(ReceiptController, LosingAvailabilityCancelsAtOnceAndRestoresTheRestingState) {
    for (int which = 0; which < 2; ++which) {
        SCOPED_TRACE(which == 0 ? "presentation" : "session");
        const auto d = item("lost-" + std::to_string(which));
        apply({old1[0], d}, {}, result({{d.stableKey, d.id, Kind::discovered}}));
        main.advance(1);
        ASSERT_TRUE(receipts.caption().has_value());
        EXPECT_EQ(receipts.displayedActiveCount(), which == 0 ? 3 : 2);
        if (which == 0) receipts.setPresentationAvailable(false);
        else receipts.setSessionAvailable(false);
        EXPECT_FALSE(receipts.caption().has_value());
        EXPECT_TRUE(receipts.captionVisible());
        EXPECT_FALSE(receipts.event().has_value());
        EXPECT_EQ(receipts.displayedActiveCount(), 2);
        EXPECT_FALSE(receipts.isPlaying());
        EXPECT_EQ(main.pendingCount(), 0u);
        // Becoming available again replays nothing.
        receipts.setPresentationAvailable(true);
        receipts.setSessionAvailable(true);
        main.advance(5);
        EXPECT_FALSE(receipts.caption().has_value());
    }
}

TEST_F(ReceiptController, ReducedMotionSwitchesWithoutFadesButKeepsTheHolds) {
    reduceMotion = true;
    applyTwoFoundOneCompleted();
    main.runUntilIdle();
    EXPECT_EQ(receipts.caption(), "新发现 2 件");
    EXPECT_TRUE(receipts.captionVisible());
    EXPECT_EQ(receipts.fadeDuration(), 0);
    main.advance(2.19);
    EXPECT_EQ(receipts.caption(), "新发现 2 件");
    main.advance(0.02);
    EXPECT_EQ(receipts.caption(), "已完成 1 件");
    main.advance(2.2);
    EXPECT_FALSE(receipts.caption().has_value());
    EXPECT_EQ(receipts.displayedActiveCount(), 4);
}

TEST_F(ReceiptController, AChangeQueuedDuringPlaybackFollowsInTheSameRun) {
    const auto d = item("d");
    std::vector<ActiveWorkItem> now = {old1[0], old1[1], old1[2], d};
    apply(now, {}, result({{"d", d.id, Kind::discovered}}));
    main.advance(1);
    // A completion arrives while the first caption shows.
    now.erase(now.begin());
    apply(now, {completed(old1[0])}, result({{"a", old1[0].id, Kind::completed}}));
    EXPECT_EQ(receipts.displayedActiveCount(), 3);  // held during the receipt
    main.advance(1.8);  // the first caption ends and the next one follows without the status line between
    EXPECT_EQ(receipts.caption(), "已完成 1 件");
    main.advance(3);
    EXPECT_FALSE(receipts.caption().has_value());
    EXPECT_EQ(receipts.displayedActiveCount(), 3);
    EXPECT_EQ(announced, (std::vector<std::string>{"新发现 1 件", "已完成 1 件"}));
}

TEST_F(ReceiptController, AnItemThatLeftTheListBeforeItsTurnIsSkipped) {
    const auto d = item("d"), e = item("e");
    apply({old1[0], d, e}, {}, result({{"d", d.id, Kind::discovered}, {"e", e.id, Kind::discovered}}));
    // "e" is gone again before the playback task runs.
    receipts.update({old1[0], d}, {}, nullptr);
    main.advance(0.2);
    EXPECT_EQ(receipts.caption(), "新发现 1 件");
}
