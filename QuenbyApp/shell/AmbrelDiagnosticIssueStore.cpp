#include "QuenbyApp/shell/AmbrelDiagnosticIssueStore.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "QuenbyApp/common/AmbrelLog.h"
#include "QuenbyCore/foundation/FileIO.h"

namespace quenby::app {

namespace fs = std::filesystem;

namespace {
// Distinct issues remembered for telling repeats; the oldest told goes first.
constexpr size_t kRememberedIssues = 256;
}  // namespace

AmbrelDiagnosticIssueStore::AmbrelDiagnosticIssueStore(fs::path fileURL, int64_t maximumFileSize)
    : fileURL_(std::move(fileURL)), maximumFileSize_(maximumFileSize) {}

fs::path AmbrelDiagnosticIssueStore::fileURLForDataRoot(const fs::path& dataRoot) {
    return dataRoot / "diagnostics" / kFileName;
}

std::string AmbrelDiagnosticIssueStore::encodeLine(const AmbrelDiagnosticIssue& issue) {
    return writeJSON(json::encodeValue(issue), {.pretty = false, .escapeSlashes = true}) + "\n";
}

void AmbrelDiagnosticIssueStore::rotateIfNeeded() {
    std::error_code ec;
    const auto size = fs::file_size(fileURL_, ec);
    if (ec) return;  // no file yet, or no size to read
    if (static_cast<int64_t>(size) < maximumFileSize_) return;
    const fs::path previous = fileURL_.parent_path() / kPreviousFileName;
    fs::remove(previous, ec);  // a failure shows in the rename below
    fs::rename(fileURL_, previous);
}

void AmbrelDiagnosticIssueStore::writeLocked(const AmbrelDiagnosticIssue& issue) {
    rotateIfNeeded();
    createPrivateDirectories(fileURL_.parent_path());
    const std::string bytes = encodeLine(issue);
    const int fd = ::open(fileURL_.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        if (errno != ENOENT) throw std::system_error(errno, std::generic_category(), "open issue log");
        writeFileAtomically(fileURL_, bytes, 0600);
        return;
    }
    struct stat before {};
    const bool sized = ::fstat(fd, &before) == 0;
    // Opened for appending, so every write lands at the end whatever the offset says.
    const size_t written = writeAll(fd, bytes, sized ? static_cast<uint64_t>(before.st_size) : 0);
    if (written < bytes.size()) {
        const int error = errno;
        // The line is written again later: what part of it got in goes.
        if (sized && written > 0) (void)::ftruncate(fd, before.st_size);
        ::close(fd);
        throw std::system_error(error, std::generic_category(), "write issue log");
    }
    ::close(fd);  // a failed close is ignored: the bytes were handed over
}

void AmbrelDiagnosticIssueStore::writeHeldLocked() {
    const size_t wasHeld = held_.size();
    while (!held_.empty()) {
        try {
            writeLocked(held_.front());
        } catch (const std::exception& e) {
            if (!failing_) AmbrelLog::diagnostics().error("Could not persist runtime issue: " + privateValue(e.what()));
            failing_ = true;
            return;
        }
        held_.pop_front();
    }
    if (failing_)
        AmbrelLog::diagnostics().notice("Runtime issues written again, " + std::to_string(wasHeld) +
                                        " of them held while writing failed");
    failing_ = false;
    dropping_ = false;
}

bool AmbrelDiagnosticIssueStore::isRepeatLocked(const AmbrelDiagnosticIssue& issue) {
    const Timestamp at = issue.occurredAt;
    std::erase_if(lastTold_, [at](const auto& entry) { return at.secondsSince(entry.second) >= kRepeatWindowSeconds; });
    IssueKey key{issue.category, issue.summary, issue.detail, issue.impact};
    auto found = lastTold_.find(key);
    const bool repeat = found != lastTold_.end();
    if (repeat) {
        found->second = std::max(found->second, at);
        return true;
    }
    if (lastTold_.size() >= kRememberedIssues)
        lastTold_.erase(std::min_element(lastTold_.begin(), lastTold_.end(),
                                         [](const auto& a, const auto& b) { return a.second < b.second; }));
    lastTold_.emplace(std::move(key), at);
    return false;
}

void AmbrelDiagnosticIssueStore::append(const AmbrelDiagnosticIssue& issue) {
    std::lock_guard lock(mutex_);
    if (isRepeatLocked(issue)) return;
    if (held_.size() >= kMaximumHeldIssues) writeHeldLocked();
    if (held_.size() >= kMaximumHeldIssues) {
        // The oldest held records tell how the trouble began: they stay.
        if (!dropping_) AmbrelLog::diagnostics().error("Runtime issues dropped: too many wait to be written");
        dropping_ = true;
        return;
    }
    held_.push_back(issue);
    writeHeldLocked();
}

void AmbrelDiagnosticIssueStore::saveHeld() {
    std::lock_guard lock(mutex_);
    writeHeldLocked();
}

size_t AmbrelDiagnosticIssueStore::heldCount() const {
    std::lock_guard lock(mutex_);
    return held_.size();
}

}  // namespace quenby::app
