#pragma once

// An eventfd that becomes readable once a thread's stop is requested, so a
// thread that sleeps in poll() wakes for it. Owned by the thread it wakes.

#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>
#include <stop_token>

namespace quenby::platform {

class StopWakeFd {
public:
    explicit StopWakeFd(std::stop_token stop)
        : fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)), onStop_(std::move(stop), Signal{fd_}) {}
    ~StopWakeFd() {
        if (fd_ >= 0) ::close(fd_);
    }
    StopWakeFd(const StopWakeFd&) = delete;
    StopWakeFd& operator=(const StopWakeFd&) = delete;

    // -1 when no eventfd could be made: poll() then ignores it.
    int fd() const { return fd_; }

private:
    struct Signal {
        int fd;
        void operator()() const {
            const uint64_t one = 1;
            if (fd >= 0) (void)!::write(fd, &one, sizeof one);
        }
    };
    int fd_;
    std::stop_callback<Signal> onStop_;  // after fd_: it may fire at once
};

}  // namespace quenby::platform
