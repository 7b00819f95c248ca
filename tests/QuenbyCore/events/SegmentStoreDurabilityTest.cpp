// The events file as a failing disk and a killed writer leave it: children
// of the test process append, run out of room to write or are killed, and
// the test reads what they left.

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "QuenbyCore/events/ObservationPolicy.h"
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
using testing::segmentDir;

// Lines of a few kilobytes, longer than any metadata file, so that a limit
// falling inside a line leaves the small files alone.
HistoryEvent largeEvent(double seconds) {
    return makeEvent(at(seconds), "com.example.editor", std::string(3000, 'x'));
}

std::string joinedLines(const std::vector<HistoryEvent>& events) {
    std::string lines;
    for (const auto& event : events) lines += lineOf(event);
    return lines;
}

// No file of this process may grow past `bytes` (RLIMIT_FSIZE; the signal is
// ignored, so the write comes back short or fails with EFBIG), as a disk that
// fills there.
void limitFileSize(rlim_t bytes) {
    const rlimit limit{bytes, RLIM_INFINITY};
    ::setrlimit(RLIMIT_FSIZE, &limit);
}

// Appends `events` with `store` made in a child process, killed with SIGKILL
// once `killAfter` appends have returned (it goes on appending meanwhile, and
// waits once done). Returns how many appends returned in all; nullopt when the
// child could not be run or was not killed.
std::optional<size_t> appendInChildKilledAfter(size_t killAfter, const std::vector<HistoryEvent>& events,
                                               const std::function<std::unique_ptr<SegmentStore>()>& store) {
    int appended[2];
    if (::pipe(appended) != 0) return std::nullopt;
    const pid_t pid = ::fork();
    if (pid < 0) return std::nullopt;
    if (pid == 0) {
        ::close(appended[0]);
        const std::unique_ptr<SegmentStore> writer = store();
        for (const auto& event : events) {
            writer->append(event);
            const char done = 1;
            if (::write(appended[1], &done, 1) != 1) ::_exit(1);
        }
        ::pause();
        ::_exit(0);
    }
    ::close(appended[1]);
    size_t confirmed = 0;
    char done = 0;
    while (confirmed < killAfter && ::read(appended[0], &done, 1) == 1) ++confirmed;
    int status = 0;
    const bool killed = ::kill(pid, SIGKILL) == 0 && ::waitpid(pid, &status, 0) == pid && WIFSIGNALED(status);
    while (::read(appended[0], &done, 1) == 1) ++confirmed;
    ::close(appended[0]);
    if (!killed) return std::nullopt;
    return confirmed;
}

class SegmentStoreDurabilityTest : public ::testing::Test {
protected:
    quenby::testing::TempDir temp;
    fs::path root = temp / "event-stream";
    ManualClock clock{at(0)};
};

TEST_F(SegmentStoreDurabilityTest, AFullDiskLeavesOnlyWholeLinesAndTheNextAppendStartsClean) {
    // The last line is shorter than what a failed append writes of its line,
    // so writing it where that line began does not cover a fragment left there.
    const std::vector<HistoryEvent> events = {largeEvent(10), largeEvent(20), largeEvent(30), makeEvent(at(40))};
    const size_t first = lineOf(events[0]).size();
    const size_t two = first + lineOf(events[1]).size();
    const size_t third = lineOf(events[2]).size();
    struct Case {
        const char* what;
        size_t fillsBefore;  // the append before which the disk fills
        size_t freeBytes;    // where it is full
        unsigned stored;     // which appends of the four succeed, a bit each
    };
    const Case cases[] = {
        {"the disk fills inside a line", 2, two + third / 2, 0b1011},
        {"the disk is full where the line starts", 2, two, 0b1011},
        {"the disk fills a byte before the line's end", 2, two + third - 1, 0b1011},
        {"the line just fits", 2, two + third, 0b1111},
        // The room after the first line cannot be made; the line still goes in.
        {"the disk fills just past the first line", 0, first + 100, 0b1001},
    };
    int run = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path caseRoot = temp / ("run-" + std::to_string(run++)) / "event-stream";
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            std::signal(SIGXFSZ, SIG_IGN);
            unsigned stored = 0;
            SegmentStore store(caseRoot, 600, clock);
            for (size_t i = 0; i < 3; ++i) {
                if (i == c.fillsBefore) limitFileSize(c.freeBytes);
                try {
                    store.append(events[i]);
                    stored |= 1u << i;
                } catch (const std::system_error&) {
                }
            }
            limitFileSize(RLIM_INFINITY);  // the disk is freed
            try {
                store.append(events[3]);
                stored |= 1u << 3;
            } catch (const std::system_error&) {
            }
            ::_exit(static_cast<int>(stored));
        }
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(unsigned(WEXITSTATUS(status)), c.stored);

        std::vector<HistoryEvent> expected;
        for (size_t i = 0; i < events.size(); ++i)
            if (c.stored & (1u << i)) expected.push_back(events[i]);
        const fs::path file = segmentDir(caseRoot, at(0)) / "events.jsonl";
        EXPECT_EQ(testing::linesOf(file), joinedLines(expected)) << "a fragment is left, or glued onto a line";
        SegmentStore reader(caseRoot, 600, clock);
        EXPECT_EQ(reader.loadEvents(at(0), at(600)), expected);
    }
}

