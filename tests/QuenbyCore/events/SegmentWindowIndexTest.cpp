// The recorded windows kept incrementally: over a generated year changed
// between passes (segments added, torn and deleted, folders replaced, late
// events written into finished segments by this or another instance), a
// long-lived store, a store that loads the kept index and a store without it
// (the full scan) give the same answer, and a pass reads only the metadata
// files that changed.

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <set>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "QuenbyCore/events/SegmentStore.h"
#include "QuenbyCore/events/SegmentWindowIndex.h"
#include "QuenbyCore/foundation/Clock.h"
#include "SegmentStoreTestSupport.h"
#include "support/FileReads.h"
#include "support/TempDir.h"

namespace quenby {
namespace {

namespace fs = std::filesystem;
using testing::makeEvent;

// Monday 2025-01-06T00:00:00Z.
constexpr int64_t kYearStart = 1736121600;
constexpr const char* kSuppressed = "com.apple.loginwindow";

Timestamp second(int64_t unixSeconds) { return Timestamp::fromWholeUnixSeconds(unixSeconds); }

Timestamp realNow() { return SystemClock::shared().now(); }

// Puts a file's modification time back to when its segment was written, as a
// year-old history has it (the change time moves regardless).
void backdate(const fs::path& file, int64_t unixSeconds) {
    const struct timespec times[2] = {{unixSeconds, 0}, {unixSeconds, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0) << file;
}

// Same inode: only the size and the times can tell.
void overwriteInPlace(const fs::path& file, const std::string& bytes) {
    const int fd = ::open(file.c_str(), O_WRONLY | O_TRUNC);
    ASSERT_GE(fd, 0) << file;
    ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), ssize_t(bytes.size()));
    ::close(fd);
}

// A new file (a new inode) with the bytes; not synced, the test needs no durability.
void writeBackdated(const fs::path& file, const std::string& bytes, int64_t unixSeconds) {
    const fs::path fresh = file.string() + ".new";
    {
        std::ofstream out(fresh, std::ios::binary | std::ios::trunc);
        out << bytes;
    }
    fs::rename(fresh, file);
    backdate(file, unixSeconds);
}

// A segment as the writer leaves it: events and their counts.
void writeSegment(const fs::path& root, int64_t start, bool eligible, std::mt19937& rng) {
    const fs::path directory = root / "segments" / SegmentStore::segmentName(second(start));
    fs::create_directories(directory);
    const Timestamp t = second(start + int64_t(rng() % 600));
    const HistoryEvent event = eligible ? makeEvent(t) : makeEvent(t, kSuppressed);
    writeBackdated(directory / "events.jsonl", encodeJSON(event) + "\n", start + 600);
    writeBackdated(directory / "metadata.json",
                   encodeJSON(SegmentMetadata(second(start), t, 1, eligible ? 1 : 0), {.pretty = true}), start + 600);
}

struct Answer {
    std::vector<MemoryWindow> ten;
    std::vector<MemoryWindow> six;
    friend bool operator==(const Answer&, const Answer&) = default;
};

Answer answerOf(SegmentStore& store, Timestamp cutoff) {
    return {store.recordedWindows(MemoryGranularity::tenMinutes, cutoff),
            store.recordedWindows(MemoryGranularity::sixHours, cutoff)};
}

// A caller that keeps its answer and merges each update into it.
struct KeptAnswer {
    MemoryGranularity granularity;
    std::optional<SegmentStore::KnownRecordedWindows> known;
    std::vector<MemoryWindow> windows;
    bool lastWasPartial = false;
    size_t lastUpdated = 0;

    const std::vector<MemoryWindow>& follow(SegmentStore& store, Timestamp cutoff) {
        auto update = store.recordedWindowsUpdate(granularity, cutoff, known);
        lastWasPartial = update.from.has_value();
        lastUpdated = update.windows.size();
        if (update.from) {
            std::erase_if(windows, [&](const MemoryWindow& w) { return w.startedAt >= *update.from; });
            windows.insert(windows.end(), update.windows.begin(), update.windows.end());
        } else {
            windows = std::move(update.windows);
        }
        known = {update.version, cutoff};
        return windows;
    }
};

class SegmentWindowIndexTest : public ::testing::Test {
protected:
    quenby::testing::TempDir temp;
    fs::path root = temp / "event-stream";
    fs::path segments = root / "segments";
    // The settle check compares the files' real change times with this clock:
    // it runs two seconds ahead of the real one, so what the test wrote has settled.
    ManualClock clock{realNow().addingSeconds(2)};
    Timestamp cutoff = second(kYearStart + 366 * 86400);
    std::mt19937 rng{20250106};

