#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "StoreFixture.h"
#include "support/DeepJSON.h"

using namespace quenby;
using namespace quenby::testing;
using Kind = ActiveWorkHistoryEventKind;
using DK = ActiveWorkItemDispositionKind;
namespace fs = std::filesystem;

namespace {

mode_t modeOf(const fs::path& p) {
    struct stat st {};
    EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
    return st.st_mode & 0777;
}

ino_t inodeOf(const fs::path& p) {
    struct stat st {};
    EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
    return st.st_ino;
}

AmbrelPresentationState completing(const ActiveWorkItem& i) {
    AmbrelPresentationState p;
    p.itemDispositionsByStableKey[i.stableKey] = disposition(i, DK::completed, 6000, 5000);
    p.completedItemSnapshotsByStableKey[i.stableKey] = i;
    return p;
}

}  // namespace

TEST_F(StoreTest, AMissingFolderReadsAsEmptyAndStaysMissing) {
    EXPECT_EQ(store.loadSnapshot(), std::nullopt);
    EXPECT_EQ(store.loadPresentationState(), AmbrelPresentationState{});
    const ActiveWorkHomeState home = store.loadHomeState(clock.now());
    EXPECT_EQ(home, ActiveWorkHomeState{});
    EXPECT_FALSE(fs::exists(root));
    EXPECT_EQ(posted.load(), 0);
}

TEST_F(StoreTest, TheFirstSnapshotCreatesTheHistoryPrivately) {
    const ActiveWorkSnapshot s = snapshot({item("a"), item("b")});
    store.saveSnapshot(s);
    EXPECT_EQ(store.loadSnapshot(), s);
    const ActiveWorkHistory h = history();
    EXPECT_EQ(kinds(h), (std::vector<Kind>{Kind::created, Kind::created}));
    EXPECT_EQ(h.events[1].sequence, 1);
    ASSERT_EQ(h.checkpoint.size(), 2u);
    EXPECT_LT(h.checkpoint[0].id, h.checkpoint[1].id);
    EXPECT_EQ(h.startedAt, clock.now());
    EXPECT_FALSE(pending());
    EXPECT_EQ(posted.load(), 1);
    EXPECT_EQ(modeOf(root), 0700u);
    for (const char* name : {ActiveWorkStore::kSnapshotFileName, ActiveWorkStore::kHistoryFileName})
        EXPECT_EQ(modeOf(root / name), 0600u) << name;
    EXPECT_EQ(*bytes(ActiveWorkStore::kSnapshotFileName), encodeActiveWorkFile(s));  // pretty, whole
}

TEST_F(StoreTest, APresentationOnlyChangeTakesTheFastPath) {
    store.saveSnapshot(snapshot({item("a")}));
    const std::string historyBytes = *bytes(ActiveWorkStore::kHistoryFileName);
    posted = 0;
    AmbrelPresentationState p;
    p.lastPresentedAt = at(7000);
    p.presentedSuggestionIDs = {Uuid::random()};
    store.savePresentationState(p);
    EXPECT_EQ(store.loadPresentationState(), p);
    EXPECT_EQ(*bytes(ActiveWorkStore::kHistoryFileName), historyBytes);
    EXPECT_EQ(posted.load(), 0);
    EXPECT_EQ(modeOf(store.presentationURL()), 0600u);

    // Without a history the same change runs a transaction, which creates it.
    fs::remove(store.historyURL());
    p.lastPresentedAt = at(7100);
    store.savePresentationState(p);
    EXPECT_EQ(posted.load(), 1);
    EXPECT_EQ(kinds(history()), std::vector<Kind>{Kind::baseline});
}

