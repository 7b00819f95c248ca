// The autostart entry as a login item: which entries count as this program
// starting at login, and writing and removing the entry in a scratch folder.

#include <filesystem>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "QuenbyCore/foundation/FileIO.h"
#include "QuenbyPlatform/XdgAutostartLoginItem.h"
#include "support/TempDir.h"

using namespace quenby;
using quenby::platform::XdgAutostartLoginItem;
namespace fs = std::filesystem;

namespace {

std::string entry(const std::string& exec, const std::string& extra = "") {
    return "[Desktop Entry]\nType=Application\nName=Ambrel\nExec=" + exec + "\n" + extra;
}

}  // namespace

TEST(XdgAutostartLoginItemTest, StatusOfEntries) {
    // Each entry is read from a scratch configuration folder, as the session finds it.
    quenby::testing::TempDir dir;
    quenby::testing::ScopedEnv config("XDG_CONFIG_HOME", (dir / "xdg").string());
    const fs::path file = XdgAutostartLoginItem::defaultEntryFile("com.quenby.app");
    ASSERT_EQ(file, dir / "xdg" / "autostart" / "com.quenby.app.desktop");
    const fs::path ours = "/home/me/.local/opt/Ambrel/bin/ambrel";
    // A path with spaces, quotes and "%", as an Exec line writes it: quoted,
    // the quote and backslash escaped, "%" doubled, then the string escape.
    const fs::path odd = "/home/me/My \"Apps\"/100% real/bin/ambrel";
    const std::string oddExec = "\"/home/me/My \\\\\"Apps\\\\\"/100%% real/bin/ambrel\"";
    // A real program reached through a link names it too.
    const fs::path real = dir / "opt" / "bin" / "ambrel";
    fs::create_directories(real.parent_path());
    fs::create_directories(file.parent_path());
    writeFileAtomically(real, "#!/bin/sh\n", 0755);
    fs::create_directory_symlink(dir / "opt", dir / "linked");
    const struct {
        const char* name;
        std::optional<std::string> text;  // none: no file
        fs::path program;
        LoginItemStatus status;
    } cases[] = {
        {"no file", std::nullopt, ours, LoginItemStatus::notRegistered},
        {"ours", entry("\"" + ours.string() + "\""), ours, LoginItemStatus::enabled},
        {"ours, unquoted with arguments", entry(ours.string() + " --hidden %U"), ours, LoginItemStatus::enabled},
        {"ours through a link", entry((dir / "linked/bin/ambrel").string()), real, LoginItemStatus::enabled},
        {"hidden", entry(ours.string(), "Hidden=true\n"), ours, LoginItemStatus::disabled},
        {"hidden=false", entry(ours.string(), "Hidden=false\n"), ours, LoginItemStatus::enabled},
        {"turned off by the desktop", entry(ours.string(), "X-GNOME-Autostart-enabled=false\n"), ours,
         LoginItemStatus::disabled},
        {"another program", entry("/usr/bin/ambrel"), ours, LoginItemStatus::otherProgram},
        {"a prefix of ours", entry("/home/me/.local/opt/Ambrel/bin/ambrel-old"), ours, LoginItemStatus::otherProgram},
        {"spaces, quotes and %", entry(oddExec), odd, LoginItemStatus::enabled},
        {"the same path unescaped is another", entry("/home/me/My"), odd, LoginItemStatus::otherProgram},
        {"an open quote", entry("\"" + ours.string()), ours, LoginItemStatus::otherProgram},
        {"no Exec", "[Desktop Entry]\nType=Application\n", ours, LoginItemStatus::otherProgram},
        {"no Type", "[Desktop Entry]\nName=Ambrel\nExec=" + ours.string() + "\n", ours, LoginItemStatus::otherProgram},
        {"a link entry", "[Desktop Entry]\nType=Link\nExec=" + ours.string() + "\n", ours,
         LoginItemStatus::otherProgram},
        {"Exec in another group", "[Desktop Entry]\nType=Application\n[Desktop Action x]\nExec=" + ours.string() + "\n",
         ours, LoginItemStatus::otherProgram},
        {"not a desktop entry", "garbage\n", ours, LoginItemStatus::notRegistered},
    };
    for (const auto& c : cases) {
        std::error_code ignored;
        fs::remove(file, ignored);
        if (c.text) writeFileAtomically(file, *c.text, 0644);
        XdgAutostartLoginItem item(file, c.program, "");
        EXPECT_EQ(item.status(), c.status) << c.name;
        if (c.text) {
            EXPECT_EQ(XdgAutostartLoginItem::statusOfEntry(*c.text, c.program), c.status) << c.name;
        }
    }
}

TEST(XdgAutostartLoginItemTest, WritesAndRemovesTheEntry) {
    quenby::testing::TempDir dir;
    const fs::path program = dir / "bin" / "ambrel";
    const fs::path file = dir / "config" / "autostart" / "com.quenby.app.desktop";
    XdgAutostartLoginItem item(file, program, entry("\"" + program.string() + "\""));
    EXPECT_EQ(item.status(), LoginItemStatus::notRegistered);
    item.registerItem();
    EXPECT_EQ(item.status(), LoginItemStatus::enabled);
    EXPECT_EQ(readFile(file), entry("\"" + program.string() + "\""));
    item.unregisterItem();
    EXPECT_EQ(item.status(), LoginItemStatus::notRegistered);
    EXPECT_NO_THROW(item.unregisterItem()) << "nothing to remove";

    // A file where the folder should be: registering fails with a description.
    writeFileAtomically(dir / "blocked", "x");
    XdgAutostartLoginItem blocked(dir / "blocked" / "com.quenby.app.desktop", program, "x");
    EXPECT_THROW(blocked.registerItem(), LoginItemError);
    EXPECT_NO_THROW(blocked.unregisterItem());
    EXPECT_EQ(blocked.status(), LoginItemStatus::notRegistered);

    quenby::testing::ScopedEnv home("HOME", (dir / "home").string());
    {
        quenby::testing::ScopedEnv config("XDG_CONFIG_HOME", (dir / "xdg").string());
        EXPECT_EQ(XdgAutostartLoginItem::defaultEntryFile("com.quenby.app"),
                  dir / "xdg" / "autostart" / "com.quenby.app.desktop");
    }
    // A relative configuration folder is ignored, as the desktop ignores it.
    quenby::testing::ScopedEnv relative("XDG_CONFIG_HOME", "xdg");
    EXPECT_EQ(XdgAutostartLoginItem::defaultEntryFile("com.quenby.app"),
              dir / "home" / ".config" / "autostart" / "com.quenby.app.desktop");
}
