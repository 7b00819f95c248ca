#include <atomic>
#include <climits>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <set>
#include <vector>

#include <sys/stat.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "QuenbyCore/events/SegmentFolder.h"
#include "QuenbyCore/events/SegmentStore.h"
#include "QuenbyCore/foundation/Clock.h"
#include "QuenbyCore/foundation/Log.h"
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

class SegmentStoreWriteTest : public ::testing::Test {
protected:
    quenby::testing::TempDir temp;
    fs::path root = temp / "Quenby" / "event-stream";
    ManualClock clock{at(0)};
};

TEST(SegmentNameTest, AlignsToUnixMultiplesAndNamesInUTC) {
    struct Case {
        Timestamp t;
        const char* name;
    };
    const Case cases[] = {
        {at(9 * 60 + 59.9), "2025-03-04T10-00-00Z"},
        {at(10 * 60), "2025-03-04T10-10-00Z"},
        {at(-10 * 60), "2025-03-04T09-50-00Z"},
        {at(-0.000001), "2025-03-04T09-50-00Z"},
        {Timestamp::fromUnixSeconds(-1), "1969-12-31T23-50-00Z"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SegmentStore::segmentName(SegmentStore::segmentStart(c.t, 600)), c.name) << formatISO8601(c.t);
    }
}

TEST(SegmentNameTest, ParsesOnlyNamesThatRoundTrip) {
    EXPECT_EQ(SegmentStore::parseSegmentName("2025-03-04T09-50-00Z"), parseISO8601("2025-03-04T09:50:00Z"));
    for (const char* bad : {"2025-03-04T09:50:00Z", "2025-03-04T09-50-00Z copy", "2025-02-30T00-00-00Z",
                            "2025-3-04T09-50-00Z", "2025-03-04T09-50-00+00", ".2025-03-04T09-50-0Z", ""}) {
        EXPECT_FALSE(SegmentStore::parseSegmentName(bad)) << bad;
    }
}

TEST_F(SegmentStoreWriteTest, FirstAppendCreatesPrivateSegmentWithLineAndMetadata) {
    SegmentStore store(root, 600, clock);
    EXPECT_FALSE(fs::exists(root));  // creation touches nothing

    const HistoryEvent event = makeEvent(at(65));
    store.append(event);

    const fs::path dir = root / "segments" / "2025-03-04T10-00-00Z";
    EXPECT_EQ(testing::linesOf(dir / "events.jsonl"), lineOf(event));
    EXPECT_EQ(readMetadataFile(dir), SegmentMetadata(at(0), at(65), 1, 1));
    for (const auto& p : {root, root / "segments", dir}) EXPECT_EQ(testing::modeOf(p), 0700u) << p;
    for (const auto& p : {dir / "events.jsonl", dir / "metadata.json"}) EXPECT_EQ(testing::modeOf(p), 0600u) << p;

    // Pretty, sorted keys, as every store file.
    const std::string metadata = readFile(dir / "metadata.json");
    EXPECT_LT(metadata.find("\"endedAt\""), metadata.find("\"eventCount\""));
    EXPECT_LT(metadata.find("\"memoryEligibleEventCount\""), metadata.find("\"schemaVersion\""));
    EXPECT_NE(metadata.find('\n'), std::string::npos);
}

TEST_F(SegmentStoreWriteTest, EventsOnEitherSideOfABoundaryGoToTheirOwnSegments) {
    SegmentStore store(root, 600, clock);
    const HistoryEvent before = makeEvent(at(599));
    const HistoryEvent after = makeEvent(at(600));
    store.append(before);
    store.append(after);
    EXPECT_EQ(readFile(segmentDir(root, at(0)) / "events.jsonl"), lineOf(before));  // closed: no room
    EXPECT_EQ(testing::linesOf(segmentDir(root, at(600)) / "events.jsonl"), lineOf(after));
    store.close();
    EXPECT_EQ(readMetadataFile(segmentDir(root, at(600))), SegmentMetadata(at(600), at(600), 1, 1));
}

