// Segment store hot paths against baselines measured in the same run:
//  - append: SegmentStore::append (one line, fsync, metadata rewrite) against
//    the same encoded events inserted one transaction each into SQLite with
//    synchronous=FULL (WAL and rollback journal), and against the disk's own
//    pace: the same lines, encoded in the loop as the store does, written one
//    `pwrite` and one `fdatasync` each into a file written whole and synced
//    beforehand, so that no write changes its size or its blocks;
//  - window read: loadEvents over a six-hour window against reading the same
//    files and parsing each line with the JSON library alone.
// The ratios are printed after the benchmark table.

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "QuenbyCore/events/HistoryEvent.h"
#include "QuenbyCore/events/SegmentStore.h"
#include "QuenbyCore/foundation/FileIO.h"
#include "support/TempDir.h"
#include "RatioReporter.h"
#include "RealisticEvents.h"

namespace {

using namespace quenby;
using bench::realisticEvent;
namespace fs = std::filesystem;

const Timestamp kStart = *parseISO8601("2025-03-04T06:00:00Z");

std::vector<HistoryEvent> makeEvents(size_t count, double spacingSeconds) {
    std::mt19937 rng(12345);
    std::vector<HistoryEvent> events;
    events.reserve(count);
    for (size_t i = 0; i < count; ++i)
        events.push_back(realisticEvent(rng, kStart.addingSeconds(static_cast<double>(i) * spacingSeconds)));
    return events;
}

// ---- append ----

const std::vector<HistoryEvent>& appendEvents() {
    static const std::vector<HistoryEvent> events = makeEvents(4000, 1.0);
    return events;
}

void BM_Append_SegmentStore(benchmark::State& state) {
    quenby::testing::TempDir temp;
    SegmentStore store(temp / "event-stream", 600);
    const auto& events = appendEvents();
    size_t i = 0;
    for (auto _ : state) {
        store.append(events[i % events.size()]);
        ++i;
    }
    state.SetItemsProcessed(static_cast<int64_t>(i));
}

void BM_Append_BareWriteFdatasync(benchmark::State& state) {
    quenby::testing::TempDir temp;
    const auto& events = appendEvents();
    uint64_t cycleBytes = 0;
    for (const auto& event : events) cycleBytes += encodeJSON(event).size() + 1;
    const fs::path path = temp / "events.jsonl";
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) throw std::runtime_error("open " + path.string());
    const std::string feeds(1 << 20, '\n');
    for (uint64_t at = 0; at < cycleBytes; at += feeds.size()) {
        const size_t chunk = static_cast<size_t>(std::min<uint64_t>(feeds.size(), cycleBytes - at));
        if (::pwrite(fd, feeds.data(), chunk, static_cast<off_t>(at)) != static_cast<ssize_t>(chunk))
            throw std::runtime_error("preallocate " + path.string());
    }
    if (::fsync(fd) != 0) throw std::runtime_error("fsync " + path.string());
    size_t i = 0;
    uint64_t offset = 0;
    for (auto _ : state) {
        if (i % events.size() == 0) offset = 0;  // the file holds one pass over the events
        std::string line = encodeJSON(events[i % events.size()]);
        line.push_back('\n');
        if (::pwrite(fd, line.data(), line.size(), static_cast<off_t>(offset)) != static_cast<ssize_t>(line.size()) ||
            ::fdatasync(fd) != 0)
            state.SkipWithError("write failed");
        offset += line.size();
        ++i;
    }
    ::close(fd);
    state.SetItemsProcessed(static_cast<int64_t>(i));
}

void check(int rc, sqlite3* db, const char* what) {
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW)
        throw std::runtime_error(std::string(what) + ": " + sqlite3_errmsg(db));
}

