#include "QuenbyCore/connectors/ConnectorStore.h"

#include <gtest/gtest.h>

#include "support/TempDir.h"

namespace quenby {
namespace {

TEST(ConnectorStoreTest, EmptyFolderLoadsFreshState) {
    testing::TempDir dir;
    ConnectorStore store(dir.path() / "connectors");
    const auto state = store.load();
    EXPECT_EQ(state.schemaVersion, 1);
}

}  // namespace
}  // namespace quenby
