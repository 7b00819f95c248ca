// The old copy's removal after a swap: exactly what the check listed goes, and
// only while it is still what was listed there; nothing outside the folder
// it was moved into is touched, whatever took a listed name meanwhile.

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <map>
#include <set>

#include "QuenbyApp/update/AmbrelCopyInventory.h"
#include "QuenbyCore/foundation/FileIO.h"
#include "support/TempDir.h"

using namespace quenby::app;
namespace fs = std::filesystem;

namespace {

void writeFile(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    quenby::writeFileAtomically(path, text, 0644);
}

// Every path below `root` (links not followed) with the contents of its files.
std::map<std::string, std::string> contentsBelow(const fs::path& root) {
    std::map<std::string, std::string> entries;
    std::error_code missing;
    if (!fs::exists(fs::symlink_status(root, missing))) return entries;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        entries[entry.path().lexically_relative(root).string()] =
            entry.is_regular_file() && !entry.is_symlink() ? quenby::readFile(entry.path()) : "";
    }
    return entries;
}

}  // namespace

TEST(AmbrelCopyInventory, RemovesOnlyWhatIsStillTheListedEntryInsideTheMovedFolder) {
    const struct {
        const char* name;
        // Changes the old copy, already moved to `moved`, beside `outside`.
        std::function<void(const fs::path& moved, const fs::path& outside)> change;
        bool folderGone;
        std::set<std::string> kept;  // below `moved`
    } cases[] = {
        {"untouched", [](const fs::path&, const fs::path&) {}, true, {}},
        {"a file beside the listed ones",
         [](const fs::path& moved, const fs::path&) { writeFile(moved / "share/notes.txt", "mine"); }, false,
         {"share", "share/notes.txt"}},
        // Made where a listed file was removed, it often gets that file's inode.
        {"a new file under a listed name",
         [](const fs::path& moved, const fs::path&) {
             fs::remove(moved / "bin/ambrel-info.json");
             writeFile(moved / "bin/ambrel-info.json", "new");
         },
         false, {"bin", "bin/ambrel-info.json"}},
        // The inode listed, holding another file.
        {"a listed file's inode holding another file",
         [](const fs::path& moved, const fs::path&) {
             std::ofstream(moved / "bin/ambrel-info.json", std::ios::binary | std::ios::trunc) << "rewritten";
         },
         false, {"bin", "bin/ambrel-info.json"}},
        // Listed files, their inodes unchanged, reached through a link that
        // took a listed folder's name: they are outside, and stay.
        {"a link in a listed folder's place",
         [](const fs::path& moved, const fs::path& outside) {
             fs::rename(moved / "share", outside / "share");
             fs::create_directory_symlink(outside / "share", moved / "share");
         },
         false, {"share"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        quenby::testing::TempDir dir;
        const fs::path copy = dir / "opt/Ambrel";
        writeFile(copy / "bin/ambrel", "#!/bin/sh\n");
        writeFile(copy / "bin/ambrel-info.json", R"({"identifier":"com.quenby.app"})");
        writeFile(copy / "share/applications/com.quenby.app.desktop", "[Desktop Entry]\n");
        writeFile(copy / "share/icons/hicolor/scalable/apps/com.quenby.app.svg", "<svg/>");
        std::vector<fs::path> admitted;
        const AmbrelCopyInventory inventory =
            AmbrelCopyInventory::list(copy, [&](const fs::path& relative, const struct stat&) {
                admitted.push_back(relative);
            });
        EXPECT_EQ(inventory.size(), admitted.size() + 1);
        EXPECT_EQ(admitted.size(), 11u);

        // The swap moves the old copy aside; then the change.
        const fs::path moved = dir / "opt/.Ambrel-update-old";
        fs::rename(copy, moved);
        const fs::path outside = dir / "outside";
        fs::create_directories(outside);
        c.change(moved, outside);
        const auto outsideBefore = contentsBelow(outside);
        const auto movedBefore = contentsBelow(moved);

        EXPECT_EQ(inventory.removeFrom(moved), c.folderGone);
        EXPECT_EQ(contentsBelow(outside), outsideBefore);
        std::set<std::string> kept;
        for (const auto& [path, contents] : contentsBelow(moved)) {
            kept.insert(path);
            EXPECT_EQ(contents, movedBefore.at(path)) << path;
        }
        EXPECT_EQ(kept, c.kept);
    }
}

// The listed folder itself replaced by a link: nothing it leads to goes.
TEST(AmbrelCopyInventory, AMovedFolderReplacedByALinkKeepsWhatTheLinkLeadsTo) {
    quenby::testing::TempDir dir;
    const fs::path copy = dir / "opt/Ambrel";
    writeFile(copy / "bin/ambrel", "#!/bin/sh\n");
    const AmbrelCopyInventory inventory = AmbrelCopyInventory::list(copy, {});
    const fs::path moved = dir / "opt/.Ambrel-update-old";
    fs::rename(copy, dir / "outside");
    fs::create_directory_symlink(dir / "outside", moved);
    EXPECT_FALSE(inventory.removeFrom(moved));
    EXPECT_EQ(quenby::readFile(dir / "outside/bin/ambrel"), "#!/bin/sh\n");
}
