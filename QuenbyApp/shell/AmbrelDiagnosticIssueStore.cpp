#include "QuenbyApp/shell/AmbrelDiagnosticIssueStore.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "QuenbyApp/common/AmbrelLog.h"
#include "QuenbyCore/foundation/FileIO.h"

namespace quenby::app {

namespace fs = std::filesystem;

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

void AmbrelDiagnosticIssueStore::append(const AmbrelDiagnosticIssue& issue) {
    std::lock_guard lock(mutex_);
    try {
        rotateIfNeeded();
        createPrivateDirectories(fileURL_.parent_path());
        const std::string bytes = encodeLine(issue);
        const int fd = ::open(fileURL_.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0) {
            if (errno != ENOENT) throw std::system_error(errno, std::generic_category(), "open issue log");
            writeFileAtomically(fileURL_, bytes, 0600);
            return;
        }
        size_t written = 0;
        while (written < bytes.size()) {
            const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
            if (n < 0) {
                if (errno == EINTR) continue;
                const int error = errno;
                ::close(fd);
                throw std::system_error(error, std::generic_category(), "write issue log");
            }
            written += static_cast<size_t>(n);
        }
        ::close(fd);  // a failed close is ignored: the bytes were handed over
    } catch (const std::exception& e) {
        AmbrelLog::diagnostics().error("Could not persist runtime issue: " + privateValue(e.what()));
    }
}

}  // namespace quenby::app
