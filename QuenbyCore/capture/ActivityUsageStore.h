#pragma once

// Usage intervals on disk, one JSON file per UTC day
// ("day-<N>.json", N = floor(unix seconds / 86,400)), and reports over them.

#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "QuenbyCore/capture/ActivityUsageInterval.h"
#include "QuenbyCore/capture/ActivityUsageReport.h"
#include "QuenbyCore/foundation/Clock.h"
#include "QuenbyCore/foundation/NotificationCenter.h"

namespace quenby {

// A day file that is not in the expected form (version, order, validity).
class ActivityUsageStoreError : public std::runtime_error {
public:
    enum class Code { corruptFile };
    explicit ActivityUsageStoreError(Code code)
        : std::runtime_error("The file couldn’t be opened because it isn’t in the correct format."), code_(code) {}
    Code code() const { return code_; }

private:
    Code code_;
};

// An actor: every public function is thread-safe and runs one at a time.
// Only one day is held in memory; appends merge contiguous equal pieces and
// rewrite the day file at most about once per 60 s of recorded time (plus day
// changes and explicit flushes). "Quenby.activityUsageDidChange" is posted,
// with the root folder's path as object, on the calling thread after the
// store's lock is released: after every flush that had something to write
// (successful or not), every failed append and a successful clear. Folders
// are 0700, files 0600, written atomically. Problems never stop capture: they
// become the `issue` text of the next report.
class ActivityUsageStore {
public:
    static constexpr const char* didChange = notifications::activityUsageDidChange;
    static constexpr const char* appendFailedIssue = "部分时长未能保存，缺失区间保留为未知。";
    static constexpr const char* writeFailedIssue = "部分时长尚未保存；当前只显示仍可读取的观测。";
    static constexpr const char* overlapIssue = "时钟或记录顺序发生变化，重叠区间没有计入。";
    static constexpr const char* unreadableIssue = "部分时长记录暂时无法读取，缺失区间保留为未知。";

    // Far above any real day: a switch every second all day long, at a few
    // hundred bytes an interval, takes about 30 MB.
    static constexpr uint64_t kMaxDayFileBytes = 64u << 20;

    // Touches no file. `clock` dates the names of damaged files set aside.
    explicit ActivityUsageStore(std::filesystem::path rootURL, const Clock& clock = SystemClock::shared(),
                                NotificationCenter& center = NotificationCenter::shared());
    ActivityUsageStore(const ActivityUsageStore&) = delete;
    ActivityUsageStore& operator=(const ActivityUsageStore&) = delete;

    const std::filesystem::path& rootURL() const { return rootURL_; }
    // The file of day `day` under the root.
    std::filesystem::path dayFileURL(int64_t day) const;

    // Adds one interval, split at UTC midnights; invalid intervals are ignored
    // and pieces overlapping the stored ones are dropped (with the overlap
    // issue). A day file that cannot be decoded is moved aside
    // ("day-N.json.damaged-<time>") and the day starts afresh; so is, on any
    // read, a link (never followed), a folder or a file over kMaxDayFileBytes
    // in its place. On failure sets
    // the append issue, posts and rethrows (std::system_error, DecodingError,
    // ActivityUsageStoreError).
    void append(const ActivityUsageInterval& interval);
    // Writes the cached day if it has unwritten changes; throws the write error
    // (the data stays cached and is written again by the next flush).
    void flush();
    // The intervals between `from` and `to`, including those not yet written.
    // Unreadable days count as unknown time and set the issue. Never throws.
    ActivityUsageReport report(Timestamp from, Timestamp to);
    // Deletes the root folder with every day file and resets the store.
    // Throws std::filesystem::filesystem_error, leaving the store as it was.
    void clearAllHistory();

    // Told, on the failing call's thread, when an append or a flush fails
    // after the previous one succeeded (so a full disk is told once, not at
    // every pulse), with the issue text and the error's text.
    using FailureHandler = std::function<void(const std::string& issue, const std::string& description)>;
    // A call of the previous handler in flight ends before this returns, so a
    // cleared handler is never called afterwards. The handler must not call
    // the store.
    void setFailureHandler(FailureHandler handler);

private:
    struct Partition {
        int64_t schemaVersion = 1;
        std::vector<ActivityUsageInterval> intervals;
    };

    void appendValidIntervalLocked(const ActivityUsageInterval& interval, int& posts);
    void flushLocked(int& posts);
    Partition load(int64_t day) const;
    // load(), but a file that cannot be decoded is set aside and the day starts empty.
    Partition loadForAppend(int64_t day) const;
    void postTimes(int posts);
    // Marks the outcome of an append or flush; true when a failure starts a streak.
    bool noteOutcome(bool failed);
    void reportFailure(const std::string& issue, std::exception_ptr error);

    const std::filesystem::path rootURL_;
    const Clock& clock_;
    NotificationCenter& center_;

    std::mutex mutex_;
    std::optional<int64_t> cachedDay_;
    Partition cachedPartition_;
    bool dirty_ = false;
    std::optional<Timestamp> lastFlushAt_;
    std::optional<std::string> writeIssue_;
    bool failing_ = false;

    std::mutex failureHandlerMutex_;
    FailureHandler failureHandler_;
};

}  // namespace quenby
