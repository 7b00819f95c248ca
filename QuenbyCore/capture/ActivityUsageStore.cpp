#include "QuenbyCore/capture/ActivityUsageStore.h"

#include <algorithm>
#include <system_error>

#include "QuenbyCore/foundation/ErrorText.h"
#include "QuenbyCore/foundation/FileIO.h"
#include "QuenbyCore/foundation/Json.h"

namespace quenby {

namespace fs = std::filesystem;

namespace {

constexpr int64_t kSecondsPerDay = 86'400;
constexpr double kFlushEverySeconds = 60.0;

Timestamp dayStart(int64_t day) { return Timestamp::fromWholeUnixSeconds(day * kSecondsPerDay); }

// Day files keep whole seconds; an interval that would read back with its end
// on its start would make the whole day unreadable, so it is not written.
bool survivesRounding(const ActivityUsageInterval& interval) {
    return interval.end().wholeUnixSeconds() > interval.start().wholeUnixSeconds();
}

}  // namespace

ActivityUsageStore::ActivityUsageStore(fs::path rootURL, const Clock& clock, NotificationCenter& center)
    : rootURL_(std::move(rootURL)), clock_(clock), center_(center) {}

fs::path ActivityUsageStore::dayFileURL(int64_t day) const {
    return rootURL_ / ("day-" + std::to_string(day) + ".json");
}

void ActivityUsageStore::postTimes(int posts) {
    for (int i = 0; i < posts; ++i) center_.post(didChange, rootURL_.string());
}

void ActivityUsageStore::append(const ActivityUsageInterval& interval) {
    int posts = 0;
    bool startsStreak = false;
    try {
        std::lock_guard lock(mutex_);
        try {
            appendValidIntervalLocked(interval, posts);
        } catch (...) {
            writeIssue_ = appendFailedIssue;
            ++posts;
            startsStreak = noteOutcome(true);
            throw;
        }
        noteOutcome(false);
    } catch (...) {
        postTimes(posts);
        if (startsStreak) reportFailure(appendFailedIssue, std::current_exception());
        throw;
    }
    postTimes(posts);
}

bool ActivityUsageStore::noteOutcome(bool failed) {
    const bool startsStreak = failed && !failing_;
    failing_ = failed;
    return startsStreak;
}

void ActivityUsageStore::reportFailure(const std::string& issue, std::exception_ptr error) {
    const std::string description = describeException(error);
    std::lock_guard lock(failureHandlerMutex_);
    if (failureHandler_) failureHandler_(issue, description);
}

void ActivityUsageStore::setFailureHandler(FailureHandler handler) {
    std::lock_guard lock(failureHandlerMutex_);
    failureHandler_ = std::move(handler);
}

void ActivityUsageStore::appendValidIntervalLocked(const ActivityUsageInterval& interval, int& posts) {
    if (!interval.isValid()) return;
    Timestamp cursor = interval.start();
    while (cursor < interval.end()) {
        const int64_t day = unixDayNumber(cursor);
        const Timestamp upper = std::min(dayStart(day + 1), interval.end());
        if (cachedDay_ != day) {
            flushLocked(posts);
            Partition loaded = loadForAppend(day);
            cachedDay_ = day;
            cachedPartition_ = std::move(loaded);
        }
        if (auto piece = interval.clipped(std::max(cursor, interval.start()), upper)) {
            auto& intervals = cachedPartition_.intervals;
            bool handled = false;
            if (!intervals.empty()) {
                auto& last = intervals.back();
                if (piece->start() < last.end()) {
                    writeIssue_ = overlapIssue;
                    handled = true;
                } else if (last.end() == piece->start() && last.kind() == piece->kind() &&
                           last.application() == piece->application() && last.contextID() == piece->contextID()) {
                    last.setEnd(piece->end());
                    dirty_ = true;
                    handled = true;
                }
            }
            if (!handled) {
                intervals.push_back(std::move(*piece));
                dirty_ = true;
            }
        }
        cursor = upper;
    }
    if (!lastFlushAt_ || interval.end().secondsSince(*lastFlushAt_) >= kFlushEverySeconds) flushLocked(posts);
}

void ActivityUsageStore::flush() {
    int posts = 0;
    bool startsStreak = false;
    try {
        std::lock_guard lock(mutex_);
        try {
            flushLocked(posts);
        } catch (...) {
            startsStreak = noteOutcome(true);
            throw;
        }
        noteOutcome(false);
    } catch (...) {
        postTimes(posts);
        if (startsStreak) reportFailure(writeFailedIssue, std::current_exception());
        throw;
    }
    postTimes(posts);
}

void ActivityUsageStore::flushLocked(int& posts) {
    if (!dirty_ || !cachedDay_) return;
    try {
        createPrivateDirectories(rootURL_);
        Json intervals = Json::array();
        for (const auto& interval : cachedPartition_.intervals)
            if (survivesRounding(interval)) intervals.push_back(json::encodeValue(interval));
        Json file = Json::object();
        file["intervals"] = std::move(intervals);
        file["schemaVersion"] = cachedPartition_.schemaVersion;
        writeFileAtomically(dayFileURL(*cachedDay_), encodePretty(file), 0600);
    } catch (...) {
        writeIssue_ = writeFailedIssue;
        ++posts;
        throw;
    }
    dirty_ = false;
    writeIssue_.reset();
    lastFlushAt_.reset();
    if (!cachedPartition_.intervals.empty()) lastFlushAt_ = cachedPartition_.intervals.back().end();
    ++posts;
}

ActivityUsageStore::Partition ActivityUsageStore::load(int64_t day) const {
    auto bytes = readStoreFile(dayFileURL(day), clock_.now(), kMaxDayFileBytes);
    if (!bytes) return Partition{};
    Json root = parseJSON(*bytes);
    Partition partition;
    partition.intervals = json::require<std::vector<ActivityUsageInterval>>(root, "intervals");
    partition.schemaVersion = json::require<int64_t>(root, "schemaVersion");
    if (partition.schemaVersion != 1) throw ActivityUsageStoreError(ActivityUsageStoreError::Code::corruptFile);
    Timestamp lower = dayStart(day);
    const Timestamp dayEnd = dayStart(day + 1);
    for (const auto& interval : partition.intervals) {
        if (!interval.isValid() || interval.start() < lower || interval.end() > dayEnd)
            throw ActivityUsageStoreError(ActivityUsageStoreError::Code::corruptFile);
        lower = interval.end();
    }
    return partition;
}

ActivityUsageStore::Partition ActivityUsageStore::loadForAppend(int64_t day) const {
    std::string damage;
    try {
        return load(day);
    } catch (const DecodingError& e) {
        damage = storeFileDamage(e);
    } catch (const ActivityUsageStoreError& e) {
        damage = storeFileDamage(e);
    }
    // Unreadable content (not an I/O failure): keep the file for inspection and
    // start the day afresh, so one bad file does not lose the rest of the day.
    setStoreFileAside(dayFileURL(day), clock_.now(), damage);
    return Partition{};
}

ActivityUsageReport ActivityUsageStore::report(Timestamp from, Timestamp to) {
    if (!(to > from)) return ActivityUsageReport(from, to, {}, std::nullopt);
    std::lock_guard lock(mutex_);
    std::optional<std::string> issue = writeIssue_;
    const int64_t firstDay = unixDayNumber(from);
    const int64_t lastDay = std::max(firstDay, unixDayNumber(to.addingSeconds(-0.001)));
    std::vector<ActivityUsageInterval> collected;
    for (int64_t day = firstDay; day <= lastDay; ++day) {
        if (cachedDay_ == day) {
            collected.insert(collected.end(), cachedPartition_.intervals.begin(), cachedPartition_.intervals.end());
            continue;
        }
        try {
            auto partition = load(day);
            collected.insert(collected.end(), partition.intervals.begin(), partition.intervals.end());
        } catch (...) {
            issue = unreadableIssue;
        }
    }
    return ActivityUsageReport(from, to, std::move(collected), std::move(issue));
}

void ActivityUsageStore::clearAllHistory() {
    {
        std::lock_guard lock(mutex_);
        if (fs::exists(rootURL_)) fs::remove_all(rootURL_);
        cachedDay_.reset();
        cachedPartition_ = Partition{};
        dirty_ = false;
        lastFlushAt_.reset();
        writeIssue_.reset();
    }
    postTimes(1);
}

}  // namespace quenby
