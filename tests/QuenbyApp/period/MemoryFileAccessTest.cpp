// Which memory paths of the review may be handed to the user's application.

#include <gtest/gtest.h>

#include "QuenbyApp/period/MemoryFileAccess.h"
#include "support/TempDir.h"
#include "support/period/MemoryFileCases.h"

namespace quenby::app {
namespace {

namespace fs = std::filesystem;

TEST(MemoryFileAccessTest, OnlyPlainSummariesInsideTheResourcesFolderMayOpen) {
    quenby::testing::TempDir data;
    quenby::testing::TempDir elsewhere;
    const auto cases = quenby::testing::layOutMemoryFileCases(data.path(), elsewhere.path());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(MemoryFileAccess::openablePath(c.memoryPath, data / "memories" / "resources"), c.opens);
    }
}

TEST(MemoryFileAccessTest, TheResourcesFolderIsResolvedToo) {
    quenby::testing::TempDir data;
    quenby::testing::TempDir elsewhere;
    const auto cases = quenby::testing::layOutMemoryFileCases(data.path(), elsewhere.path());
    const fs::path summary = cases.front().memoryPath;
    // The store reached through a link, or named with a trailing separator, is the same folder.
    fs::create_directory_symlink(data / "memories", data / "linked-memories");
    EXPECT_EQ(MemoryFileAccess::openablePath(summary.string(), data / "linked-memories" / "resources"),
              fs::canonical(summary));
    EXPECT_EQ(MemoryFileAccess::openablePath((data / "linked-memories" / "resources" / summary.filename()).string(),
                                             data / "memories" / "resources" / ""),
              fs::canonical(summary));
    // No resources folder, or one that is not the summary's: nothing opens.
    EXPECT_EQ(MemoryFileAccess::openablePath(summary.string(), data / "none" / "resources"), std::nullopt);
    EXPECT_EQ(MemoryFileAccess::openablePath(summary.string(), data / "memories" / "resources" / "sub"),
              std::nullopt);
    EXPECT_EQ(MemoryFileAccess::openablePath(summary.string(), {}), std::nullopt);
    // A sibling whose name starts like the folder's is not inside it.
    fs::create_directories(data / "memories" / "resources-old");
    fs::copy_file(summary, data / "memories" / "resources-old" / summary.filename());
    EXPECT_EQ(MemoryFileAccess::openablePath((data / "memories" / "resources-old" / summary.filename()).string(),
                                             data / "memories" / "resources"),
              std::nullopt);
}

}  // namespace
}  // namespace quenby::app
