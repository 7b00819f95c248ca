#pragma once

// Building a window or a page, and closing one, leaves resident memory the
// program no longer uses: free pages the allocator keeps for later, and the
// pages of the font files that drawing new characters touched (the CJK fonts
// are large, each character's outline in a page of its own, and the glyphs
// drawn are cached apart). Once the interface has been quiet for a moment
// after such a burst (widgets shown for the first time, a window hidden), the
// free heap goes back to the system and the font files' pages are unmapped, to
// be mapped again from the page cache when a new character needs them. This is
// done on a thread of its own. Nothing happens while nothing is built or
// closed, so the idle program is not woken for it. Main thread only.

#include <QObject>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

namespace quenby {
class SerialQueue;
}

namespace quenby::app {

class SettledHeapRelease final : public QObject {
public:
    static constexpr int kQuietMs = 2000;

    // Watches the whole application (installs itself on qApp). Without
    // `release`, the free heap and the font pages are given back on a
    // thread of this object's.
    explicit SettledHeapRelease(std::function<void()> release = {}, int quietMs = kQuietMs);
    ~SettledHeapRelease() override;
    SettledHeapRelease(const SettledHeapRelease&) = delete;
    SettledHeapRelease& operator=(const SettledHeapRelease&) = delete;

    bool isPending() const { return timer_.isActive(); }

    struct MappedRange {
        uintptr_t begin = 0;
        uintptr_t end = 0;
        bool operator==(const MappedRange&) const = default;
    };
    // The read-only, private mappings of font files in a /proc/PID/maps text:
    // pages that hold nothing but the file's bytes, dropped without loss.
    static std::vector<MappedRange> fontFileMappings(std::string_view maps);

    // The allocator's free pages in every arena, and this process's font-file
    // pages, back to the system. Blocking: not on the main thread.
    static void releaseUnusedMemory();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::function<void()> release_;
    std::unique_ptr<SerialQueue> worker_;
    QTimer timer_;
};

}  // namespace quenby::app