TEST_F(StoreTest, HistoryFollowsEachKindOfChange) {
    const ActiveWorkItem a = item("a");
    const ActiveWorkItem b = item("b");
    store.saveSnapshot(snapshot({a, b}));  // created, created
    const std::string aID = a.id.string();

    store.savePresentationState(completing(a));  // complete
    ActiveWorkHistory h = history();
    ASSERT_EQ(kinds(h, 2), std::vector<Kind>{Kind::completed});
    EXPECT_EQ(h.events.back().item.id, aID);
    EXPECT_EQ(h.events.back().item.status, "completed");

    store.savePresentationState(AmbrelPresentationState{});  // undo: reopen
    h = history();
    ASSERT_EQ(kinds(h, 3), std::vector<Kind>{Kind::reopened});
    EXPECT_EQ(h.events.back().item.status, "progressing");

    store.saveSnapshot(snapshot({a}));  // remove
    h = history();
    ASSERT_EQ(kinds(h, 4), std::vector<Kind>{Kind::removed});
    EXPECT_EQ(h.events.back().item.stableKey, "b");

    // A key change named in the aliases keeps the item's history id.
    ActiveWorkItem renamed = item("a-renamed", 6000);
    renamed.currentMilestone = "further";
    store.saveInferenceState(snapshot({renamed}), AmbrelPresentationState{}, {{"a", "a-renamed"}});
    h = history();
    ASSERT_EQ(kinds(h, 5), std::vector<Kind>{Kind::progress});
    EXPECT_EQ(h.events.back().item.id, aID);
    EXPECT_EQ(h.events.back().item.stableKey, "a-renamed");

    // A snapshot changed behind the store's back: the next write re-bases.
    clock.advance(60);
    ActiveWorkItem outside = renamed;
    outside.title = "edited by hand";
    write(ActiveWorkStore::kSnapshotFileName, encodeActiveWorkFile(snapshot({outside})));
    const ActiveWorkItem c = item("c");
    store.saveSnapshot(snapshot({outside, c}));
    h = history();
    ASSERT_EQ(h.gaps.size(), 1u);
    EXPECT_EQ(h.gaps[0].end, clock.now());
    EXPECT_EQ(kinds(h, 6), (std::vector<Kind>{Kind::baseline, Kind::created}));
    EXPECT_EQ(h.events[6].item.id, aID);
    EXPECT_EQ(posted.load(), 6);
    EXPECT_FALSE(pending());
}

TEST_F(StoreTest, CompareAndSaveWritesOnlyOverTheExpectedState) {
    AmbrelPresentationState first;
    first.lastUserActivityAt = at(10);
    store.savePresentationState(first);
    const std::string stored = *bytes(ActiveWorkStore::kPresentationFileName);
    AmbrelPresentationState next = first;
    next.lastUserActivityAt = at(20);

    EXPECT_FALSE(store.savePresentationState(next, AmbrelPresentationState{}));
    EXPECT_EQ(*bytes(ActiveWorkStore::kPresentationFileName), stored);
    EXPECT_TRUE(store.savePresentationState(next, first));
    EXPECT_EQ(store.loadPresentationState(), next);

    write(ActiveWorkStore::kPresentationFileName, "{not json");
    EXPECT_THROW(store.savePresentationState(first, next), DecodingError);
    EXPECT_EQ(*bytes(ActiveWorkStore::kPresentationFileName), "{not json");
}

TEST_F(StoreTest, UpdateInPlaceSavesOnlyWhatTheChangeAccepts) {
    AmbrelPresentationState first;
    first.lastUserActivityAt = at(10);
    store.savePresentationState(first);
    const std::string stored = *bytes(ActiveWorkStore::kPresentationFileName);
    posted = 0;

    EXPECT_FALSE(store.updatePresentationState([](AmbrelPresentationState& p) {
        p.lastUserActivityAt = at(99);
        return false;
    }));
    EXPECT_THROW(store.updatePresentationState([](AmbrelPresentationState& p) -> bool {
        p.lastUserActivityAt = at(99);
        throw std::runtime_error("changed since");
    }),
                 std::runtime_error);
    EXPECT_EQ(*bytes(ActiveWorkStore::kPresentationFileName), stored);
    EXPECT_EQ(posted.load(), 0);

    const ActiveWorkItem a = item("a");
    EXPECT_TRUE(store.updatePresentationState([&](AmbrelPresentationState& p) {
        EXPECT_EQ(p, first);
        p.itemDispositionsByStableKey["a"] = disposition(a, DK::notAnItem, 1, 1);
        return true;
    }));
    EXPECT_EQ(store.loadPresentationState().itemDispositionsByStableKey.size(), 1u);
    EXPECT_EQ(posted.load(), 1);  // a decision: a full transaction
}

TEST_F(StoreTest, InferenceStateLeavesAnUnchangedPresentationFileAlone) {
    AmbrelPresentationState p;
    p.lastPresentedAt = at(1);
    store.saveInferenceState(snapshot({item("a")}), p, {});
    const ino_t presentation = inodeOf(store.presentationURL());
    const ino_t snapshotFile = inodeOf(store.snapshotURL());
    store.saveInferenceState(snapshot({item("b")}), p, {});
    EXPECT_EQ(inodeOf(store.presentationURL()), presentation);
    EXPECT_NE(inodeOf(store.snapshotURL()), snapshotFile);
    EXPECT_EQ(store.loadSnapshot()->workItems[0].stableKey, "b");
}

