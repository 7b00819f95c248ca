#pragma once

// The runtime issue log: "runtime-issues.jsonl" in the folder "diagnostics" of
// the data root, one compact JSON record per line, only ever appended to. Once
// the file has reached the maximum size it becomes
// "runtime-issues.previous.jsonl" (replacing the older generation) before the
// next record is written.
//
// A failure that repeats (a retried job failing the same way each time) is
// one record, not one per try. Records that cannot be written (a full disk)
// wait in memory, a bounded number of them, and are written in order once
// writing works again; they are lost if the process ends first.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <tuple>

#include "QuenbyApp/common/AmbrelDiagnosticIssue.h"

namespace quenby::app {

// Thread-safe (actor): appends and rotations run one at a time.
class AmbrelDiagnosticIssueStore {
public:
    static constexpr const char* kFileName = "runtime-issues.jsonl";
    static constexpr const char* kPreviousFileName = "runtime-issues.previous.jsonl";
    static constexpr int64_t kMaximumFileSize = 2'097'152;
    // An issue with the category, summary, detail and impact of one told less
    // than this long before it (by `occurredAt`) repeats it: it is not written
    // again, and the repetition counts as the newest telling.
    static constexpr double kRepeatWindowSeconds = 3600;
    // Records waiting for the file to be writable; further ones are dropped.
    static constexpr size_t kMaximumHeldIssues = 64;

    // `fileURL` is the issue file itself; nothing is touched here.
    explicit AmbrelDiagnosticIssueStore(std::filesystem::path fileURL, int64_t maximumFileSize = kMaximumFileSize);
    // The store of a data root: "<dataRoot>/diagnostics/runtime-issues.jsonl".
    static std::filesystem::path fileURLForDataRoot(const std::filesystem::path& dataRoot);

    AmbrelDiagnosticIssueStore(const AmbrelDiagnosticIssueStore&) = delete;
    AmbrelDiagnosticIssueStore& operator=(const AmbrelDiagnosticIssueStore&) = delete;

    const std::filesystem::path& fileURL() const { return fileURL_; }
    int64_t maximumFileSize() const { return maximumFileSize_; }

    // Unless `issue` repeats a recent one, rotates when needed and appends its
    // line (slashes escaped, one line feed) after any held records. Never
    // throws: a record that cannot be written is held, and the diagnostics
    // log gets one error line when writing starts failing, not one per record.
    void append(const AmbrelDiagnosticIssue& issue);
    // Writes the held records if the file can be written now. Never throws.
    void saveHeld();
    // How many records wait to be written.
    size_t heldCount() const;

    // The line written for `issue`, line feed included.
    static std::string encodeLine(const AmbrelDiagnosticIssue& issue);

private:
    using IssueKey = std::tuple<std::string, std::string, std::string, AmbrelDiagnosticIssue::Impact>;

    void rotateIfNeeded();  // throws std::filesystem::filesystem_error
    // Throws the file system's error; a failed write leaves no part of the line.
    void writeLocked(const AmbrelDiagnosticIssue& issue);
    void writeHeldLocked();
    // Whether `issue` repeats one told within the window; remembers it either way.
    bool isRepeatLocked(const AmbrelDiagnosticIssue& issue);

    const std::filesystem::path fileURL_;
    const int64_t maximumFileSize_;
    mutable std::mutex mutex_;
    std::map<IssueKey, Timestamp> lastTold_;
    std::deque<AmbrelDiagnosticIssue> held_;
    bool failing_ = false;   // the last write failed
    bool dropping_ = false;  // a record was dropped since writing last worked
};

}  // namespace quenby::app
