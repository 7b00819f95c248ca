#include "QuenbyPlatform/InotifyFolderWatcher.h"

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <system_error>

#include "QuenbyCore/foundation/FileIO.h"
#include "QuenbyCore/foundation/Log.h"
#include "QuenbyCore/foundation/WakeFd.h"

namespace quenby::platform {

namespace {

// Entries written, replaced or removed, attributes, and the folder itself renamed.
constexpr uint32_t watchedEvents = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_CLOSE_WRITE |
                                   IN_ATTRIB | IN_MOVE_SELF;

const Logger& watcherLog() {
    static const Logger logger("platform.folder-watcher");
    return logger;
}

}  // namespace

InotifyFolderWatcher::InotifyFolderWatcher(std::filesystem::path folder, std::function<void()> onChange,
                                           Scheduler& deliverOn)
    : folder_(std::move(folder)), onChange_(std::move(onChange)), deliverOn_(deliverOn) {}

InotifyFolderWatcher::~InotifyFolderWatcher() {
    alive_.retire();
    if (thread_.joinable()) {
        thread_.request_stop();
        wake_->wake();
        thread_.join();
    }
    if (inotify_ >= 0) ::close(inotify_);
}

bool InotifyFolderWatcher::start() {
    if (thread_.joinable()) return true;
    // The watched folders hold private data: missing ones are made 0700 from
    // the start; an existing folder keeps its mode.
    std::error_code error;
    if (!std::filesystem::is_directory(folder_, error)) {
        try {
            createPrivateDirectories(folder_);
        } catch (const std::system_error&) {
            return false;
        }
    }
    if (inotify_ < 0) inotify_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (!wake_ || wake_->fd() < 0) wake_.emplace();
    if (inotify_ < 0 || wake_->fd() < 0) return false;
    if (::inotify_add_watch(inotify_, folder_.c_str(), watchedEvents | IN_ONLYDIR) < 0) {
        watcherLog().error("cannot watch a folder: errno " + std::to_string(errno));
        return false;
    }
    thread_ = std::jthread([this](std::stop_token stop) { run(stop); });
    return true;
}

void InotifyFolderWatcher::run(std::stop_token stop) {
    alignas(inotify_event) std::array<char, 16384> buffer{};
    OwnerGuard::Token alive = alive_;
    while (!stop.stop_requested()) {
        std::array<pollfd, 2> fds{{{inotify_, POLLIN, 0}, {wake_->fd(), POLLIN, 0}}};
        // Sleeps until the folder changes or the destructor wakes it: an idle
        // program is not woken every second.
        const int ready = ::poll(fds.data(), fds.size(), -1);
        if (ready < 0 && errno != EINTR) return;
        if (stop.stop_requested()) return;
        if (ready <= 0 || !(fds[0].revents & POLLIN)) continue;
        const ssize_t length = ::read(inotify_, buffer.data(), buffer.size());
        if (length <= 0) continue;
        for (ssize_t offset = 0; offset < length;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer.data() + offset);
            offset += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            // The watch ended (the folder is gone); a lost batch still counts as a change.
            if ((event->mask & IN_IGNORED) && !(event->mask & IN_Q_OVERFLOW)) continue;
            deliverOn_.post([alive, onChange = onChange_] {
                if (OwnerGuard::alive(alive)) onChange();
            });
        }
    }
}

FolderChangeWatcherFactory InotifyFolderWatcher::factory(Scheduler& deliverOn) {
    return [&deliverOn](const std::filesystem::path& folder, std::function<void()> onChange) {
        return std::unique_ptr<FolderChangeWatcher>(
            std::make_unique<InotifyFolderWatcher>(folder, std::move(onChange), deliverOn));
    };
}

}  // namespace quenby::platform