TEST_F(StoreTest, LoadingASnapshotWithDuplicatesRewritesItOnce) {
    const ActiveWorkItem first = item("same", 5000);
    const ActiveWorkItem second = item("same", 5100);
    const ActiveWorkSnapshot raw = snapshot({first, second});
    write(ActiveWorkStore::kSnapshotFileName, encodeActiveWorkFile(raw));
    const auto loaded = store.loadSnapshot();
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->workItems.size(), 1u);
    EXPECT_EQ(posted.load(), 1);
    EXPECT_EQ(decodeActiveWorkFile(*bytes(ActiveWorkStore::kSnapshotFileName)), *loaded);
    EXPECT_EQ(store.loadSnapshot(), loaded);
    EXPECT_EQ(posted.load(), 1);
}

// A store keeps the last decoded form of each file with its text: it reads
// what a fresh store reads from the same files, after its own writes at times
// with fractions of a second and after another writer's edit of the same size.
TEST_F(StoreTest, AStoreReadsWhatTheFilesHold) {
    auto expectWhatAFreshStoreReads = [&](const char* step) {
        SCOPED_TRACE(step);
        ActiveWorkStore fresh{root, clock, center, files};
        EXPECT_EQ(store.loadSnapshot(), fresh.loadSnapshot());
        EXPECT_EQ(store.loadPresentationState(), fresh.loadPresentationState());
        const ActiveWorkHomeState home = store.loadHomeState(clock.now());
        EXPECT_EQ(home.history, fresh.loadHomeState(clock.now()).history);
        EXPECT_FALSE(home.historyIssue);  // so no events made up in memory, which have new identifiers
    };
    clock.advance(0.75);
    const ActiveWorkItem a = item("a");
    store.saveSnapshot(snapshot({a, item("b")}));
    store.savePresentationState(completing(a));
    clock.advance(60.5);
    store.saveSnapshot(snapshot({a, item("c")}));
    expectWhatAFreshStoreReads("own writes");

    for (const char* name : {ActiveWorkStore::kSnapshotFileName, ActiveWorkStore::kPresentationFileName}) {
        std::string text = *bytes(name);
        const size_t at = text.find("Title a");
        ASSERT_NE(at, std::string::npos) << name;
        text.replace(at, 7, "Title z");
        write(name, text);
    }
    EXPECT_EQ(store.loadSnapshot()->workItems.front().title, "Title z");
    EXPECT_EQ(store.loadPresentationState().completedItemSnapshotsByStableKey.at("a").title, "Title z");
    store.saveSnapshot(snapshot({item("d")}));  // records the edit
    expectWhatAFreshStoreReads("another writer's edit");
}

