#include "QuenbyPlatform/InotifyFolderWatcher.h"

#include <chrono>
#include <fstream>
#include <thread>

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "support/TempDir.h"

namespace quenby::platform {
namespace {

using quenby::testing::TempDir;

// Reports of a real inotify watch, delivered on a manual scheduler that the
// test drains; the watcher's own thread posts them.
struct WatcherHarness {
    TempDir dir;
    ManualClock clock{Timestamp::fromWholeUnixSeconds(1'800'000'000)};
    ManualScheduler main{clock};
    int reports = 0;

    std::unique_ptr<InotifyFolderWatcher> watcher(const std::filesystem::path& folder) {
        return std::make_unique<InotifyFolderWatcher>(folder, [this] { ++reports; }, main);
    }
    // Waits until `total` reports were posted by the watcher's thread (it
    // reads the kernel's queue as soon as it fills), then delivers them.
    void deliver(int total) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (reports + static_cast<int>(main.pendingCount()) < total &&
               std::chrono::steady_clock::now() < deadline) {
            std::this_thread::yield();
        }
        main.runUntilIdle();
    }
    static void write(const std::filesystem::path& path, const std::string& text) {
        std::ofstream(path, std::ios::binary) << text;
    }
};

TEST(InotifyFolderWatcher, CreatesTheFolderAndReportsEntriesButNotSubfolderContents) {
    WatcherHarness h;
    const auto folder = h.dir / "data" / "memories";
    auto watcher = h.watcher(folder);
    ASSERT_TRUE(watcher->start());
    EXPECT_TRUE(std::filesystem::is_directory(folder));
    EXPECT_TRUE(watcher->isWatching());

    std::filesystem::create_directory(folder / "resources");  // one entry created
    h.deliver(1);
    EXPECT_EQ(h.reports, 1);

    // Inside the subfolder: unseen. Then a file in the folder: created and closed after writing.
    WatcherHarness::write(folder / "resources" / "m.md", "x");
    WatcherHarness::write(folder / "index.json", "{}");
    h.deliver(3);
    EXPECT_EQ(h.reports, 3);

    // An atomic replace: the temporary file is created, written, moved from and moved to.
    WatcherHarness::write(folder / "index.json.tmp", "{}");
    std::filesystem::rename(folder / "index.json.tmp", folder / "index.json");
    h.deliver(7);
    EXPECT_EQ(h.reports, 7);
}

// A fresh profile: the watcher makes the data folder and its memories folder
// private from the start, whatever the process's umask allows.
TEST(InotifyFolderWatcher, FoldersItCreatesArePrivate) {
    WatcherHarness h;
    const auto data = h.dir / "Quenby";
    const auto folder = data / "memories";
    const mode_t previous = ::umask(022);
    auto watcher = h.watcher(folder);
    const bool started = watcher->start();
    ::umask(previous);
    ASSERT_TRUE(started);
    for (const auto& created : {data, folder}) {
        struct stat info {};
        ASSERT_EQ(::stat(created.c_str(), &info), 0) << created;
        EXPECT_EQ(info.st_mode & 0777, 0700u) << created;
    }
}

TEST(InotifyFolderWatcher, StartingTwiceWatchesOnce) {
    WatcherHarness h;
    auto watcher = h.watcher(h.dir / "memories");
    ASSERT_TRUE(watcher->start());
    ASSERT_TRUE(watcher->start());
    std::filesystem::create_directory(h.dir / "memories" / "a");
    std::filesystem::create_directory(h.dir / "memories" / "b");
    h.deliver(2);
    EXPECT_EQ(h.reports, 2);
}

TEST(InotifyFolderWatcher, AFolderThatCannotBeCreatedIsNotWatched) {
    WatcherHarness h;
    WatcherHarness::write(h.dir / "file", "not a folder");
    auto watcher = h.watcher(h.dir / "file" / "memories");
    EXPECT_FALSE(watcher->start());
    EXPECT_FALSE(watcher->isWatching());
}

TEST(InotifyFolderWatcher, NothingIsReportedAfterTheWatcherIsGone) {
    WatcherHarness h;
    auto watcher = h.watcher(h.dir / "memories");
    ASSERT_TRUE(watcher->start());
    std::filesystem::create_directory(h.dir / "memories" / "a");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (h.main.pendingCount() == 0 && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
    watcher.reset();  // joins the thread; the posted report is dropped
    h.main.runUntilIdle();
    EXPECT_EQ(h.reports, 0);
}

}  // namespace
}  // namespace quenby::platform
