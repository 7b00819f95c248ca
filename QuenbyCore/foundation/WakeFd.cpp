#include "QuenbyCore/foundation/WakeFd.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>

namespace quenby {

void WakeFd::Signal::operator()() const {
    // Adding 1 cannot overflow a counter that drain() resets, so a wake is never lost.
    const uint64_t one = 1;
    if (fd >= 0) (void)!::write(fd, &one, sizeof one);
}

WakeFd::WakeFd() : fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

WakeFd::WakeFd(std::stop_token stop) : WakeFd() { onStop_.emplace(std::move(stop), Signal{fd_}); }

WakeFd::~WakeFd() {
    onStop_.reset();  // waits for a callback running on another thread, so it never writes to a closed descriptor
    if (fd_ >= 0) ::close(fd_);
}

void WakeFd::wake() const { Signal{fd_}(); }

bool WakeFd::drain() const {
    uint64_t count = 0;
    return fd_ >= 0 && ::read(fd_, &count, sizeof count) == static_cast<ssize_t>(sizeof count);
}

}  // namespace quenby
