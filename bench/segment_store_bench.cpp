// Segment store hot paths against baselines measured in the same run:
//  - append: SegmentStore::append against the same encoded events inserted
//    one transaction each into SQLite with synchronous=FULL in WAL mode, and
//    against the disk's own pace: the same lines, encoded in the loop as the
//    store does, written one `pwrite` and one `fdatasync` each into a file
//    written whole and synced beforehand, so that no write changes its size
//    or its blocks. The three take turns event by event, so that other work
//    on the disk slows them alike, and each event's time is kept: the rates
//    are the goals, the median events tell the disk's pace through the
//    stalls of a shared disk. Past one pass over the events, each goes on as
//    a new event (its own id, its time moved on by a pass), so that time only
//    moves forward and the store opens a new segment every 600 events, as it
//    does while the user works. SQLite with a rollback journal runs alone;
//  - window read: loadEvents over a six-hour window against reading the same
//    files and parsing each line with the JSON library alone.
// The ratios are printed after the benchmark table, with the machine's load.

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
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

constexpr size_t kEventsPerSegment = 600;  // one a second, 600 s segments

// The i-th event appended: kStart + i seconds, a new id on each pass.
HistoryEvent appendEvent(size_t i) {
    const auto& events = appendEvents();
    HistoryEvent event = events[i % events.size()];
    if (i >= events.size()) {
        event.id = Uuid::random();
        event.timestamp = event.timestamp.addingSeconds(static_cast<double>(i - i % events.size()));
    }
    return event;
}

void check(int rc, sqlite3* db, const char* what) {
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW)
        throw std::runtime_error(std::string(what) + ": " + sqlite3_errmsg(db));
}

// Each way of making an event durable works in a temporary folder of its own.
class StoreAppends {
public:
    void append(const HistoryEvent& event) { store_.append(event); }

private:
    quenby::testing::TempDir temp_;
    SegmentStore store_{temp_ / "event-stream", 600};
};

// One transaction per event, synchronous=FULL.
class SQLiteAppends {
public:
    explicit SQLiteAppends(const char* journalMode) {
        check(sqlite3_open((temp_ / "history.sqlite").c_str(), &db_), db_, "open");
        check(sqlite3_exec(db_, (std::string("PRAGMA journal_mode=") + journalMode).c_str(), nullptr, nullptr,
                           nullptr),
              db_, "journal");
        check(sqlite3_exec(db_, "PRAGMA synchronous=FULL", nullptr, nullptr, nullptr), db_, "synchronous");
        check(sqlite3_exec(db_,
                           "CREATE TABLE events(id TEXT PRIMARY KEY, timestamp INTEGER NOT NULL, kind TEXT NOT NULL, "
                           "json TEXT NOT NULL)",
                           nullptr, nullptr, nullptr),
              db_, "create");
        check(sqlite3_prepare_v2(db_, "INSERT OR REPLACE INTO events VALUES(?,?,?,?)", -1, &insert_, nullptr), db_,
              "prepare");
    }
    ~SQLiteAppends() {
        sqlite3_finalize(insert_);
        sqlite3_close(db_);
    }
    SQLiteAppends(const SQLiteAppends&) = delete;
    SQLiteAppends& operator=(const SQLiteAppends&) = delete;

    void append(const HistoryEvent& event) {
        const std::string line = encodeJSON(event);  // the store encodes too
        const std::string id = event.id.string();
        sqlite3_bind_text(insert_, 1, id.c_str(), static_cast<int>(id.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int64(insert_, 2, event.timestamp.wholeUnixSeconds());
        sqlite3_bind_text(insert_, 3, rawValue(event.kind), -1, SQLITE_STATIC);
        sqlite3_bind_text(insert_, 4, line.c_str(), static_cast<int>(line.size()), SQLITE_TRANSIENT);
        check(sqlite3_step(insert_), db_, "insert");  // autocommit: one transaction per event
        sqlite3_reset(insert_);
    }

private:
    quenby::testing::TempDir temp_;
    sqlite3* db_ = nullptr;
    sqlite3_stmt* insert_ = nullptr;
};

// The disk's own pace: the lines one pwrite and one fdatasync each into a file
// that holds one pass over the events, written whole and synced beforehand.
class BareAppends {
public:
    BareAppends() {
        const auto& events = appendEvents();
        uint64_t bytes = 0;
        for (const auto& event : events) bytes += encodeJSON(event).size() + 1;
        const fs::path path = temp_ / "events.jsonl";
        fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd_ < 0) throw std::runtime_error("open " + path.string());
        const std::string feeds(1 << 20, '\n');
        for (uint64_t at = 0; at < bytes; at += feeds.size()) {
            const size_t chunk = static_cast<size_t>(std::min<uint64_t>(feeds.size(), bytes - at));
            if (::pwrite(fd_, feeds.data(), chunk, static_cast<off_t>(at)) != static_cast<ssize_t>(chunk))
                throw std::runtime_error("preallocate " + path.string());
        }
        if (::fsync(fd_) != 0) throw std::runtime_error("fsync " + path.string());
    }
    ~BareAppends() { ::close(fd_); }
    BareAppends(const BareAppends&) = delete;
    BareAppends& operator=(const BareAppends&) = delete;

    void append(const HistoryEvent& event) {
        if (appended_++ % appendEvents().size() == 0) offset_ = 0;
        std::string line = encodeJSON(event);
        line.push_back('\n');
        if (::pwrite(fd_, line.data(), line.size(), static_cast<off_t>(offset_)) !=
                static_cast<ssize_t>(line.size()) ||
            ::fdatasync(fd_) != 0)
            throw std::runtime_error("write");
        offset_ += line.size();
    }

private:
    quenby::testing::TempDir temp_;
    int fd_ = -1;
    uint64_t offset_ = 0;
    size_t appended_ = 0;
};

// The seconds each event took each of them over the last run of the turns below.
struct TurnSeconds {
    std::vector<double> store;
    std::vector<double> wal;
    std::vector<double> bare;
};
TurnSeconds lastTurns;

double total(const std::vector<double>& seconds) {
    double sum = 0;
    for (double s : seconds) sum += s;
    return sum;
}

// Less moved than the total by the stalls of a disk other programs share.
double median(std::vector<double> seconds) {
    std::nth_element(seconds.begin(), seconds.begin() + seconds.size() / 2, seconds.end());
    return seconds[seconds.size() / 2];
}

// The store, SQLite in WAL mode and the bare loop take turns, one event each
// per iteration in an order that rotates, each timed on its own: a disk
// shared with other work then slows the three alike.
void BM_Append_TakingTurns(benchmark::State& state) {
    StoreAppends store;
    SQLiteAppends wal("WAL");
    BareAppends bare;
    TurnSeconds seconds;
    const auto timed = [](auto& contestant, const HistoryEvent& event, std::vector<double>& took) {
        const auto begin = std::chrono::steady_clock::now();
        contestant.append(event);
        took.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count());
    };
    size_t i = 0;
    for (auto _ : state) {
        const HistoryEvent event = appendEvent(i);
        for (size_t turn = 0; turn < 3; ++turn) {
            switch ((i + turn) % 3) {
                case 0:
                    timed(store, event, seconds.store);
                    break;
                case 1:
                    timed(wal, event, seconds.wal);
                    break;
                default:
                    timed(bare, event, seconds.bare);
                    break;
            }
        }
        ++i;
    }
    const double n = static_cast<double>(i);
    state.counters["store/s"] = n / total(seconds.store);
    state.counters["wal/s"] = n / total(seconds.wal);
    state.counters["bare/s"] = n / total(seconds.bare);
    lastTurns = std::move(seconds);
    state.SetItemsProcessed(static_cast<int64_t>(i));
}

