#pragma once

// The segment store's next segment folder, made while the open one fills so
// that the append that opens a new segment does not wait for a folder, its
// room written and synced, and their folder syncs. The folder is made under a
// hidden name in "segments" (".staged-segment"), which readers pass over,
// holding an "events.jsonl" of line feeds only, and renamed into place by the
// append that opens the next new segment. A writer that ended without closing
// may leave it behind; the next writer removes it before making its own.
// Internal to the events library. Used under the store's mutex; the
// preparation itself runs without it.

#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace quenby {

class SegmentPreparer {
public:
    // Where a preparation runs. Empty: a thread of the preparer's own, joined
    // before the next one starts and by discard(). A runner may also keep the
    // job and run it later, or never; a job run after discard() does nothing.
    using Runner = std::function<void(std::function<void()> job)>;

    static constexpr const char* stagingName = ".staged-segment";

    SegmentPreparer(std::filesystem::path segments, Runner runner = {});
    // Waits for a preparation that is running and cancels one that has not
    // started; what is staged stays (only the writer removes it).
    ~SegmentPreparer();
    SegmentPreparer(const SegmentPreparer&) = delete;
    SegmentPreparer& operator=(const SegmentPreparer&) = delete;

    // Starts making the folder with `roomBytes` of room, unless one is ready
    // or on its way. Never waits.
    void prepare(uint64_t roomBytes);

    // Renames the ready folder to `directory` (which must not exist) and makes
    // that durable; false, with nothing changed, when no folder is ready.
    // Never waits for a preparation.
    bool take(const std::filesystem::path& directory);

    // Waits for a preparation that is running, cancels one that has not
    // started, and removes the staged folder, also one a crashed writer left.
    // For the root's writer alone: another instance's would take the writer's.
    void discard();

private:
    enum class State { none, pending, running, ready };
    struct Shared {
        std::filesystem::path segments;
        std::filesystem::path staging;
        std::mutex mutex;
        std::condition_variable changed;
        State state = State::none;
        uint64_t generation = 0;
    };
    static void run(const std::shared_ptr<Shared>& shared, uint64_t generation, uint64_t roomBytes);
    // Cancels what has not started and waits for what runs; returns holding the lock.
    std::unique_lock<std::mutex> settle();
    // Makes the staged folder; false, with what was made removed, when that fails.
    static bool make(const Shared& shared, uint64_t roomBytes);

    std::shared_ptr<Shared> shared_;
    Runner runner_;
    std::jthread thread_;
};

}  // namespace quenby