    // About 1,500 segments: a few per working day, now and then one without an eligible event.
    void writeYear() {
        for (int day = 0; day < 365; ++day) {
            if (day % 7 >= 5 && rng() % 4 != 0) continue;
            const int count = 2 + int(rng() % 5);
            for (int i = 0; i < count; ++i) {
                const int64_t start = kYearStart + int64_t(day) * 86400 + int64_t(48 + rng() % 66) * 600;
                writeSegment(root, start, rng() % 12 != 0, rng);
            }
        }
    }

    // What was written so far counts as settled.
    void settle() { clock.set(realNow().addingSeconds(2)); }

    std::vector<fs::path> segmentFolders() const {
        std::vector<fs::path> out;
        for (const auto& entry : fs::directory_iterator(segments)) out.push_back(entry.path());
        std::sort(out.begin(), out.end());
        return out;
    }

    // The full scan: a store with no kept index reads every metadata file.
    Answer fullScan() {
        fs::path kept = root / "recorded-windows";
        fs::path aside = temp / "kept-aside";
        const bool had = fs::exists(kept);
        if (had) fs::rename(kept, aside);
        SegmentStore fresh(root, 600, clock);
        Answer answer = answerOf(fresh, cutoff);
        fs::remove(kept);
        if (had) fs::rename(aside, kept);
        return answer;
    }
};

TEST_F(SegmentWindowIndexTest, IncrementalAnswerMatchesTheFullScanAsTheYearChanges) {
    writeYear();
    settle();
    SegmentStore longLived(root, 600, clock);
    const Answer first = answerOf(longLived, cutoff);
    ASSERT_GT(first.ten.size(), 900u);
    KeptAnswer keptTen{MemoryGranularity::tenMinutes}, keptSix{MemoryGranularity::sixHours};
    EXPECT_EQ(keptTen.follow(longLived, cutoff), first.ten);
    EXPECT_EQ(keptSix.follow(longLived, cutoff), first.six);
    EXPECT_EQ(first, fullScan());
    ASSERT_TRUE(fs::exists(root / "recorded-windows")) << "the first pass keeps what it read";

    // Each round changes the history the way a running program, a crash or the user can.
    using Change = std::function<void(const std::vector<fs::path>&)>;
    struct Round {
        const char* what;
        bool changesAnswer;
        Change change;
    };
    const std::vector<Round> changes = {
        {"the cutoff moved back a day", false, [&](const auto&) { cutoff = second(kYearStart + 365 * 86400); }},
        {"a new day of segments", false,
         [&](const auto&) {
             for (int i = 0; i < 30; ++i) writeSegment(root, kYearStart + 365 * 86400 + i * 600, i % 5 != 0, rng);
         }},
        {"the cutoff moved on over them", true, [&](const auto&) { cutoff = second(kYearStart + 366 * 86400); }},
        {"nothing", false, [&](const auto&) {}},
        {"segments deleted", true,
         [&](const auto& folders) {
             for (size_t i = 3; i < folders.size(); i += 97) fs::remove_all(folders[i]);
         }},
        {"metadata torn in place, old times put back", false,
         [&](const auto& folders) {
             for (size_t i = 5; i < folders.size(); i += 89) {
                 const fs::path file = folders[i] / "metadata.json";
                 const std::string bytes = readFile(file);
                 overwriteInPlace(file, bytes.substr(0, bytes.size() / 2));
                 backdate(file, kYearStart);
             }
         }},
        {"late eligible events written into finished segments that had none, by this store and another", true,
         [&](const auto& folders) {
             int written = 0;
             for (const auto& folder : folders) {
                 if (decodeJSON<SegmentMetadata>(readFile(folder / "metadata.json")).memoryEligibleEventCount != 0)
                     continue;
                 const auto start = SegmentStore::parseSegmentName(folder.filename().string());
                 ASSERT_TRUE(start);
                 SegmentStore other(root, 600, clock);
                 SegmentStore& writer = written == 0 ? longLived : other;
                 writer.append(makeEvent(start->addingSeconds(599)));
                 writer.close();
                 if (++written == 2) break;
             }
             ASSERT_EQ(written, 2);
         }},
        {"a finished segment's folder replaced by one with torn events and no metadata", true,
         [&](const auto& folders) {
             for (size_t i = 11; i < folders.size(); i += 53) {
                 const fs::path copy = temp / ("replacement-" + std::to_string(i));
                 fs::create_directory(copy);
                 writeBackdated(copy / "events.jsonl", "{\"id\":", kYearStart);
                 fs::rename(folders[i], temp / ("replaced-" + std::to_string(i)));
                 fs::rename(copy, folders[i]);
             }
         }},
        {"a deleted segment written again under its name", true,
         [&](const auto& folders) {
             const auto name = SegmentStore::parseSegmentName(folders[13].filename().string());
             ASSERT_TRUE(name);
             const bool wasEligible = decodeJSON<SegmentMetadata>(readFile(folders[13] / "metadata.json"))
                                          .memoryEligibleEventCount.value_or(0) > 0;
             // Moved aside rather than deleted, so the new folder cannot reuse its inode.
             fs::rename(folders[13], temp / "deleted-13");
             writeSegment(root, name->wholeUnixSeconds(), !wasEligible, rng);
         }},
        {"the segments folder replaced by a copy without a tenth of its segments", true,
         [&](const auto& folders) {
             const fs::path copy = root / "segments-copy";
             fs::create_directory(copy);
             for (size_t i = 0; i < folders.size(); ++i)
                 if (i % 10 != 4) fs::copy(folders[i], copy / folders[i].filename(), fs::copy_options::recursive);
             fs::rename(segments, temp / "old-segments");
             fs::rename(copy, segments);
         }},
        {"the kept index damaged", false, [&](const auto&) { writeFileAtomically(root / "recorded-windows", "segment-windows 1\nx 1 2\n"); }},
        {"the kept index deleted", false, [&](const auto&) { fs::remove(root / "recorded-windows"); }},
    };
    Answer previous = first;
    for (const auto& [what, changesAnswer, change] : changes) {
        SCOPED_TRACE(what);
        change(segmentFolders());
        settle();
        const Answer kept = {keptTen.follow(longLived, cutoff), keptSix.follow(longLived, cutoff)};
        const Answer incremental = answerOf(longLived, cutoff);
        SegmentStore reopened(root, 600, clock);
        const Answer fromKeptIndex = answerOf(reopened, cutoff);
        const Answer full = fullScan();
        EXPECT_EQ(incremental, full);
        EXPECT_EQ(kept, full);
        EXPECT_EQ(fromKeptIndex, full);
        EXPECT_EQ(full != previous, changesAnswer);
        previous = full;
    }
}

// While only this store uses the history, a caller that keeps its answer gets
// only the windows that may have changed: those of new segments and those
// newly before the cutoff.
TEST_F(SegmentWindowIndexTest, ACallerKeepingItsAnswerGetsOnlyWhatChanged) {
    writeYear();
    settle();
    cutoff = second(kYearStart + 365 * 86400);
    SegmentStore store(root, 600, clock);
    KeptAnswer keptTen{MemoryGranularity::tenMinutes}, keptSix{MemoryGranularity::sixHours};
    ASSERT_GT(keptTen.follow(store, cutoff).size(), 900u);
    keptSix.follow(store, cutoff);
    EXPECT_FALSE(keptTen.lastWasPartial);

    struct Round {
        const char* what;
        std::function<void()> change;
        size_t tenMinuteWindowsAtMost;
    };
    const Timestamp nextDay = second(kYearStart + 365 * 86400);
    const std::vector<Round> rounds = {
        {"nothing", [] {}, 0},
        {"a new day of segments after the cutoff",
         [&] {
             for (int i = 0; i < 30; ++i) writeSegment(root, nextDay.wholeUnixSeconds() + i * 600, true, rng);
         },
         0},
        {"the cutoff moved on over them", [&] { cutoff = nextDay.addingSeconds(86400); }, 30},
        {"one more segment, written by the store", [&] {
             store.append(makeEvent(nextDay.addingSeconds(3 * 3600 + 7)));
             store.close();
         }, 1},
        {"a segment of the new day deleted", [&] {
             fs::remove_all(segments / SegmentStore::segmentName(nextDay.addingSeconds(600)));
         }, 30},
    };
    for (const auto& [what, change, atMost] : rounds) {
        SCOPED_TRACE(what);
        change();
        settle();
        const auto ten = keptTen.follow(store, cutoff);
        const auto six = keptSix.follow(store, cutoff);
        EXPECT_TRUE(keptTen.lastWasPartial && keptSix.lastWasPartial);
        EXPECT_LE(keptTen.lastUpdated, atMost);
        EXPECT_EQ(ten, store.recordedWindows(MemoryGranularity::tenMinutes, cutoff));
        EXPECT_EQ(six, store.recordedWindows(MemoryGranularity::sixHours, cutoff));
    }
    EXPECT_EQ(keptTen.windows, fullScan().ten);
}

// The segments whose metadata file was read while `pass` ran.
std::set<std::string> metadataReadsDuring(const fs::path& segments, const std::function<void()>& pass) {
    return quenby::testing::foldersWhoseFileWasRead(segments, "metadata.json", pass);
}

TEST_F(SegmentWindowIndexTest, APassReadsOnlyTheMetadataFilesThatChanged) {
    writeYear();
    settle();
    const auto folders = segmentFolders();
    SegmentStore store(root, 600, clock);
    std::set<std::string> all;
    for (const auto& f : folders) all.insert(f.filename().string());
    EXPECT_EQ(metadataReadsDuring(segments, [&] { answerOf(store, cutoff); }), all) << "the first pass reads them all";
    EXPECT_THAT(metadataReadsDuring(segments, [&] { answerOf(store, cutoff); }), ::testing::IsEmpty());

    // A late event written into one finished segment by another instance:
    // only it is read. A store opened afresh reads it too, since the writer
    // dropped what was kept of it before writing.
    const fs::path changed = folders[folders.size() / 2];
    {
        SegmentStore writer(root, 600, clock);
        writer.append(makeEvent(SegmentStore::parseSegmentName(changed.filename().string())->addingSeconds(599)));
        writer.close();
    }
    settle();
    EXPECT_EQ(metadataReadsDuring(segments, [&] { answerOf(store, cutoff); }),
              std::set<std::string>{changed.filename().string()});
    EXPECT_THAT(metadataReadsDuring(segments, [&] { answerOf(store, cutoff); }), ::testing::IsEmpty());
    SegmentStore reopened(root, 600, clock);
    EXPECT_EQ(metadataReadsDuring(segments, [&] { answerOf(reopened, cutoff); }),
              std::set<std::string>{changed.filename().string()});

    // The open segment's metadata, just written, is read on every pass until it settles.
    SegmentStore writer(root, 600, clock);
    const Timestamp eventTime = second(kYearStart + 365 * 86400 + 60);
    writer.append(makeEvent(eventTime));
    clock.set(realNow());
    const std::set<std::string> open = {SegmentStore::segmentName(SegmentStore::segmentStart(eventTime, 600))};
    for (int pass = 0; pass < 2; ++pass)
        EXPECT_EQ(metadataReadsDuring(segments, [&] { answerOf(store, cutoff); }), open);
    settle();
    EXPECT_EQ(metadataReadsDuring(segments, [&] { answerOf(store, cutoff); }), open);
    EXPECT_THAT(metadataReadsDuring(segments, [&] { answerOf(store, cutoff); }), ::testing::IsEmpty());
}

TEST(SegmentWindowIndexCodingTest, KeptIndexRoundTripsAndAnyDamageDiscardsItWhole) {
    std::unordered_map<std::string, SegmentWindowIndex::Entry> entries = {
        {"2025-03-04T09-50-00Z", {{18446744073709551615ull, 120, 1741081800000000001, 1741081800000000002},
                                  Timestamp::fromMicroseconds(1741081800000000), 42, true}},
        {"2025-03-04T10-00-00Z", {{7, 0, -5, 0}, std::nullopt, 18446744073709551615ull, false}},
    };
    quenby::testing::TempDir temp;
    SegmentWindowIndex index(temp / "kept");
    for (const auto& [name, entry] : entries) index.put(name, entry);
    const std::string text = index.encode();
    EXPECT_EQ(SegmentWindowIndex::decode(text), entries);
    EXPECT_EQ(SegmentWindowIndex::decode("segment-windows 2\n"), (std::unordered_map<std::string, SegmentWindowIndex::Entry>{}));

    for (const std::string& damaged : {
             std::string(""),
             std::string("segment-windows 1\n"),  // an older build's file: rebuilt
             std::string("segment-windows 1\na 1 2 3 4 -\n"),
             text.substr(0, text.size() - 1),  // the last line cut
             text.substr(0, text.size() - 5),
             text + text.substr(std::string("segment-windows 2\n").size()),  // a segment twice
             std::string("segment-windows 2\n 9 s 1 2 3 4 -\n"),
             std::string("segment-windows 2\na 9 s 1 2 3 4\n"),
             std::string("segment-windows 2\na 9 s 1 2 3 4 5 6\n"),
             std::string("segment-windows 2\na 9 s -1 2 3 4 -\n"),
             std::string("segment-windows 2\na 9 s 1 2 3 4 x\n"),
             std::string("segment-windows 2\na 9 x 1 2 3 4 -\n"),
             std::string("segment-windows 2\na 9 1 2 3 4 -\n"),
         })
        EXPECT_EQ(SegmentWindowIndex::decode(damaged), std::nullopt) << damaged;
}

TEST(SegmentWindowIndexCodingTest, RecentlyChangedFilesAreNotTrustedUntilTheySettle) {
    const int64_t now = 1'000'000'000'000'000'000;
    const auto changedAt = [](int64_t changed) { return SegmentFileStamp{1, 1, 0, changed}; };
    EXPECT_TRUE(SegmentWindowIndex::isSettled(changedAt(now - 2'000'000'000), now));
    EXPECT_TRUE(SegmentWindowIndex::isSettled(changedAt(now - 1'000'000'000), now));
    EXPECT_FALSE(SegmentWindowIndex::isSettled(changedAt(now - 999'999'999), now));
    EXPECT_FALSE(SegmentWindowIndex::isSettled(changedAt(now + 60'000'000'000), now));
}

}  // namespace
}  // namespace quenby

namespace quenby {
namespace {

// The name table keeps plain string order whatever the names share: long
// common beginnings (decided past the sixteen bytes held as numbers), names
// shorter than those bytes, bytes above 0x7F; and a walk in order finds what
// a lookup finds while the walked name is put or erased.
TEST(SegmentNameTableTest, KeepsStringOrderAndWalksAsLookupsFind) {
    const std::vector<std::string> names = {
        "2025-03-04T09-50-00Z", "2025-03-04T09-50-00Z copy", "2025-03-04T09-50-00Y", "2025-03-04T09-5",
        "2025-03-04T09-50-0",   "2025-03-04T09-50-00",       "2025-03-04T10-00-00Z", "2024-12-31T23-50-00Z",
        "a",                    "",                          "项目 2025",              "2025-03-04T09-50-00Z\xff",
        "2025-03-04T09-50-00Z\x01"};
    std::pmr::unsynchronized_pool_resource pool;
    std::mt19937 rng(11);
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        std::vector<std::string> shuffled = names;
        std::shuffle(shuffled.begin(), shuffled.end(), rng);
        SegmentNameTable<int> put(&pool);
        SegmentNameTable<int> appended(&pool);
        std::map<std::string, int> expected;
        for (size_t i = 0; i < shuffled.size(); ++i) {
            put.put(shuffled[i], int(i));
            appended.append(shuffled[i], int(i));
            expected[shuffled[i]] = int(i);
        }
        ASSERT_TRUE(appended.sort());
        for (const auto* table : {&put, &appended}) {
            std::vector<std::pair<std::string, int>> order;
            for (const auto& item : *table) order.emplace_back(std::string(item.name), item.value);
            EXPECT_EQ(order, (std::vector<std::pair<std::string, int>>(expected.begin(), expected.end())));
        }
        // Absent names beside present ones.
        for (const std::string absent : {"2025-03-04T09-50-00X", "2025-03-04T09-50-00Z c", "b", "2025"})
            EXPECT_EQ(put.find(absent), nullptr) << absent;

        // A walk over every name, present or not, erasing one and putting another as it goes.
        std::set<std::string> walk(names.begin(), names.end());
        walk.insert({"2025-03-04T09-50-00X", "2025", "zz"});
        size_t at = 0;
        for (const auto& name : walk) {
            const int* found = put.seek(at, name);
            ASSERT_EQ(found, put.find(name)) << name;
            if (name == "a") EXPECT_TRUE(put.erase(name));
            if (name == "2025") put.put(name, 99);
        }
        EXPECT_EQ(put.find("a"), nullptr);
        ASSERT_NE(put.find("2025"), nullptr);
        EXPECT_EQ(*put.find("2025"), 99);
        EXPECT_EQ(put.eraseIf([](std::string_view name, int) { return name.starts_with("2025-03-04T09-50-00Z"); }), 4u);
        EXPECT_EQ(put.size(), names.size() - 1 + 1 - 4);
    }
    SegmentNameTable<int> repeated(&pool);
    repeated.append("2025-03-04T09-50-00Z", 1);
    repeated.append("a", 2);
    repeated.append("2025-03-04T09-50-00Z", 3);
    EXPECT_FALSE(repeated.sort());
}

}  // namespace
}  // namespace quenby
