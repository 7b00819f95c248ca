// The next segment's folder, made off the appends' path: which append uses
// it, that none waits for it, and that readers, a quit and the next writer
// never take it for a segment.

#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include <sys/stat.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "QuenbyCore/events/SegmentStore.h"
#include "QuenbyCore/foundation/Clock.h"
#include "SegmentStoreTestSupport.h"
#include "support/TempDir.h"

namespace quenby {
namespace {

namespace fs = std::filesystem;
using testing::at;
using testing::lineOf;
using testing::makeEvent;
using testing::readMetadataFile;
using testing::segmentDir;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Keeps the preparations the store hands off, to run when the test says (or never).
struct KeptPreparations {
    std::vector<std::function<void()>> jobs;
    SegmentStore::PreparationRunner runner() {
        return [this](std::function<void()> job) { jobs.push_back(std::move(job)); };
    }
    void runAll() {
        auto taken = std::move(jobs);
        jobs.clear();
        for (auto& job : taken) job();
    }
};

uint64_t inodeOf(const fs::path& p) {
    struct stat st {};
    return ::lstat(p.c_str(), &st) == 0 ? static_cast<uint64_t>(st.st_ino) : 0;
}

// Every entry of "segments", hidden ones too.
std::set<std::string> entriesOf(const fs::path& root) {
    std::set<std::string> names;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(root / "segments", ec)) names.insert(entry.path().filename());
    return names;
}

class SegmentStoreStagingTest : public ::testing::Test {
protected:
    quenby::testing::TempDir temp;
    fs::path root = temp / "event-stream";
    fs::path staging = root / "segments" / ".staged-segment";
    ManualClock clock{at(0)};
    KeptPreparations kept;
};

TEST_F(SegmentStoreStagingTest, ANewSegmentOpensInTheFolderStagedWhileTheLastOneFilled) {
    SegmentStore store(root, 600, clock, {}, kept.runner());
    const HistoryEvent first = makeEvent(at(10));
    store.append(first);
    ASSERT_EQ(kept.jobs.size(), 1u) << "opening a segment hands off the next one's folder";
    EXPECT_FALSE(fs::exists(staging)) << "made off the append's path, not in it";

    kept.runAll();
    const std::string room = readFile(staging / "events.jsonl");
    EXPECT_GE(room.size(), 1024u * 1024u);
    EXPECT_EQ(room.find_first_not_of('\n'), std::string::npos) << "the staged file is room alone";
    EXPECT_EQ(testing::modeOf(staging), 0700u);
    EXPECT_EQ(testing::modeOf(staging / "events.jsonl"), 0600u);
    const uint64_t stagedInode = inodeOf(staging);

    // No reader takes it for a segment, of any time.
    SegmentStore reader(root, 600, clock);
    const Timestamp early = at(-86400), late = at(86400);
    EXPECT_EQ(reader.loadEvents(early, late), std::vector{first});
    EXPECT_EQ(reader.loadRecentEvents(10), std::vector{first});
    EXPECT_EQ(reader.evidencePaths(early, late),
              (std::vector<std::string>{(segmentDir(root, at(0)) / "events.jsonl").string(),
                                        (segmentDir(root, at(0)) / "metadata.json").string()}));
    const MemoryWindow w0{MemoryGranularity::tenMinutes, at(0), at(600)};
    EXPECT_THAT(reader.recordedWindows(MemoryGranularity::tenMinutes, late), ElementsAre(w0));

    const HistoryEvent second = makeEvent(at(610));
    store.append(second);
    const fs::path dir = segmentDir(root, at(600));
    EXPECT_EQ(inodeOf(dir), stagedInode) << "the staged folder was not the one used";
    EXPECT_FALSE(fs::exists(staging));
    EXPECT_EQ(fs::file_size(dir / "events.jsonl"), room.size()) << "its room was kept";
    EXPECT_EQ(testing::linesOf(dir / "events.jsonl"), lineOf(second));
    EXPECT_EQ(readMetadataFile(dir), SegmentMetadata(at(600), at(610), 1, 1));
    EXPECT_EQ(reader.loadEvents(early, late), (std::vector{first, second}));
    const MemoryWindow w1{MemoryGranularity::tenMinutes, at(600), at(1200)};
    EXPECT_THAT(reader.recordedWindows(MemoryGranularity::tenMinutes, late), ElementsAre(w0, w1));

    // Reopening a segment that exists never takes a staged folder.
    ASSERT_EQ(kept.jobs.size(), 1u);
    kept.runAll();
    const HistoryEvent lateOne = makeEvent(at(20));
    store.append(lateOne);
    EXPECT_TRUE(fs::exists(staging));
    EXPECT_EQ(testing::linesOf(segmentDir(root, at(0)) / "events.jsonl"), lineOf(first) + lineOf(lateOne));

    store.close();
    EXPECT_EQ(entriesOf(root), (std::set<std::string>{"2025-03-04T10-00-00Z", "2025-03-04T10-10-00Z"}))
        << "a quit leaves the staged folder behind";
    EXPECT_EQ(readFile(dir / "events.jsonl"), lineOf(second)) << "closing cuts the room off";
}

TEST_F(SegmentStoreStagingTest, AnAppendThatSwitchesSegmentsDoesNotWaitForThePreparation) {
    SegmentStore store(root, 600, clock, {}, kept.runner());
    // The preparation handed off here never runs until the test says.
    store.append(makeEvent(at(10)));
    ASSERT_EQ(kept.jobs.size(), 1u);

    std::vector<HistoryEvent> appended;
    for (double t : {610.0, 1210.0}) {
        appended.push_back(makeEvent(at(t)));
        store.append(appended.back());
        EXPECT_EQ(testing::linesOf(segmentDir(root, at(t)) / "events.jsonl"), lineOf(appended.back()));
        EXPECT_FALSE(fs::exists(staging));
    }
    EXPECT_EQ(kept.jobs.size(), 1u) << "one preparation at a time";

    // Done late, it serves the next new segment.
    kept.runAll();
    const uint64_t stagedInode = inodeOf(staging);
    ASSERT_NE(stagedInode, 0u);
    store.append(makeEvent(at(1810)));
    EXPECT_EQ(inodeOf(segmentDir(root, at(1800))), stagedInode);
    EXPECT_EQ(store.loadEvents(at(600), at(1800)), appended);
}

TEST_F(SegmentStoreStagingTest, NothingStagedOutlivesAQuitAClearOrTheStore) {
    struct Case {
        const char* what;
        bool runBefore;  // the preparation is done before the quit, else only after it
        std::function<void(SegmentStore&)> quit;
    };
    const Case cases[] = {
        {"closed with the folder ready", true, [](SegmentStore& s) { s.close(); }},
        {"closed with the preparation not started", false, [](SegmentStore& s) { s.close(); }},
        {"history cleared with the folder ready", true, [](SegmentStore& s) { s.clearAllHistory(); }},
        {"history cleared with the preparation not started", false, [](SegmentStore& s) { s.clearAllHistory(); }},
        {"released without closing", true, [](SegmentStore&) {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(root);
        KeptPreparations jobs;
        {
            SegmentStore store(root, 600, clock, {}, jobs.runner());
            store.append(makeEvent(at(10)));
            if (c.runBefore) jobs.runAll();
            c.quit(store);
        }
        jobs.runAll();  // a job run after the quit makes nothing
        EXPECT_FALSE(fs::exists(staging));
        const std::set<std::string> left = entriesOf(root);
        EXPECT_TRUE(left.empty() || left == std::set<std::string>{"2025-03-04T10-00-00Z"});
    }

    // The store's own thread: whatever it has got to, a quit waits for it and removes it.
    for (int run = 0; run < 20; ++run) {
        fs::remove_all(root);
        {
            SegmentStore store(root, 600, clock);
            store.append(makeEvent(at(10)));
            store.append(makeEvent(at(610)));
            if (run % 2 == 0) store.close();
        }
        ASSERT_EQ(entriesOf(root), (std::set<std::string>{"2025-03-04T10-00-00Z", "2025-03-04T10-10-00Z"})) << run;
    }
}

TEST_F(SegmentStoreStagingTest, AStagedFolderLeftByACrashIsRemovedByTheNextWriterAndNeverUsed) {
    // A writer killed while staging: room, part of a line, a file that has no place there.
    const HistoryEvent before = makeEvent(at(10));
    testing::writeSegmentFile(segmentDir(root, at(0)), lineOf(before));
    testing::writeSegmentFile(staging, std::string(4096, '\n') + "{\"partial");
    writeFileAtomically(staging / "stray", "{}");

    // Readers pass over it and leave it to the writer.
    {
        SegmentStore reader(root, 600, clock);
        EXPECT_EQ(reader.loadEvents(at(-86400), at(86400)), std::vector{before});
        EXPECT_EQ(reader.loadRecentEvents(5), std::vector{before});
        EXPECT_THAT(reader.recordedWindows(MemoryGranularity::tenMinutes, at(86400)),
                    ElementsAre(MemoryWindow{MemoryGranularity::tenMinutes, at(0), at(600)}));
        reader.close();
    }

    SegmentStore store(root, 600, clock, {}, kept.runner());
    const HistoryEvent next = makeEvent(at(610));
    store.append(next);
    EXPECT_FALSE(fs::exists(staging)) << "the stale folder stayed";
    EXPECT_FALSE(fs::exists(segmentDir(root, at(600)) / "stray")) << "the stale folder became a segment";
    EXPECT_EQ(testing::linesOf(segmentDir(root, at(600)) / "events.jsonl"), lineOf(next));
    EXPECT_EQ(store.loadEvents(at(-86400), at(86400)), (std::vector{before, next}));
}

}  // namespace
}  // namespace quenby
