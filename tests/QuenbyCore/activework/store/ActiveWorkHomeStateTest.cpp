#include <gtest/gtest.h>

#include "StoreFixture.h"

using namespace quenby;
using namespace quenby::testing;
using Kind = ActiveWorkHistoryEventKind;
namespace fs = std::filesystem;

namespace {

// Every file of the folder with its bytes, to show that a read wrote nothing.
std::map<std::string, std::string> folderContents(const fs::path& root) {
    std::map<std::string, std::string> out;
    for (const auto& entry : fs::directory_iterator(root)) out[entry.path().filename().string()] = readFile(entry.path());
    return out;
}

}  // namespace

TEST_F(StoreTest, HomeStateOfAHealthyHistory) {
    const ActiveWorkItem a = item("a");
    const ActiveWorkSnapshot s = snapshot({a});
    store.saveSnapshot(s);
    const ActiveWorkHomeState home = store.loadHomeState(clock.now().addingSeconds(60));
    EXPECT_EQ(home.snapshot, s);
    EXPECT_EQ(home.history, history());
    EXPECT_EQ(home.historyIssue, std::nullopt);
    ASSERT_EQ(home.currentItems().size(), 1u);
    EXPECT_EQ(home.currentItems()[0].id, a.id.string());
}

TEST_F(StoreTest, HomeStateOfAnUnreadableHistory) {
    const ActiveWorkSnapshot three = snapshot({item("a"), item("b"), item("c")});
    store.saveSnapshot(three);
    const ActiveWorkHistory good = history();
    const std::vector<std::pair<const char*, void (*)(ActiveWorkHistory&)>> table{
        {"third event numbered 3", [](ActiveWorkHistory& h) { h.events[2].sequence = 3; }},
        {"repeated event id", [](ActiveWorkHistory& h) { h.events[1].id = h.events[0].id; }},
        {"repeated checkpoint id", [](ActiveWorkHistory& h) { h.checkpoint[2].id = h.checkpoint[0].id; }},
        {"schema version 2", [](ActiveWorkHistory& h) { h.schemaVersion = 2; }},
    };
    for (const auto& [name, breakIt] : table) {
        SCOPED_TRACE(name);
        write(ActiveWorkStore::kSnapshotFileName, encodeActiveWorkFile(three));
        ActiveWorkHistory broken = good;
        breakIt(broken);
        write(ActiveWorkStore::kHistoryFileName, encodeWorkHistoryFile(broken));
        const ActiveWorkHomeState home = store.loadHomeState(clock.now());
        EXPECT_EQ(home.history, std::nullopt);
        EXPECT_EQ(home.historyIssue, ActiveWorkHomeState::unreadableHistoryIssue);
        EXPECT_EQ(home.currentItems().size(), 3u);

        // Transactions log the failure and leave the file as it is.
        const std::string text = *bytes(ActiveWorkStore::kHistoryFileName);
        log.take();
        store.saveSnapshot(snapshot({item("d")}));
        EXPECT_EQ(*bytes(ActiveWorkStore::kHistoryFileName), text);
        EXPECT_EQ(log.count(kHistoryFailed), 1u);
    }
}

TEST_F(StoreTest, HomeStateShowsMissedChangesInMemoryOnly) {
    const ActiveWorkItem a = item("a");
    store.saveSnapshot(snapshot({a}));
    const Timestamp recordedAt = clock.now();
    clock.advance(600);
    const Timestamp now = clock.now();

    // Files changed outside the store: re-based in memory.
    ActiveWorkItem edited = a;
    edited.title = "edited";
    write(ActiveWorkStore::kSnapshotFileName, encodeActiveWorkFile(snapshot({edited, item("b")})));
    auto files = folderContents(root);
    ActiveWorkHomeState home = store.loadHomeState(now);
    EXPECT_EQ(folderContents(root), files);
    EXPECT_EQ(home.historyIssue, ActiveWorkHomeState::incompleteHistoryIssue);
    ASSERT_TRUE(home.history);
    EXPECT_EQ(home.history->gaps, (std::vector<ActiveWorkHistory::Gap>{{recordedAt, now}}));
    EXPECT_EQ(kinds(*home.history, 1), (std::vector<Kind>{Kind::baseline, Kind::baseline}));
    EXPECT_EQ(home.history->checkpoint, home.currentItems());

    // A marker left by a crash: a gap from its date, and nothing written.
    write(ActiveWorkStore::kSnapshotFileName, encodeActiveWorkFile(snapshot({a})));
    write(ActiveWorkStore::kPendingFileName, encodeJSON(StoredDate(recordedAt.addingSeconds(5))));
    files = folderContents(root);
    home = store.loadHomeState(now);
    EXPECT_EQ(folderContents(root), files);
    EXPECT_EQ(home.historyIssue, ActiveWorkHomeState::incompleteHistoryIssue);
    EXPECT_EQ(home.history->gaps,
              (std::vector<ActiveWorkHistory::Gap>{{recordedAt.addingSeconds(5), now}}));
    EXPECT_EQ(home.history->events, history().events);
}
