#pragma once

// A descriptor that a thread sleeping in poll() waits on beside its others,
// so that another thread can end the sleep: by wake(), or by a stop request
// when it was made with a stop token. Every poll loop that must end on stop
// or on new work uses this one (an eventfd, close-on-exec, non-blocking).

#include <optional>
#include <stop_token>

namespace quenby {

class WakeFd {
public:
    // Woken only by wake(). When no eventfd could be made, fd() is -1 and
    // errno is left as eventfd set it.
    WakeFd();
    // Woken by wake() and once `stop` is requested (at once when it already is).
    explicit WakeFd(std::stop_token stop);
    ~WakeFd();
    WakeFd(const WakeFd&) = delete;
    WakeFd& operator=(const WakeFd&) = delete;

    // The descriptor to poll for POLLIN; -1 when none could be made (poll() skips it).
    int fd() const { return fd_; }
    // Makes fd() readable until drain(). Thread-safe, never blocks, never fails.
    void wake() const;
    // Makes fd() unreadable again; whether it had been woken. Never blocks.
    bool drain() const;

private:
    struct Signal {
        int fd;
        void operator()() const;
    };
    int fd_;
    std::optional<std::stop_callback<Signal>> onStop_;  // after fd_: it may fire at once
};

}  // namespace quenby
