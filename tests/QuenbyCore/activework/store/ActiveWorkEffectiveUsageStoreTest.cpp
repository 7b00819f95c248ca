#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>

#include "QuenbyCore/activework/store/ActiveWorkFolderLock.h"
#include "StoreFixture.h"

using namespace quenby;
using namespace quenby::testing;

// The store keeps the effective-usage record in its own folder, private, and a
// second store over the folder reads what the first saved.
TEST_F(StoreTest, EffectiveUsageIsKeptInTheFolderAndReadBackByAnotherStore) {
    EXPECT_TRUE(store.loadEffectiveUsage().intervals.empty());
    const Timestamp start = clock.now();
    for (int i = 0; i <= 13; ++i) {
        const Timestamp at = start.addingSeconds(i * 10.0);
        store.recordEffectiveUsage({{at, at, true}});
    }
    const auto path = root / "effective-usage.json";
    ASSERT_TRUE(std::filesystem::exists(path));
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600);

    ActiveWorkStore other{root, clock, center, files};
    const auto& reread = other.loadEffectiveUsage();
    ASSERT_EQ(reread.intervals.size(), 1u);
    EXPECT_EQ(reread.intervals.front().start, store.loadEffectiveUsage().intervals.front().start);
}

// A store that read the record before another store saved it follows the file.
TEST_F(StoreTest, EffectiveUsageFollowsAnotherStoresSave) {
    ActiveWorkStore reader{root, clock, center, files};
    EXPECT_TRUE(reader.loadEffectiveUsage().intervals.empty());
    const Timestamp start = clock.now();
    for (int i = 0; i <= 13; ++i) {
        const Timestamp at = start.addingSeconds(i * 10.0);
        store.recordEffectiveUsage({{at, at, true}});
    }
    const ActiveWorkEffectiveUsage reread = reader.loadEffectiveUsage();
    ASSERT_EQ(reread.intervals.size(), 1u);
    EXPECT_EQ(reread.intervals.front().start, store.loadEffectiveUsage().intervals.front().start);
}

// Reads take the folder's lock without creating its lock file.
TEST_F(StoreTest, ReadsCreateNoLockFile) {
    store.saveSnapshot(snapshot({item("a")}));
    const auto lockFile = root / ActiveWorkFolderLock::kFileName;
    ASSERT_TRUE(std::filesystem::remove(lockFile));
    const ActiveWorkHomeState home = store.loadHomeState(clock.now());
    EXPECT_TRUE(home.snapshot.has_value());
    store.loadEffectiveUsage();
    EXPECT_FALSE(std::filesystem::exists(lockFile));
    // A write still takes it.
    store.saveSnapshot(snapshot({item("b")}));
    EXPECT_TRUE(std::filesystem::exists(lockFile));
}

// Batches that can be neither locked nor saved are not lost: they are saved
// with the next batch that can be.
TEST_F(StoreTest, EffectiveUsageSamplesSurviveAFolderThatCannotBeWritten) {
    // A file where the store's folder should be: no lock, no save.
    const auto away = root.string() + ".away";
    if (std::filesystem::exists(root)) std::filesystem::rename(root, away);
    { std::ofstream(root) << "x"; }
    const Timestamp start = clock.now();
    for (int i = 0; i <= 6; ++i) {
        const Timestamp at = start.addingSeconds(i * 10.0);
        EXPECT_ANY_THROW(store.recordEffectiveUsage({{at, at, true}}));
    }
    std::filesystem::remove(root);
    if (std::filesystem::exists(away)) std::filesystem::rename(away, root);
    for (int i = 7; i <= 13; ++i) {
        const Timestamp at = start.addingSeconds(i * 10.0);
        store.recordEffectiveUsage({{at, at, true}});
    }
    ActiveWorkStore other{root, clock, center, files};
    const auto& saved = other.loadEffectiveUsage();
    ASSERT_EQ(saved.intervals.size(), 1u);
    EXPECT_EQ(saved.intervals.front().start, start);
    EXPECT_EQ(saved.intervals.front().end, start.addingSeconds(130.0));
}