TEST_F(SegmentStoreWriteTest, LateEventGoesToTheEndOfItsOwnSegment) {
    SegmentStore store(root, 600, clock);
    const HistoryEvent e1 = makeEvent(at(300));
    const HistoryEvent e2 = makeEvent(at(480));
    const HistoryEvent current = makeEvent(at(900));
    const HistoryEvent late = makeEvent(at(360));
    const HistoryEvent next = makeEvent(at(960));
    for (const auto& e : {e1, e2, current, late, next}) store.append(e);

    EXPECT_EQ(readFile(segmentDir(root, at(0)) / "events.jsonl"), lineOf(e1) + lineOf(e2) + lineOf(late));
    // endedAt is the event appended last, even though an earlier line is newer.
    EXPECT_EQ(readMetadataFile(segmentDir(root, at(0))), SegmentMetadata(at(0), at(360), 3, 3));
    EXPECT_EQ(testing::linesOf(segmentDir(root, at(600)) / "events.jsonl"), lineOf(current) + lineOf(next));
    store.close();  // the open segment's counts are exact once it is closed
    EXPECT_EQ(readMetadataFile(segmentDir(root, at(600))), SegmentMetadata(at(600), at(960), 2, 2));
}

TEST_F(SegmentStoreWriteTest, ReopeningRepairsTornLinesWhereverTheyAre) {
    const HistoryEvent kept = makeEvent(at(10));
    const HistoryEvent tailEvent = makeEvent(at(20));
    const std::string complete = lineOf(kept);
    const std::string tailLine = encodeJSON(tailEvent);
    const std::string half = tailLine.substr(0, tailLine.size() / 2);
    struct Case {
        const char* what;
        std::string onDisk;
        std::string repaired;
        std::string setAside;  // the damaged lines' bytes beside the file
    };
    const Case cases[] = {
        {"complete event without its line feed", complete + tailLine, complete + tailLine + "\n", ""},
        {"partial last line", complete + half, complete, ""},
        {"no line feed, not an event", "{\"garbage", "", ""},
        {"blank lines after the lines", complete + "\n\n\n", complete, ""},
        {"a partial line before blank lines", complete + half + "\n\n\n", complete, ""},
        {"a line that is JSON but no event stays", complete + "{}\n" + complete, complete + "{}\n" + complete, ""},
        {"a line that does not parse between whole lines", complete + "not json\n\n" + complete, complete + complete,
         "not json\n"},
        {"a fragment the next append was glued onto", complete + half + complete + complete, complete + complete,
         half + complete},
    };
    int folder = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path file = temp / ("repair-" + std::to_string(folder++)) / "events.jsonl";
        testing::writeSegmentFile(file.parent_path(), c.onDisk);
        EXPECT_EQ(SegmentStore::repairAndLoadEvents(file, at(0)), SegmentStore::decodeEventLines(c.repaired));
        EXPECT_EQ(readFile(file), c.repaired);
        EXPECT_EQ(testing::modeOf(file), 0600u);
        const fs::path aside = file.string() + ".damaged-" + std::to_string(at(0).wholeUnixSeconds());
        EXPECT_EQ(fs::exists(aside), !c.setAside.empty());
        if (!c.setAside.empty()) {
            EXPECT_EQ(readFile(aside), c.setAside);
            EXPECT_EQ(testing::modeOf(aside), 0600u);
        }
    }

    // Damage found again in the same second never overwrites what was set aside.
    const fs::path file = temp / "repair-again" / "events.jsonl";
    const std::string aside = file.string() + ".damaged-" + std::to_string(at(0).wholeUnixSeconds());
    testing::writeSegmentFile(file.parent_path(), "first damage\n" + complete);
    SegmentStore::repairAndLoadEvents(file, at(0));
    testing::writeSegmentFile(file.parent_path(), "second damage\n" + complete);
    SegmentStore::repairAndLoadEvents(file, at(0));
    EXPECT_EQ(readFile(aside), "first damage\n");
    EXPECT_EQ(readFile(aside + "-1"), "second damage\n");
    EXPECT_EQ(readFile(file), complete);
}

TEST_F(SegmentStoreWriteTest, FirstAppendAfterRestartRepairsAndRecounts) {
    const HistoryEvent a = makeEvent(at(10));
    const HistoryEvent login = makeEvent(at(20), "com.apple.loginwindow");
    const std::string partial = encodeJSON(makeEvent(at(30))).substr(0, 40);
    testing::writeSegmentFile(segmentDir(root, at(0)), lineOf(a) + lineOf(login) + partial);

    SegmentStore store(root, 600, clock);
    const HistoryEvent b = makeEvent(at(40));
    store.append(b);
    EXPECT_EQ(testing::linesOf(segmentDir(root, at(0)) / "events.jsonl"), lineOf(a) + lineOf(login) + lineOf(b));
    store.close();
    EXPECT_EQ(readMetadataFile(segmentDir(root, at(0))), SegmentMetadata(at(0), at(40), 3, 2));
}

