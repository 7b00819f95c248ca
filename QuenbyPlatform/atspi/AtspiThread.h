#pragma once

// The one thread that talks to libatspi (libatspi is not thread-safe): it runs
// its own GLib main context, which also delivers AT-SPI events, and lives as
// long as the process. `shared`, `post`, `call`, `stalled` and `initialized`
// may be used from any thread; `Busy`, `attachedSource` and `removeSource`
// only on the AT-SPI thread itself.

#include <glib.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <future>
#include <thread>
#include <utility>

namespace quenby::platform::atspi {

// Longest wait for one application's answer. libatspi's default start-up
// grace (15 s for an application that registered recently) is switched off:
// a capture that runs out of time is retried later instead.
constexpr int kCallTimeoutMilliseconds = 250;

inline int64_t steadyMicroseconds() {
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

class AtspiThread {
public:
    // The process-wide thread, started on first use. It lives until the process
    // ends because libatspi's state is process-wide too.
    static AtspiThread& shared();

    bool onThread() const { return std::this_thread::get_id() == threadId_; }

    // Marks the thread busy while alive (tasks, event handlers; nests).
    class Busy {
    public:
        Busy();
        ~Busy();
        Busy(const Busy&) = delete;
        Busy& operator=(const Busy&) = delete;
    };

    // Whether one task has held the thread past the stall budget. Any thread.
    bool stalled() const;

    GMainContext* context() const { return context_; }

    // Runs `task` on the thread later.
    void post(std::function<void()> task);

    // Runs `task` on the thread about `seconds` from now, on GLib's
    // whole-second timer, which shares its wake-up with the thread's other
    // such timers.
    void postWithin(unsigned seconds, std::function<void()> task);

    // Runs `task` on the thread and returns its result.
    template <class F>
    auto call(F&& task) -> decltype(task()) {
        if (onThread()) return task();
        using R = decltype(task());
        std::packaged_task<R()> packaged(std::forward<F>(task));
        auto future = packaged.get_future();
        post([&packaged] { packaged(); });
        return future.get();
    }

    // Whether atspi_init found a bus. Without one libatspi must not be called
    // again (it aborts); every read then answers nothing.
    bool initialized() const { return initialized_; }

private:
    AtspiThread();
    void attach(GSource* source, std::function<void()> task);

    GMainContext* context_ = nullptr;
    GMainLoop* loop_ = nullptr;
    std::thread::id threadId_;
    bool initialized_ = false;
    int busyDepth_ = 0;  // on the thread only
    std::atomic<int64_t> busySince_{0};
};

// A source run by the AT-SPI thread's loop; the reference returned is the caller's.
GSource* attachedSource(GSource* source, GSourceFunc callback, void* data);

// Stops a source the caller holds a reference to, if any.
void removeSource(GSource*& source);

}  // namespace quenby::platform::atspi
