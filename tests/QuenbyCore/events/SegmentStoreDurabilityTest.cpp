// The events file as a failing disk leaves it: children of the test process
// append and run out of room to write, and the test reads what they left.

#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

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

class SegmentStoreDurabilityTest : public ::testing::Test {
protected:
    quenby::testing::TempDir temp;
    fs::path root = temp / "event-stream";
    ManualClock clock{at(0)};
};

TEST_F(SegmentStoreDurabilityTest, AFullDiskLeavesOnlyWholeLinesAndTheNextAppendStartsClean) {
    const std::vector<HistoryEvent> events = {largeEvent(10), largeEvent(20), largeEvent(30), largeEvent(40)};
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
        EXPECT_EQ(readFile(file), joinedLines(expected)) << "a fragment is left, or glued onto a line";
        SegmentStore reader(caseRoot, 600, clock);
        EXPECT_EQ(reader.loadEvents(at(0), at(600)), expected);
    }
}

}  // namespace
}  // namespace quenby