TEST_F(SegmentStoreWriteTest, CloseWritesMetadataAndIsIdempotent) {
    SegmentStore store(root, 600, clock);
    store.close();
    store.close();
    EXPECT_FALSE(fs::exists(root));

    store.append(makeEvent(at(5)));
    fs::remove(segmentDir(root, at(0)) / "metadata.json");
    store.close();
    EXPECT_EQ(readMetadataFile(segmentDir(root, at(0))), SegmentMetadata(at(0), at(5), 1, 1));
    fs::remove(segmentDir(root, at(0)) / "metadata.json");
    store.close();
    EXPECT_FALSE(fs::exists(segmentDir(root, at(0)) / "metadata.json"));
}

TEST_F(SegmentStoreWriteTest, AppendsOverwriteRoomSoTheFileSizeRarelyChanges) {
    SegmentStore store(root, 600, clock);
    const fs::path file = segmentDir(root, at(0)) / "events.jsonl";
    std::string lines;
    std::set<uintmax_t> sizes;
    // 200 KB of lines: the room is made again a few times, not once per line.
    for (int i = 0; i < 50; ++i) {
        const HistoryEvent event = makeEvent(at(i), "com.example.editor", std::string(4000, 'a' + i % 26));
        store.append(event);
        lines += lineOf(event);
        sizes.insert(fs::file_size(file));
        const std::string bytes = readFile(file);
        ASSERT_EQ(bytes.substr(0, lines.size()), lines);
        ASSERT_EQ(bytes.find_first_not_of('\n', lines.size()), std::string::npos) << "the room is line feeds";
    }
    EXPECT_LE(sizes.size(), 4u);
    EXPECT_EQ(SegmentStore::decodeEventLines(readFile(file)).size(), 50u);
    store.close();
    EXPECT_EQ(readFile(file), lines) << "closing cuts the room off";
}

TEST_F(SegmentStoreWriteTest, OpenSegmentMetadataTellsReadersAtOnceAndCountsWithinTenSeconds) {
    SegmentStore store(root, 600, clock);
    SegmentStore reader(root, 600, clock);
    const fs::path dir = segmentDir(root, at(0));
    const MemoryWindow window{MemoryGranularity::tenMinutes, at(0), at(600)};
    const auto windows = [&] { return reader.recordedWindows(MemoryGranularity::tenMinutes, at(600)); };

    store.append(makeEvent(at(1), "com.apple.loginwindow"));
    EXPECT_EQ(readMetadataFile(dir), SegmentMetadata(at(0), at(1), 1, 0));
    EXPECT_TRUE(windows().empty());
    store.append(makeEvent(at(2)));  // the first memory-eligible event changes what readers decide
    EXPECT_EQ(readMetadataFile(dir), SegmentMetadata(at(0), at(2), 2, 1));
    EXPECT_EQ(windows(), std::vector{window});

    store.append(makeEvent(at(3)));
    store.append(makeEvent(at(4), "com.apple.loginwindow"));
    clock.advance(9.9);
    store.append(makeEvent(at(5)));
    EXPECT_EQ(readMetadataFile(dir), SegmentMetadata(at(0), at(2), 2, 1)) << "the counts lag";
    clock.advance(0.1);
    store.append(makeEvent(at(6)));
    EXPECT_EQ(readMetadataFile(dir), SegmentMetadata(at(0), at(6), 6, 4)) << "ten seconds later they are current";
    store.append(makeEvent(at(7)));
    store.close();
    EXPECT_EQ(readMetadataFile(dir), SegmentMetadata(at(0), at(7), 7, 5));
    EXPECT_EQ(windows(), std::vector{window});
}

TEST_F(SegmentStoreWriteTest, AWriterThatEndedWithoutClosingIsRecountedByTheNextOne) {
    const fs::path dir = segmentDir(root, at(0));
    std::string lines;
    {
        SegmentStore ended(root, 600, clock);
        for (int i = 0; i < 4; ++i) {
            const HistoryEvent event = makeEvent(at(10 + i), i == 1 ? "com.apple.loginwindow" : "com.example.editor");
            ended.append(event);
            lines += lineOf(event);
        }
    }
    EXPECT_EQ(readMetadataFile(dir), SegmentMetadata(at(0), at(10), 1, 1)) << "left behind its lines";
    EXPECT_TRUE(fs::exists(root / "open-segment"));

    SegmentStore next(root, 600, clock);
    next.append(makeEvent(at(700)));  // a later segment: the one left open is recounted all the same
    EXPECT_EQ(readMetadataFile(dir), SegmentMetadata(at(0), at(13), 4, 3));
    EXPECT_EQ(readFile(dir / "events.jsonl"), lines);
    next.close();
    EXPECT_FALSE(fs::exists(root / "open-segment")) << "a closed segment needs no recount";
}

