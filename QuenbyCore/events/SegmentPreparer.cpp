#include "QuenbyCore/events/SegmentPreparer.h"

#include <cerrno>
#include <exception>
#include <system_error>

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include "QuenbyCore/events/SegmentFolder.h"
#include "QuenbyCore/foundation/FileIO.h"

namespace quenby {

namespace fs = std::filesystem;

SegmentPreparer::SegmentPreparer(fs::path segments, Runner runner) : shared_(std::make_shared<Shared>()) {
    shared_->staging = segments / stagingName;
    shared_->segments = std::move(segments);
    if (runner) {
        runner_ = std::move(runner);
    } else {
        // A job starts only once the last one has settled, so the join is at most its last steps.
        runner_ = [this](std::function<void()> job) {
            if (thread_.joinable()) thread_.join();
            thread_ = std::jthread(std::move(job));
        };
    }
}

SegmentPreparer::~SegmentPreparer() {
    settle();
    if (thread_.joinable()) thread_.join();
}

std::unique_lock<std::mutex> SegmentPreparer::settle() {
    std::unique_lock lock(shared_->mutex);
    ++shared_->generation;
    shared_->changed.wait(lock, [&] { return shared_->state != State::running; });
    if (shared_->state == State::pending) shared_->state = State::none;
    return lock;
}

void SegmentPreparer::prepare(uint64_t roomBytes) {
    uint64_t generation = 0;
    {
        std::lock_guard lock(shared_->mutex);
        if (shared_->state != State::none) return;
        shared_->state = State::pending;
        generation = shared_->generation;
    }
    try {
        runner_([shared = shared_, generation, roomBytes] { run(shared, generation, roomBytes); });
    } catch (const std::exception&) {
        // No thread to be had: the next segment is made as it opens.
        std::lock_guard lock(shared_->mutex);
        if (shared_->generation == generation && shared_->state == State::pending) shared_->state = State::none;
    }
}

void SegmentPreparer::run(const std::shared_ptr<Shared>& shared, uint64_t generation, uint64_t roomBytes) {
    {
        std::lock_guard lock(shared->mutex);
        if (shared->generation != generation || shared->state != State::pending) return;
        shared->state = State::running;
    }
    bool made = false;
    try {
        made = make(*shared, roomBytes);
    } catch (const std::exception&) {
    }
    std::lock_guard lock(shared->mutex);
    shared->state = made ? State::ready : State::none;
    shared->changed.notify_all();
}

bool SegmentPreparer::make(const Shared& shared, uint64_t roomBytes) {
    std::error_code ignored;
    fs::remove_all(shared.staging, ignored);  // what a failed or interrupted preparation left
    if (::mkdir(shared.staging.c_str(), 0700) != 0) return false;
    const fs::path file = shared.staging / SegmentFolder::eventsFileName;
    const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    bool made = fd >= 0 && SegmentFolder::writeRoom(fd, 0, roomBytes) == roomBytes && ::fdatasync(fd) == 0;
    if (fd >= 0 && ::close(fd) != 0) made = false;
    if (!made) {
        fs::remove_all(shared.staging, ignored);
        return false;
    }
    // The folder's entry, and its file's, are on storage before it is used:
    // the rename into place is then the one change left to sync.
    fsyncDirectory(shared.staging);
    fsyncDirectory(shared.segments);
    return true;
}

bool SegmentPreparer::take(const fs::path& directory) {
    std::lock_guard lock(shared_->mutex);
    if (shared_->state != State::ready) return false;
    if (::renameat2(AT_FDCWD, shared_->staging.c_str(), AT_FDCWD, directory.c_str(), RENAME_NOREPLACE) != 0) {
        // Something took the name meanwhile: the folder waits for the next new segment.
        if (errno == EEXIST) return false;
        shared_->state = State::none;
        std::error_code ignored;
        fs::remove_all(shared_->staging, ignored);
        return false;
    }
    shared_->state = State::none;
    fsyncDirectory(shared_->segments);
    return true;
}

void SegmentPreparer::discard() {
    {
        const std::unique_lock lock = settle();
        shared_->state = State::none;
        std::error_code ignored;
        fs::remove_all(shared_->staging, ignored);
    }
    if (thread_.joinable()) thread_.join();
}

}  // namespace quenby
