// The autostart entry as a login item: which entries count as this program
// starting at login, and writing and removing the entry in a scratch folder.

#include <filesystem>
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
    const fs::path ours = "/home/me/.local/opt/Ambrel/bin/ambrel";
    // A path with spaces, quotes and "%", as an Exec line writes it: quoted,
    // the quote and backslash escaped, "%" doubled, then the string escape.
    const fs::path odd = "/home/me/My \"Apps\"/100% real/bin/ambrel";
    const std::string oddExec = "\"/home/me/My \\\\\"Apps\\\\\"/100%% real/bin/ambrel\"";
    const struct {
        const char* name;
        std::string text;
        fs::path program;
        LoginItemStatus status;
    } cases[] = {
        {"ours", entry("\"" + ours.string() + "\""), ours, LoginItemStatus::enabled},
        {"ours, unquoted with arguments", entry(ours.string() + " --hidden %U"), ours, LoginItemStatus::enabled},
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
        {"Exec in another group", "[Desktop Entry]\nType=Application\n[Desktop Action x]\nExec=" + ours.string() + "\n",
         ours, LoginItemStatus::otherProgram},
        {"not a desktop entry", "garbage\n", ours, LoginItemStatus::notRegistered},
    };
    for (const auto& c : cases)
        EXPECT_EQ(XdgAutostartLoginItem::statusOfEntry(c.text, c.program), c.status) << c.name;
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

    quenby::testing::ScopedEnv config("XDG_CONFIG_HOME", (dir / "xdg").string());
    EXPECT_EQ(XdgAutostartLoginItem::defaultEntryFile("com.quenby.app"),
              dir / "xdg" / "autostart" / "com.quenby.app.desktop");
}