std::atomic<int> metadataFailureLogs{0};
void countMetadataFailures(LogLevel level, const std::string& category, const std::string& message) {
    if (level == LogLevel::error && category == "storage" &&
        message.rfind("Metadata cache write failed; raw event capture continues: ", 0) == 0)
        ++metadataFailureLogs;
}

// A data root so deep that the path of a segment's "metadata.json" is one
// byte longer than the system opens (PATH_MAX), while that of its
// "events.jsonl", a byte shorter, is not: every metadata write fails, as no
// entry put in the file's place can make it (the store sets those aside).
fs::path rootWhereMetadataPathsAreTooLong(const fs::path& base) {
    const std::string metadataPart = "/segments/2025-03-04T10-00-00Z/metadata.json";
    const size_t rootLength = PATH_MAX - metadataPart.size();
    std::string path = base.string();
    const size_t folders = rootLength - std::string("/event-stream").size();
    while (folders - path.size() > 201) path += "/" + std::string(100, 'd');
    path += "/" + std::string(folders - path.size() - 1, 'd');
    return fs::path(path) / "event-stream";
}

TEST_F(SegmentStoreWriteTest, MetadataFailuresAreLoggedAtMostOncePerMinuteAndNeverThrown) {
    const fs::path root = rootWhereMetadataPathsAreTooLong(temp.path());
    ASSERT_EQ((segmentDir(root, at(0)) / "metadata.json").string().size(), size_t(PATH_MAX));
    metadataFailureLogs = 0;
    setLogSinkForTesting(&countMetadataFailures);

    SegmentStore store(root, 600, clock);
    store.append(makeEvent(at(1)));  // opening and append: two failures, one entry
    EXPECT_EQ(metadataFailureLogs, 1);
    for (int i = 0; i < 70; ++i) {  // failing every second keeps renewing the quiet period
        clock.advance(1);
        store.append(makeEvent(at(2 + i)));
    }
    EXPECT_EQ(metadataFailureLogs, 1);
    clock.advance(60);
    store.append(makeEvent(at(100)));
    EXPECT_EQ(metadataFailureLogs, 2);
    setLogSinkForTesting(nullptr);

    EXPECT_EQ(SegmentStore::decodeEventLines(readFile(segmentDir(root, at(0)) / "events.jsonl")).size(), 72u);
}

std::mutex setAsideLinesMutex;
std::vector<std::string> setAsideLines;
void keepSetAsideLines(LogLevel level, const std::string& category, const std::string& message) {
    if (level != LogLevel::error || category != "storage" || message.rfind("Store file ", 0) != 0) return;
    std::lock_guard lock(setAsideLinesMutex);
    setAsideLines.push_back(message);
}