void BM_Append_SQLiteRollbackJournal(benchmark::State& state) {
    SQLiteAppends journal("DELETE");
    const auto& events = appendEvents();
    size_t i = 0;
    for (auto _ : state) journal.append(events[i++ % events.size()]);
    state.SetItemsProcessed(static_cast<int64_t>(i));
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

BENCHMARK(BM_Append_TakingTurns)->MinTime(10.0)->UseRealTime();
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
    if (has("BM_Append_TakingTurns") && !lastTurns.store.empty()) {
        // Rates: the store should append at least as many events per second.
        const TurnSeconds& t = lastTurns;
        const double n = static_cast<double>(t.store.size());
        const double store = total(t.store), wal = total(t.wal), bare = total(t.bare);
        // The store's appends that switched to a new segment, and the others but the first.
        std::vector<double> opening, within;
        for (size_t i = 1; i < t.store.size(); ++i) (i % kEventsPerSegment == 0 ? opening : within).push_back(t.store[i]);
        std::printf("append, taking turns, %.0f events each, %zu of them switching the store to a new segment:\n", n,
                    opening.size());
        std::printf("  SegmentStore %.0f events/s, SQLite WAL (synchronous=FULL) %.0f events/s, bare pwrite+fdatasync "
                    "into a preallocated file %.0f events/s\n",
                    n / store, n / wal, n / bare);
        std::printf("  ratio 1, against SQLite WAL by the rate:     %.2fx (goal >= 1.00x)\n", wal / store);
        std::printf("  ratio 2, against the bare loop by the rate:  %.2fx (goal >= 0.90x)\n", bare / store);
        std::printf("  ratio 3, against the bare loop by the median event: %.2fx\n", median(t.bare) / median(t.store));
        std::printf("  (against SQLite WAL by the median event %.2fx; the store's median append %.3f ms, its first "
                    "%.3f ms, its switches %.3f ms median, %.3f ms slowest, %.1f%% of its time)\n",
                    median(t.wal) / median(t.store), median(within) * 1e3, t.store.front() * 1e3,
                    opening.empty() ? 0.0 : median(opening) * 1e3,
                    opening.empty() ? 0.0 : *std::max_element(opening.begin(), opening.end()) * 1e3,
                    100.0 * total(opening) / store);
        if (has("BM_Append_SQLiteRollbackJournal"))
            std::printf("append: SQLite rollback journal (synchronous=FULL) %.0f events/s; rate ratio %.2fx\n",
                        1.0 / s["BM_Append_SQLiteRollbackJournal"], s["BM_Append_SQLiteRollbackJournal"] * n / store);
    }
    if (has("BM_WindowRead_SegmentStore") && has("BM_WindowRead_RawJSONParse")) {
        std::printf("window read: loadEvents %.1f ms, raw JSON parse %.1f ms; time ratio %.2fx (goal <= 1.50x)\n",
                    s["BM_WindowRead_SegmentStore"] * 1e3, s["BM_WindowRead_RawJSONParse"] * 1e3,
                    s["BM_WindowRead_SegmentStore"] / s["BM_WindowRead_RawJSONParse"]);
    }
    // Figures taken beside other work mean little without it.
    std::ifstream load("/proc/loadavg");
    std::string averages;
    if (std::getline(load, averages)) std::printf("load averages: %s\n", averages.c_str());
    return 0;
}