// Kill -9 in the middle of appending: every line whose append returned is
// kept, at most the line being written is lost, and the next writer puts the
// segment's metadata and room right from the lines.
TEST_F(SegmentStoreDurabilityTest, KillNineLosesAtMostTheLineBeingWrittenAndTheNextWriterRecounts) {
    std::vector<HistoryEvent> events;
    for (int i = 0; i < 300; ++i)
        events.push_back(i % 3 == 1 ? makeEvent(at(i), "com.apple.loginwindow") : largeEvent(i));
    const auto returned =
        appendInChildKilledAfter(40, events, [&] { return std::make_unique<SegmentStore>(root, 600, clock); });
    ASSERT_TRUE(returned);
    const size_t confirmed = *returned;

    const fs::path dir = segmentDir(root, at(0));
    const std::vector<HistoryEvent> kept = SegmentStore::decodeEventLines(readFile(dir / "events.jsonl"));
    ASSERT_GE(kept.size(), confirmed) << "a line whose append returned was lost";
    ASSERT_LE(kept.size(), confirmed + 1);
    EXPECT_TRUE(std::equal(kept.begin(), kept.end(), events.begin())) << "the lines are not the appended ones";

    SegmentStore next(root, 600, clock);
    next.append(makeEvent(at(900)));
    const auto eligible = std::count_if(kept.begin(), kept.end(), [](const HistoryEvent& e) { return MemoryEvidencePolicy::shouldInclude(e); });
    EXPECT_EQ(testing::readMetadataFile(dir),
              SegmentMetadata(at(0), kept.back().timestamp, static_cast<int64_t>(kept.size()), eligible));
    EXPECT_EQ(readFile(dir / "events.jsonl"), joinedLines(kept)) << "the room or a torn line stayed";
    const MemoryWindow window{MemoryGranularity::tenMinutes, at(0), at(600)};
    EXPECT_EQ(next.recordedWindows(MemoryGranularity::tenMinutes, at(600)), std::vector{window});
}


// Kill -9 of a writer that stages the next segment's folder as it opens each
// one: readers see exactly the appended events (the line being written at
// most less) and never the staged folder, and the next writer removes it.
TEST_F(SegmentStoreDurabilityTest, KillNineWhileStagingLeavesReadersTheAppendedEventsAndTheNextWriterCleansUp) {
    std::vector<HistoryEvent> events;
    for (int i = 0; i < 60; ++i) events.push_back(makeEvent(at(i * 30)));  // three segments
    const fs::path staging = root / "segments" / ".staged-segment";
    struct Case {
        const char* what;
        size_t killedAfter;  // confirmed appends
    };
    for (const Case c : {Case{"killed while appending", 30}, Case{"killed once all are appended", 60}}) {
        SCOPED_TRACE(c.what);
        fs::remove_all(root);
        // Staged on the spot, so that the folder is there whenever the kill comes.
        const auto returned = appendInChildKilledAfter(c.killedAfter, events, [&] {
            return std::make_unique<SegmentStore>(root, 600, clock, SegmentStore::EvidenceLineFunction{},
                                                  [](std::function<void()> job) { job(); });
        });
        ASSERT_TRUE(returned);
        const size_t confirmed = *returned;
        if (c.killedAfter == events.size()) ASSERT_TRUE(fs::exists(staging / "events.jsonl"));

        SegmentStore reader(root, 600, clock);
        const std::vector<HistoryEvent> kept = reader.loadEvents(at(-86400), at(86400));
        ASSERT_GE(kept.size(), confirmed) << "a line whose append returned was lost";
        ASSERT_LE(kept.size(), confirmed + 1);
        EXPECT_TRUE(std::equal(kept.begin(), kept.end(), events.begin())) << "the events are not the appended ones";
        EXPECT_EQ(reader.loadRecentEvents(100).size(), kept.size());
        for (const auto& entry : fs::directory_iterator(root / "segments")) {
            const std::string name = entry.path().filename();
            EXPECT_TRUE(name == ".staged-segment" || SegmentStore::parseSegmentName(name)) << name;
        }

        SegmentStore next(root, 600, clock, {}, [](std::function<void()>) {});
        const HistoryEvent later = makeEvent(at(3000));
        next.append(later);
        EXPECT_FALSE(fs::exists(staging)) << "the staged folder outlived the crash";
        std::vector<HistoryEvent> expected = kept;
        expected.push_back(later);
        EXPECT_EQ(next.loadEvents(at(-86400), at(86400)), expected);
    }
}

}  // namespace
}  // namespace quenby
