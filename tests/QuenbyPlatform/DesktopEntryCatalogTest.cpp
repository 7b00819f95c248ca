#include "QuenbyPlatform/DesktopEntryCatalog.h"

#include <gtest/gtest.h>

#include <fstream>

#include "support/PrivateDesktop.h"
#include "support/TempDir.h"

namespace quenby::platform {
namespace {

using quenby::testing::eventually;
using quenby::testing::TempDir;

void writeEntry(const std::filesystem::path& folder, const std::string& id) {
    std::filesystem::create_directories(folder);
    std::ofstream(folder / (id + ".desktop")) << "[Desktop Entry]\nType=Application\nName=" << id << "\nExec=" << id
                                               << "\n";
}

// Read once and kept; read again after a folder changed or a missing folder appeared.
TEST(DesktopEntryCatalog, KeepsTheEntriesUntilAnApplicationFolderChanges) {
    TempDir dir;
    const auto user = dir / "user" / "applications";
    const auto system = dir / "system" / "applications";
    writeEntry(system, "org.example.Editor");
    ManualClock clock{Timestamp::fromWholeUnixSeconds(1)};
    ManualScheduler deliver{clock};
    DesktopEntryCatalog catalog(deliver, {user, system});
    EXPECT_EQ(catalog.loadCount(), 0u) << "nothing is read before it is asked for";

    EXPECT_TRUE(catalog.current()->find("org.example.Editor"));
    EXPECT_EQ(catalog.current(), catalog.current());
    EXPECT_EQ(catalog.loadCount(), 1u);
    EXPECT_FALSE(std::filesystem::exists(user)) << "a missing folder is not created";

    writeEntry(system, "org.example.Viewer");
    // The watcher reports on the delivery scheduler.
    ASSERT_TRUE(eventually([&] { return deliver.runUntilIdle() > 0; }));
    EXPECT_TRUE(catalog.current()->find("org.example.Viewer"));
    EXPECT_EQ(catalog.loadCount(), 2u);

    writeEntry(user, "org.example.Local");
    EXPECT_TRUE(catalog.current()->find("org.example.Local")) << "a folder that appeared is read";
    EXPECT_EQ(catalog.loadCount(), 3u);
    EXPECT_EQ(catalog.current()->entries().size(), 3u);
}

}  // namespace
}  // namespace quenby::platform
