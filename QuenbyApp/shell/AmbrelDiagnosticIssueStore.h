#pragma once

// The runtime issue log: "runtime-issues.jsonl" in the folder "diagnostics" of
// the data root, one compact JSON record per line, only ever appended to. Once
// the file has reached the maximum size it becomes
// "runtime-issues.previous.jsonl" (replacing the older generation) before the
// next record is written.

#include <cstdint>
#include <filesystem>
#include <mutex>

#include "QuenbyApp/common/AmbrelDiagnosticIssue.h"

namespace quenby::app {

// Thread-safe (actor): appends and rotations run one at a time.
class AmbrelDiagnosticIssueStore {
public:
    static constexpr const char* kFileName = "runtime-issues.jsonl";
    static constexpr const char* kPreviousFileName = "runtime-issues.previous.jsonl";
    static constexpr int64_t kMaximumFileSize = 2'097'152;

    // `fileURL` is the issue file itself; nothing is touched here.
    explicit AmbrelDiagnosticIssueStore(std::filesystem::path fileURL, int64_t maximumFileSize = kMaximumFileSize);
    // The store of a data root: "<dataRoot>/diagnostics/runtime-issues.jsonl".
    static std::filesystem::path fileURLForDataRoot(const std::filesystem::path& dataRoot);

    AmbrelDiagnosticIssueStore(const AmbrelDiagnosticIssueStore&) = delete;
    AmbrelDiagnosticIssueStore& operator=(const AmbrelDiagnosticIssueStore&) = delete;

    const std::filesystem::path& fileURL() const { return fileURL_; }
    int64_t maximumFileSize() const { return maximumFileSize_; }

    // Rotates when needed, then appends the record's line (slashes escaped,
    // one line feed). Never throws: a record that cannot be written is dropped
    // and one error line goes to the diagnostics log.
    void append(const AmbrelDiagnosticIssue& issue);

    // The line written for `issue`, line feed included.
    static std::string encodeLine(const AmbrelDiagnosticIssue& issue);

private:
    void rotateIfNeeded();  // throws std::filesystem::filesystem_error

    const std::filesystem::path fileURL_;
    const int64_t maximumFileSize_;
    std::mutex mutex_;
};

}  // namespace quenby::app
