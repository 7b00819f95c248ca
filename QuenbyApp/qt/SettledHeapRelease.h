#pragma once

// Building a window or a page, and closing one, leaves free pages in the
// allocator's arenas that it keeps for later. Once the interface has been
// quiet for a moment after such a burst (widgets shown for the first time, a
// window hidden, such as the setup sheet once setup is done), a thread of this
// object's trims the heap: that memory goes back to the system. Nothing else
// is unmapped or dropped: the clean pages of files mapped read-only (fonts,
// code) belong to the page cache, which the kernel reclaims under pressure,
// and dropping them would only cost faults when they are next used. Nothing
// happens while nothing is built or closed, so the idle program is not woken
// for it. Main thread only.

#include <QObject>
#include <QTimer>

#include <functional>
#include <memory>

namespace quenby {
class SerialQueue;
}

namespace quenby::app {

class SettledHeapRelease final : public QObject {
public:
    static constexpr int kQuietMs = 2000;

    // Watches the whole application (installs itself on qApp). Without
    // `release`, the free heap is given back on a thread of this object's.
    explicit SettledHeapRelease(std::function<void()> release = {}, int quietMs = kQuietMs);
    ~SettledHeapRelease() override;
    SettledHeapRelease(const SettledHeapRelease&) = delete;
    SettledHeapRelease& operator=(const SettledHeapRelease&) = delete;

    bool isPending() const { return timer_.isActive(); }
    // Gives back now, in place of a release still waiting.
    void releaseNow();

    // The allocator's free pages in every arena back to the system. Touches
    // no mapping it did not allocate, so it is safe beside threads that map
    // and unmap. Blocking: not on the main thread.
    static void releaseUnusedMemory();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::function<void()> release_;
    std::unique_ptr<SerialQueue> worker_;
    QTimer timer_;
};

}  // namespace quenby::app
