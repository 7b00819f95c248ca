#pragma once

// Building a window or a page, and closing one, leaves resident memory the
// program no longer uses: free pages the allocator keeps for later, and the
// pages of files mapped read-only that the work touched: the font files
// drawing new characters read (the CJK fonts are large, each character's
// outline in a page of its own, and the glyphs drawn are cached apart), and
// the code and constant data of the program and its libraries that building
// and start-up ran. The kernel maps such pages in blocks around each one
// touched, so a burst leaves far more resident than it used. Once the
// interface has been quiet for a moment after such a burst (widgets shown for
// the first time, a window hidden), the free heap goes back to the system and
// those file pages are unmapped, to be mapped again from the page cache when
// they are next needed: the working set of a program left in the background
// is what it runs while idle. This is done on a thread of its own. Nothing
// happens while nothing is built or closed, so the idle program is not woken
// for it. Main thread only.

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
    // Gives back now, in place of a release still waiting.
    void releaseNow();

    struct MappedRange {
        uintptr_t begin = 0;
        uintptr_t end = 0;
        bool operator==(const MappedRange&) const = default;
    };
    // The resident, private, never-written mappings of files still on disk
    // in a /proc/PID/smaps text (read-only or executable, no anonymous page):
    // pages that hold nothing but the file's bytes, dropped without loss.
    static std::vector<MappedRange> cleanFileMappings(std::string_view smaps);

    // The allocator's free pages in every arena, and this process's clean
    // file pages, back to the system. Blocking: not on the main thread.
    static void releaseUnusedMemory();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::function<void()> release_;
    std::unique_ptr<SerialQueue> worker_;
    QTimer timer_;
};

}  // namespace quenby::app
