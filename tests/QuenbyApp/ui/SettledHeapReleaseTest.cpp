// The heap's free pages go back once after a burst of building or closing,
// and never while the interface is left alone; giving them back never touches
// memory another thread has just mapped.

#include <QApplication>
#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

#include <sys/mman.h>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "QuenbyApp/ui/OffscreenApplication.h"

#include "QuenbyApp/qt/SettledHeapRelease.h"
#include "QuenbyCore/foundation/FileIO.h"
#include "support/TempDir.h"

using quenby::app::SettledHeapRelease;

namespace {

class SettledHeapReleaseTest : public ::testing::Test {
protected:
    void SetUp() override { quenby::testing::offscreenApplication(); }
    // The quiet interval of 0 ends at the loop's next turn.
    void settle() {
        for (int i = 0; i < 3; ++i) QApplication::processEvents();
    }
    int releases = 0;
};

TEST_F(SettledHeapReleaseTest, ABurstOfBuildingOrClosingReleasesOnceAfterItSettles) {
    auto window = std::make_unique<QWidget>();
    auto* layout = new QVBoxLayout(window.get());
    for (int i = 0; i < 5; ++i) layout->addWidget(new QLabel(QString::number(i)));
    window->show();
    settle();

    SettledHeapRelease heap([this] { ++releases; }, 0);
    settle();
    EXPECT_EQ(releases, 0) << "nothing built or closed: nothing to give back";

    // A page of new rows shown at once: one release after the burst.
    auto* page = new QWidget(window.get());
    auto* rows = new QVBoxLayout(page);
    for (int i = 0; i < 20; ++i) rows->addWidget(new QLabel(QString("row %1").arg(i)));
    layout->addWidget(page);
    page->show();
    EXPECT_TRUE(heap.isPending());
    settle();
    EXPECT_EQ(releases, 1);
    EXPECT_FALSE(heap.isPending());

    // Widgets hidden and shown again inside a window are no burst.
    page->hide();
    page->show();
    settle();
    EXPECT_EQ(releases, 1);

    // A window closed is.
    window->hide();
    settle();
    EXPECT_EQ(releases, 2);
    settle();
    EXPECT_EQ(releases, 2);

    // Given back at once, a release still waiting is not repeated.
    page->hide();
    auto* more = new QLabel("more", page);
    page->show();
    more->show();
    EXPECT_TRUE(heap.isPending());
    heap.releaseNow();
    EXPECT_EQ(releases, 3);
    EXPECT_FALSE(heap.isPending());
    settle();
    EXPECT_EQ(releases, 3);
}

// One thread gives back over and over while another maps a file, reads it,
// unmaps it and takes the same addresses for memory it writes, as the
// interface thread does when a font or a plugin goes and a large allocation,
// a thread's stack or a library's data takes its place: no page it wrote may
// change.
TEST(SettledHeapReleaseRace, MemoryMappedWhereAFileWasKeepsWhatWasWritten) {
    constexpr size_t kPage = 4096;
    constexpr size_t kPages = 256;  // 1 MB
    constexpr int kRounds = 300;
    constexpr int kSteps = 20;
    // Low addresses, so that the file's record comes early in the process's
    // mapping list and a reader of it has passed it when the addresses change hands.
    void* const kLow = reinterpret_cast<void*>(0x10000000);
    quenby::testing::TempDir dir;
    const std::filesystem::path path = dir.path() / "Plugin.so";
    std::string bytes(kPages * kPage, '\0');
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 13 + 1);
    quenby::writeFileAtomically(path, bytes);
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);

    // Passes one after another on a thread of their own, counted as they
    // begin and end, the latest one's length kept.
    struct Releaser {
        std::atomic<bool> done{false};
        std::atomic<uint64_t> begun{0};
        std::atomic<uint64_t> ended{0};
        std::atomic<int64_t> lastNs{0};
        std::thread thread{[this] {
            while (!done.load()) {
                begun.fetch_add(1);
                const auto start = std::chrono::steady_clock::now();
                SettledHeapRelease::releaseUnusedMemory();
                lastNs = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start)
                             .count();
                ended.fetch_add(1);
            }
        }};
        ~Releaser() {
            done = true;
            thread.join();
        }
    } releaser;
    const auto mark = [](int round, size_t page) {
        return 0x5a5a'0000'0000'0000ull | (static_cast<uint64_t>(round) << 16) | page;
    };
    int reused = 0;
    size_t changed = 0;
    for (int round = 0; round < kRounds; ++round) {
        void* file = ::mmap(kLow, bytes.size(), PROT_READ, MAP_PRIVATE, fd, 0);
        ASSERT_NE(file, MAP_FAILED);
        unsigned sum = 0;
        for (size_t page = 0; page < kPages; ++page) sum += static_cast<const volatile unsigned char*>(file)[page * kPage];
        EXPECT_NE(sum, 0u);
        // A pass begins while the file is mapped, and the addresses change
        // hands at a point that moves through the pass from round to round.
        for (const uint64_t begun = releaser.begun.load(); releaser.begun.load() == begun;) std::this_thread::yield();
        const auto handOver = std::chrono::steady_clock::now() +
                              std::chrono::nanoseconds(releaser.lastNs.load() * (round % kSteps) / kSteps);
        while (std::chrono::steady_clock::now() < handOver) std::this_thread::yield();
        ::munmap(file, bytes.size());
        void* memory = ::mmap(file, bytes.size(), PROT_READ | PROT_WRITE,
                              MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
        if (memory == MAP_FAILED) continue;  // another thread took the addresses first
        ++reused;
        auto* words = static_cast<volatile uint64_t*>(memory);
        for (size_t page = 0; page < kPages; ++page) words[page * kPage / 8] = mark(round, page);
        // Every pass that could have read the file's mapping is over.
        for (const uint64_t begun = releaser.begun.load(); releaser.ended.load() < begun;) std::this_thread::yield();
        for (size_t page = 0; page < kPages; ++page)
            if (words[page * kPage / 8] != mark(round, page)) ++changed;
        ::munmap(memory, bytes.size());
    }
    ::close(fd);
    EXPECT_GT(reused, kRounds / 2) << "the addresses were rarely reused: the test proves little";
    EXPECT_EQ(changed, 0u) << "pages written after the file was unmapped were zeroed";
}

}  // namespace