// A segment's metadata file, and its events file as the writer repairs it,
// are opened without following a link: a link, a folder, or a metadata file
// far larger than one ever is, is moved aside with its log line, and the
// store goes on as if nothing were there. What a link points to is neither
// read nor written.
TEST_F(SegmentStoreWriteTest, ASegmentFileThatIsNoRegularFileIsSetAsideNotFollowed) {
    enum class Entry { link, folder, oversized };
    enum class By { reader, writer };
    struct Case {
        const char* what;
        const char* file;
        Entry entry;
        By by;
    };
    const Case cases[] = {
        {"metadata linked outside, read for the windows", "metadata.json", Entry::link, By::reader},
        {"a folder as metadata, read for the windows", "metadata.json", Entry::folder, By::reader},
        {"oversized metadata, read for the windows", "metadata.json", Entry::oversized, By::reader},
        {"metadata linked outside, written by the writer", "metadata.json", Entry::link, By::writer},
        {"a folder as metadata, written by the writer", "metadata.json", Entry::folder, By::writer},
        {"events linked outside, repaired by the writer", "events.jsonl", Entry::link, By::writer},
        {"a folder as the events file, repaired by the writer", "events.jsonl", Entry::folder, By::writer},
    };
    // Held in the segment, and what a followed link or an oversized file would claim instead.
    const HistoryEvent held = makeEvent(at(10), "com.apple.loginwindow");  // not memory-eligible
    const HistoryEvent outsideEvent = makeEvent(at(20));
    const std::string outsideMetadata = encodeJSON(SegmentMetadata(at(0), at(20), 1, 1), {.pretty = true});
    const std::string aside = ".damaged-" + std::to_string(at(0).wholeUnixSeconds());
    setLogSinkForTesting(&keepSetAsideLines);
    int run = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path caseRoot = temp / ("case-" + std::to_string(run++)) / "event-stream";
        const fs::path dir = segmentDir(caseRoot, at(0));
        const bool events = std::string(c.file) == "events.jsonl";
        testing::writeSegmentFile(dir, lineOf(held));
        const fs::path entry = dir / c.file;
        fs::remove(entry);
        // The outside file: a whole line then a torn one, which a repair through the link would rewrite.
        const fs::path outside = caseRoot.parent_path() / "outside";
        const std::string outsideBytes = events ? lineOf(outsideEvent) + "{\"torn" : outsideMetadata;
        writeFileAtomically(outside, outsideBytes);
        const auto outsideWritten = fs::last_write_time(outside);
        switch (c.entry) {
            case Entry::link:
                fs::create_symlink(outside, entry);
                break;
            case Entry::folder:
                fs::create_directories(entry / "inside");
                break;
            case Entry::oversized:
                writeFileAtomically(entry, outsideMetadata + std::string(SegmentFolder::maxMetadataBytes, ' '));
                break;
        }
        struct stat before {};
        ASSERT_EQ(::lstat(entry.c_str(), &before), 0);
        {
            std::lock_guard lock(setAsideLinesMutex);
            setAsideLines.clear();
        }

        std::vector<HistoryEvent> expected = events ? std::vector<HistoryEvent>{} : std::vector{held};
        SegmentStore store(caseRoot, 600, clock, {}, [](std::function<void()>) {});
        if (c.by == By::reader) {
            EXPECT_THAT(store.recordedWindows(MemoryGranularity::tenMinutes, at(600)), ::testing::IsEmpty())
                << "the claim of what is in the metadata file's place was believed";
        } else {
            const HistoryEvent appended = makeEvent(at(30));
            store.append(appended);
            store.close();
            expected.push_back(appended);
            EXPECT_EQ(readFile(dir / "events.jsonl"), events ? lineOf(appended) : lineOf(held) + lineOf(appended));
        }
        EXPECT_EQ(store.loadEvents(at(0), at(600)), expected);

        // Moved aside as it was, the same entry, with one line naming it.
        struct stat moved {};
        ASSERT_EQ(::lstat((dir / (c.file + aside)).c_str(), &moved), 0);
        EXPECT_EQ(moved.st_ino, before.st_ino);
        EXPECT_EQ(moved.st_mode & S_IFMT, before.st_mode & S_IFMT);
        {
            std::lock_guard lock(setAsideLinesMutex);
            ASSERT_EQ(setAsideLines.size(), 1u);
            EXPECT_EQ(setAsideLines[0].rfind("Store file \"" + std::string(c.file) + "\" moved aside as \"" + c.file + aside + "\": it is ", 0), 0u)
                << setAsideLines[0];
        }
        // In its place, the store's own regular file.
        struct stat now {};
        ASSERT_EQ(::lstat(entry.c_str(), &now), 0);
        EXPECT_TRUE(S_ISREG(now.st_mode));
        if (!events) {
            const int64_t eligible = c.by == By::reader ? 0 : 1;
            const Timestamp end = c.by == By::reader ? at(10) : at(30);
            EXPECT_EQ(readMetadataFile(dir), SegmentMetadata(c.by == By::reader ? at(10) : at(0), end,
                                                             static_cast<int64_t>(expected.size()), eligible));
        }
        EXPECT_EQ(readFile(outside), outsideBytes) << "the link's target was written";
        EXPECT_EQ(fs::last_write_time(outside), outsideWritten);
    }
    setLogSinkForTesting(nullptr);
}

TEST(SegmentMetadataTest, DecodesWithoutEligibleCountAndIgnoresUnknownKeys) {
    const auto m = decodeJSON<SegmentMetadata>(
        R"({"schemaVersion":4,"startedAt":"2025-03-04T10:00:00Z","endedAt":"2025-03-04T10:01:00Z","eventCount":3,"extra":1})");
    EXPECT_EQ(m, SegmentMetadata(at(0), at(60), 3, std::nullopt));
    EXPECT_EQ(encodeJSON(m).find("memoryEligibleEventCount"), std::string::npos);
    EXPECT_THROW(decodeJSON<SegmentMetadata>(R"({"schemaVersion":4,"startedAt":"2025-03-04T10:00:00Z"})"),
                 DecodingError);
}

}  // namespace
}  // namespace quenby