TEST_F(StoreTest, AnUnfinishedTransactionBecomesAGap) {
    store.saveSnapshot(snapshot({item("a")}));
    struct Marker {
        const char* name;
        std::string text;
        Timestamp start;
    };
    const std::vector<Marker> table{
        {"dated marker", "\"2025-03-01T09:30:00Z\"", Timestamp::fromWholeUnixSeconds(1'740'821'400)},
        {"unreadable marker", "garbage", *parseISO8601("0001-01-01T00:00:00Z")},
    };
    for (const Marker& row : table) {
        SCOPED_TRACE(row.name);
        write(ActiveWorkStore::kPendingFileName, row.text);
        clock.advance(10);
        const size_t events = history().events.size();
        store.saveSnapshot(snapshot({item("x")}));
        const ActiveWorkHistory h = history();
        ASSERT_FALSE(h.gaps.empty());
        EXPECT_EQ(h.gaps.back(), (ActiveWorkHistory::Gap{row.start, clock.now()}));
        EXPECT_GT(h.events.size(), events);
        EXPECT_FALSE(pending());
    }
}

// Each row of the transaction's failure handling, with a failure injected.
TEST_F(StoreTest, TransactionFailures) {
    struct Row {
        const char* name;
        std::function<void(StoreTest&)> arrange;
        std::function<void(StoreTest&)> act;
        bool throws;
        const char* logged;      // expected log prefix, or nullptr
        bool historyRewritten;   // events or gaps added on disk
        bool markKept;           // the next complete transaction shows a gap
    };
    const ActiveWorkItem a = item("a");
    const ActiveWorkItem b = item("b");
    const auto saveB = [&](StoreTest& t) { t.store.saveSnapshot(snapshot({a, b})); };
    const std::vector<Row> table{
        {"marker cannot be written",
         [](StoreTest& t) { t.files.failOn(FailingFiles::Op::write, ActiveWorkStore::kPendingFileName); }, saveB,
         false, kMarkFailed, true, false},
        {"action fails after the presentation was replaced",
         [](StoreTest& t) { t.files.failOn(FailingFiles::Op::write, ActiveWorkStore::kSnapshotFileName); },
         [&](StoreTest& t) { t.store.saveInferenceState(snapshot({a, b}), completing(a), {}); }, true, nullptr,
         true, false},
        {"before-state unreadable",
         [](StoreTest& t) { t.write(ActiveWorkStore::kPresentationFileName, "[1,"); },
         [](StoreTest& t) {
             t.store.withHomeHistory({}, [&] {
                 t.write(ActiveWorkStore::kPresentationFileName, encodePresentationFile(AmbrelPresentationState{}));
             });
         },
         false, nullptr, false, true},
        {"after-state unreadable", {},
         [](StoreTest& t) {
             t.store.withHomeHistory({}, [&] { t.write(ActiveWorkStore::kSnapshotFileName, "{}"); });
         },
         false, kHistoryFailed, false, true},
        {"history invalid",
         [](StoreTest& t) {
             ActiveWorkHistory h = t.history();
             h.events[0].sequence = 7;
             t.write(ActiveWorkStore::kHistoryFileName, encodeWorkHistoryFile(h));
         },
         saveB, false, kHistoryFailed, false, true},
        {"history cannot be written",
         [](StoreTest& t) { t.files.failOn(FailingFiles::Op::write, ActiveWorkStore::kHistoryFileName); }, saveB,
         false, kHistoryFailed, false, true},
        {"marker cannot be removed",
         [](StoreTest& t) { t.files.failOn(FailingFiles::Op::remove, ActiveWorkStore::kPendingFileName); }, saveB,
         false, kHistoryFailed, true, true},
    };
    for (const Row& row : table) {
        SCOPED_TRACE(row.name);
        // A fixture per row: a fresh folder holding one recorded item.
        struct RowFixture : StoreTest {
            void TestBody() override {}
        } t;
        t.store.saveSnapshot(snapshot({a}));
        const std::string recorded = *t.bytes(ActiveWorkStore::kHistoryFileName);
        t.posted = 0;
        t.log.take();
        t.clock.advance(30);
        const Timestamp started = t.clock.now();
        if (row.arrange) row.arrange(t);
        const std::string historyBefore = *t.bytes(ActiveWorkStore::kHistoryFileName);
        if (row.throws) {
            EXPECT_THROW(row.act(t), std::system_error);
        } else {
            EXPECT_NO_THROW(row.act(t));
        }
        EXPECT_EQ(t.posted.load(), 1);
        const std::vector<std::string> lines = t.log.take();
        if (row.logged) {
            ASSERT_EQ(lines.size(), 1u);
            EXPECT_EQ(lines[0].rfind(row.logged, 0), 0u) << lines[0];
        } else {
            EXPECT_TRUE(lines.empty()) << lines[0];
        }
        EXPECT_EQ(*t.bytes(ActiveWorkStore::kHistoryFileName) != historyBefore, row.historyRewritten);

        // Heal everything and write again: a kept mark shows as a gap from
        // when the failed transaction started. The marker file is removed so
        // that the process-wide mark must carry it alone.
        t.files.heal();
        fs::remove(t.root / ActiveWorkStore::kPendingFileName);
        t.write(ActiveWorkStore::kPresentationFileName, encodePresentationFile(AmbrelPresentationState{}));
        t.write(ActiveWorkStore::kSnapshotFileName, encodeActiveWorkFile(snapshot({a, b})));
        t.write(ActiveWorkStore::kHistoryFileName, recorded);
        t.clock.advance(30);
        t.store.saveSnapshot(snapshot({a, b, item("c")}));
        const ActiveWorkHistory after = t.history();
        const bool gapFromMark = std::any_of(after.gaps.begin(), after.gaps.end(),
                                             [&](const ActiveWorkHistory::Gap& g) { return g.start == started; });
        EXPECT_EQ(gapFromMark, row.markKept);
        EXPECT_FALSE(t.pending());
    }
}

TEST_F(StoreTest, AnUnreadablePresentationFileIsKeptAside) {
    // Malformed, and nested too deep to copy in a member no reader asks for.
    const std::string unreadable[] = {"{\"itemDispositionsByStableKey\": 3}",
                                      R"({"detail":)" + nestedArrays() + "}"};
    AmbrelPresentationState p;
    for (size_t i = 0; i < std::size(unreadable); ++i) {
        SCOPED_TRACE(unreadable[i].substr(0, 40));
        clock.advance(60);
        write(ActiveWorkStore::kPresentationFileName, unreadable[i]);
        EXPECT_THROW(store.loadPresentationState(), DecodingError);
        p.lastPresentedAt = at(5 + static_cast<double>(i));
        store.savePresentationState(p);
        EXPECT_EQ(store.loadPresentationState(), p);
        const fs::path aside = root / ("presentation.json.damaged-" + std::to_string(clock.now().wholeUnixSeconds()));
        ASSERT_TRUE(fs::exists(aside));
        EXPECT_EQ(readFile(aside), unreadable[i]);
        bool logged = false;
        for (const std::string& line : log.take())
            logged |= line.rfind("storage: Store file \"presentation.json\" moved aside as \"presentation.json.damaged-", 0) == 0;
        EXPECT_TRUE(logged);
        EXPECT_EQ(posted.load(), static_cast<int>(i) + 1);
    }

    // When it cannot be moved aside, nothing overwrites it.
    write(ActiveWorkStore::kPresentationFileName, "broken");
    files.failOn(FailingFiles::Op::moveAside, ActiveWorkStore::kPresentationFileName);
    EXPECT_THROW(store.savePresentationState(p), std::system_error);
    EXPECT_EQ(*bytes(ActiveWorkStore::kPresentationFileName), "broken");
}

TEST_F(StoreTest, AnUnreadableSnapshotIsKeptAsideBeforeItIsReplaced) {
    write(ActiveWorkStore::kSnapshotFileName, "[]");
    EXPECT_THROW(store.loadSnapshot(), DecodingError);
    store.saveSnapshot(snapshot({item("a")}));
    EXPECT_EQ(store.loadSnapshot()->workItems.size(), 1u);
    EXPECT_EQ(readFile(root / ("active-work.json.damaged-" + std::to_string(clock.now().wholeUnixSeconds()))), "[]");
}

TEST_F(StoreTest, TwoStoresOnTwoThreadsLoseNoDecision) {
    const ActiveWorkItem base = item("base");
    store.saveSnapshot(snapshot({base}));
    ActiveWorkStore panel(root, clock, center, files);
    constexpr int kEach = 25;
    auto decide = [&](ActiveWorkStore& s, const std::string& side) {
        for (int i = 0; i < kEach; ++i) {
            const ActiveWorkItem decided = item(side + std::to_string(i));
            if (i % 2 == 0) {
                s.updatePresentationState([&](AmbrelPresentationState& p) {
                    p.itemDispositionsByStableKey[decided.stableKey] = disposition(decided, DK::notAnItem, 1, 1);
                    return true;
                });
            } else {
                // The compare-and-save form: retry over whatever the other side wrote.
                for (;;) {
                    const AmbrelPresentationState seen = s.loadPresentationState();
                    AmbrelPresentationState next = seen;
                    next.itemDispositionsByStableKey[decided.stableKey] = disposition(decided, DK::completed, 1, 1);
                    if (s.savePresentationState(next, seen)) break;
                }
            }
        }
    };
    std::jthread app([&] { decide(store, "app-"); });
    std::jthread side([&] { decide(panel, "panel-"); });
    app.join();
    side.join();
    EXPECT_EQ(store.loadPresentationState().itemDispositionsByStableKey.size(), 2u * kEach);
    const ActiveWorkHistory h = history();
    EXPECT_NO_THROW(h.validate());
    EXPECT_EQ(std::count_if(h.events.begin(), h.events.end(),
                            [](const ActiveWorkHistory::Event& e) { return e.kind == Kind::completed; }),
              2 * (kEach / 2));
    EXPECT_FALSE(pending());
}

TEST_F(StoreTest, AStoreInAnotherProcessWaitsForTheFolderLock) {
    store.saveSnapshot(snapshot({item("base")}));
    constexpr int kEach = 20;
    auto decide = [&](const std::string& side) {
        ActiveWorkStore s(root);  // the real clock, center and files, as another process has
        for (int i = 0; i < kEach; ++i) {
            const ActiveWorkItem decided = item(side + std::to_string(i));
            s.updatePresentationState([&](AmbrelPresentationState& p) {
                p.itemDispositionsByStableKey[decided.stableKey] = disposition(decided, DK::notAnItem, 1, 1);
                return true;
            });
        }
    };
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        try {
            decide("child-");
        } catch (...) {
            ::_exit(1);
        }
        ::_exit(0);
    }
    decide("parent-");
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(store.loadPresentationState().itemDispositionsByStableKey.size(), 2u * kEach);
    EXPECT_NO_THROW(history().validate());
}