void sqliteAppend(benchmark::State& state, const char* journalMode) {
    quenby::testing::TempDir temp;
    sqlite3* db = nullptr;
    check(sqlite3_open((temp / "history.sqlite").c_str(), &db), db, "open");
    check(sqlite3_exec(db, (std::string("PRAGMA journal_mode=") + journalMode).c_str(), nullptr, nullptr, nullptr), db,
          "journal");
    check(sqlite3_exec(db, "PRAGMA synchronous=FULL", nullptr, nullptr, nullptr), db, "synchronous");
    check(sqlite3_exec(db,
                       "CREATE TABLE events(id TEXT PRIMARY KEY, timestamp INTEGER NOT NULL, kind TEXT NOT NULL, "
                       "json TEXT NOT NULL)",
                       nullptr, nullptr, nullptr),
          db, "create");
    sqlite3_stmt* insert = nullptr;
    check(sqlite3_prepare_v2(db, "INSERT OR REPLACE INTO events VALUES(?,?,?,?)", -1, &insert, nullptr), db, "prepare");
    const auto& events = appendEvents();
    size_t i = 0;
    for (auto _ : state) {
        const HistoryEvent& event = events[i % events.size()];
        const std::string line = encodeJSON(event);  // the store encodes too
        const std::string id = event.id.string();
        sqlite3_bind_text(insert, 1, id.c_str(), static_cast<int>(id.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int64(insert, 2, event.timestamp.wholeUnixSeconds());
        sqlite3_bind_text(insert, 3, rawValue(event.kind), -1, SQLITE_STATIC);
        sqlite3_bind_text(insert, 4, line.c_str(), static_cast<int>(line.size()), SQLITE_TRANSIENT);
        check(sqlite3_step(insert), db, "insert");  // autocommit: one transaction per event
        sqlite3_reset(insert);
        ++i;
    }
    sqlite3_finalize(insert);
    sqlite3_close(db);
    state.SetItemsProcessed(static_cast<int64_t>(i));
}

void BM_Append_SQLiteWAL(benchmark::State& state) {
    sqliteAppend(state, "WAL");
}
void BM_Append_SQLiteRollbackJournal(benchmark::State& state) {
    sqliteAppend(state, "DELETE");
}

// ---- window read ----

struct WindowFixture {
    quenby::testing::TempDir temp;
    fs::path root = temp / "event-stream";
    size_t eventCount = 0;
    size_t bytes = 0;

    WindowFixture() {
        // Six hours, one event every 6 s on average, written as the store writes them.
        const auto events = makeEvents(3600, 6.0);
        std::map<std::string, std::string> files;
        for (const auto& e : events) {
            files[SegmentStore::segmentName(SegmentStore::segmentStart(e.timestamp, 600))] += encodeJSON(e) + "\n";
        }
        for (const auto& [name, content] : files) {
            createPrivateDirectories(root / "segments" / name);
            writeFileAtomically(root / "segments" / name / "events.jsonl", content);
            bytes += content.size();
        }
        eventCount = events.size();
    }
};

WindowFixture& windowFixture() {
    static WindowFixture fixture;
    return fixture;
}

void BM_WindowRead_SegmentStore(benchmark::State& state) {
    auto& fixture = windowFixture();
    SegmentStore store(fixture.root, 600);
    for (auto _ : state) {
        auto events = store.loadEvents(kStart, kStart.addingSeconds(21600));
        if (events.size() != fixture.eventCount) state.SkipWithError("wrong event count");
        benchmark::DoNotOptimize(events);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * fixture.bytes));
}

void BM_WindowRead_RawJSONParse(benchmark::State& state) {
    auto& fixture = windowFixture();
    for (auto _ : state) {
        std::vector<Json> parsed;
        for (const auto& entry : fs::directory_iterator(fixture.root / "segments")) {
            const std::string bytes = readFile(entry.path() / "events.jsonl");
            size_t pos = 0;
            while (pos < bytes.size()) {
                const size_t end = bytes.find('\n', pos);
                parsed.push_back(Json::parse(bytes.data() + pos, bytes.data() + end));
                pos = end + 1;
            }
        }
        if (parsed.size() != fixture.eventCount) state.SkipWithError("wrong event count");
        benchmark::DoNotOptimize(parsed);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * fixture.bytes));
}

BENCHMARK(BM_Append_SegmentStore)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_Append_BareWriteFdatasync)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_Append_SQLiteWAL)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_Append_SQLiteRollbackJournal)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_WindowRead_SegmentStore)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_WindowRead_RawJSONParse)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

// Keeps each benchmark's real time per iteration for the summary.
}  // namespace

int main(int argc, char** argv) {
    auto seconds = quenby::bench::runBenchmarks(argc, argv);
    if (!seconds) return 1;

    auto& s = *seconds;
    auto has = [&](const char* name) { return s.count(name) != 0; };
    for (const char* baseline : {"BM_Append_SQLiteWAL", "BM_Append_SQLiteRollbackJournal"}) {
        if (!has("BM_Append_SegmentStore") || !has(baseline)) continue;
        // Rates: the store should append at least as many events per second.
        std::printf(
            "append: SegmentStore %.0f events/s, %s (synchronous=FULL) %.0f events/s; rate ratio %.2fx "
            "(goal >= 1.00x)\n",
            1.0 / s["BM_Append_SegmentStore"], baseline + 10, 1.0 / s[baseline],
            s[baseline] / s["BM_Append_SegmentStore"]);
    }
    if (has("BM_Append_SegmentStore") && has("BM_Append_BareWriteFdatasync")) {
        std::printf(
            "append: SegmentStore %.0f events/s, bare pwrite+fdatasync into a preallocated file %.0f events/s; rate "
            "ratio %.2fx (goal >= 0.90x)\n",
            1.0 / s["BM_Append_SegmentStore"], 1.0 / s["BM_Append_BareWriteFdatasync"],
            s["BM_Append_BareWriteFdatasync"] / s["BM_Append_SegmentStore"]);
    }
    if (has("BM_WindowRead_SegmentStore") && has("BM_WindowRead_RawJSONParse")) {
        std::printf("window read: loadEvents %.1f ms, raw JSON parse %.1f ms; time ratio %.2fx (goal <= 1.50x)\n",
                    s["BM_WindowRead_SegmentStore"] * 1e3, s["BM_WindowRead_RawJSONParse"] * 1e3,
                    s["BM_WindowRead_SegmentStore"] / s["BM_WindowRead_RawJSONParse"]);
    }
    return 0;
}
