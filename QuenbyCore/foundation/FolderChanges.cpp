#include "QuenbyCore/foundation/FolderChanges.h"

#include <algorithm>
#include <array>
#include <cerrno>

#include <sys/inotify.h>
#include <unistd.h>

namespace quenby {

namespace {

constexpr uint32_t kEntryChanges = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO;
constexpr uint32_t kContentChanges = IN_MODIFY | IN_CLOSE_WRITE | IN_ATTRIB;
constexpr uint32_t kWatchLost = IN_Q_OVERFLOW | IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT;

}  // namespace

FolderChanges::~FolderChanges() {
    if (fd_ >= 0) ::close(fd_);
}

bool FolderChanges::start() {
    stop();
    if (fd_ < 0) fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd_ < 0) return false;
    // Whatever is queued belongs to an earlier watch.
    (void)take();
    const uint32_t changes = kEntryChanges | (watched_ == Watched::entriesAndContents ? kContentChanges : 0);
    watch_ = ::inotify_add_watch(fd_, folder_.c_str(),
                                 changes | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR | IN_DONT_FOLLOW);
    return watch_ >= 0;
}

void FolderChanges::stop() {
    if (fd_ >= 0 && watch_ >= 0) (void)::inotify_rm_watch(fd_, watch_);
    watch_ = -1;
}

std::optional<std::vector<std::string>> FolderChanges::take() {
    if (fd_ < 0) return std::nullopt;
    std::vector<std::string> names;
    bool lost = watch_ < 0;
    alignas(inotify_event) std::array<char, 8192> buffer{};
    for (;;) {
        const ssize_t length = ::read(fd_, buffer.data(), buffer.size());
        if (length < 0 && errno == EINTR) continue;
        if (length <= 0) break;  // EAGAIN: nothing more queued
        for (ssize_t offset = 0; offset < length;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer.data() + offset);
            offset += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            // Events of a removed watch may still be queued after a restart.
            if (event->wd != watch_ && !(event->mask & IN_Q_OVERFLOW)) continue;
            if (event->mask & kWatchLost) lost = true;
            // The folder's own mode or owner changed: whether it can be read may have too.
            if ((event->mask & IN_ATTRIB) && event->len == 0) lost = true;
            if ((event->mask & (kEntryChanges | kContentChanges)) && event->len > 0) names.emplace_back(event->name);
        }
    }
    if (lost) {
        stop();
        return std::nullopt;
    }
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    return names;
}

}  // namespace quenby
