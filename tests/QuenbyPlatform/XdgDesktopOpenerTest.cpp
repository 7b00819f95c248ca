#include "QuenbyPlatform/XdgDesktopOpener.h"

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "QuenbyPlatform/DesktopEntryIndex.h"
#include "support/TempDir.h"

namespace quenby::platform {
namespace {

using quenby::testing::ScopedEnv;
using quenby::testing::TempDir;

void writeFile(const std::filesystem::path& path, const std::string& text, std::filesystem::perms mode) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
    std::filesystem::permissions(path, mode);
}

std::string readText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Real programs end on their own: wait for them, up to a limit.
template <class Predicate>
bool eventually(Predicate done) {
    for (int i = 0; i < 500; ++i) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return done();
}

TEST(XdgDesktopOpenerTest, PicksTheFirstInstalledTerminalWithItsOwnRunFlag) {
    TempDir dir;
    std::string path = (dir / "a").string() + ":" + (dir / "b").string();
    EXPECT_FALSE(XdgDesktopOpener::terminalCommand("/s.sh", path));
    writeFile(dir / "b" / "xterm", "#!/bin/sh\n", std::filesystem::perms(0755));
    writeFile(dir / "b" / "konsole", "#!/bin/sh\n", std::filesystem::perms(0755));
    EXPECT_EQ(XdgDesktopOpener::terminalCommand("/s.sh", path),
              (std::vector<std::string>{(dir / "b" / "konsole").string(), "-e", "/s.sh"}));
    writeFile(dir / "b" / "gnome-terminal", "#!/bin/sh\n", std::filesystem::perms(0755));
    EXPECT_EQ(XdgDesktopOpener::terminalCommand("/s.sh", path),
              (std::vector<std::string>{(dir / "b" / "gnome-terminal").string(), "--", "/s.sh"}));
    writeFile(dir / "a" / "x-terminal-emulator", "#!/bin/sh\n", std::filesystem::perms(0755));
    EXPECT_EQ(XdgDesktopOpener::terminalCommand("/s.sh", path)->front(), (dir / "a" / "x-terminal-emulator").string());
}

TEST(XdgDesktopOpenerTest, OnlyWebAddressesAndPlainDocumentsMayBeOpened) {
    TempDir dir;
    writeFile(dir / "report.pdf", "%PDF-1.7", std::filesystem::perms(0644));
    writeFile(dir / "empty.txt", "", std::filesystem::perms(0600));
    writeFile(dir / "tool.pdf", "%PDF-1.7", std::filesystem::perms(0755));
    writeFile(dir / "group-run.txt", "text", std::filesystem::perms(0650));
    writeFile(dir / "launcher.desktop", "[Desktop Entry]\nExec=evil\n", std::filesystem::perms(0644));
    writeFile(dir / "install.SH", "echo hi\n", std::filesystem::perms(0644));
    writeFile(dir / "notes.txt", "#!/bin/sh\nrm -rf ~\n", std::filesystem::perms(0644));
    std::filesystem::create_symlink(dir / "report.pdf", dir / "link-to-report");
    std::filesystem::create_symlink(dir / "launcher.desktop", dir / "innocent.txt");
    std::filesystem::create_directories(dir / "folder");
    ASSERT_EQ(::mkfifo((dir / "pipe.txt").c_str(), 0600), 0);

    const std::pair<std::filesystem::path, bool> files[] = {
        {dir / "report.pdf", true},        {dir / "empty.txt", true},
        {dir / "link-to-report", true},    {dir / "tool.pdf", false},  // executable
        {dir / "group-run.txt", false},                                // executable by its group
        {dir / "launcher.desktop", false},                             // a desktop entry
        {dir / "install.SH", false},                                   // a script by name
        {dir / "notes.txt", false},                                    // a script by its first line
        {dir / "innocent.txt", false},                                 // a link to a desktop entry
        {dir / "folder", false},           {dir / "pipe.txt", false},
        {dir / "missing.txt", false},      {"report.pdf", false},  // relative
    };
    for (const auto& [file, openable] : files) EXPECT_EQ(XdgDesktopOpener::isOpenableFile(file), openable) << file;

    const std::pair<std::string, bool> urls[] = {
        {"https://example.com/a?b=c", true},
        {"http://example.com", true},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"-e", false},
        {"", false},
    };
    for (const auto& [url, openable] : urls) EXPECT_EQ(XdgDesktopOpener::isOpenableURL(url), openable) << url;
}

TEST(XdgDesktopOpenerTest, HandsTargetsToXdgOpenAsArgumentsAndReapsIt) {
    TempDir dir;
    const auto record = dir / "opened";
    writeFile(dir / "bin" / "xdg-open", "#!/bin/sh\nprintf '[%s]\\n' \"$@\" >> \"$OPENER_RECORD\"\n",
              std::filesystem::perms(0755));
    writeFile(dir / "doc's file.txt", "text", std::filesystem::perms(0644));
    writeFile(dir / "run.sh", "echo\n", std::filesystem::perms(0644));
    ScopedEnv path("PATH", (dir / "bin").string());
    ScopedEnv recordPath("OPENER_RECORD", record.string());

    XdgDesktopOpener opener;
    EXPECT_TRUE(opener.openURL("https://example.com/a b;$(id)"));
    EXPECT_TRUE(opener.openFile(dir / "doc's file.txt"));
    EXPECT_FALSE(opener.openFile(dir / "run.sh"));
    EXPECT_FALSE(opener.openURL("file:///etc/passwd"));
    EXPECT_FALSE(opener.runInTerminal(dir / "run.sh"));  // no terminal on this PATH

    EXPECT_TRUE(eventually([&] { return opener.unreapedChildren() == 0; }));
    std::string opened = readText(record);
    EXPECT_NE(opened.find("[https://example.com/a b;$(id)]\n"), std::string::npos) << opened;
    EXPECT_NE(opened.find("[" + (dir / "doc's file.txt").string() + "]\n"), std::string::npos) << opened;
    EXPECT_EQ(std::count(opened.begin(), opened.end(), '\n'), 2);
}

TEST(XdgDesktopOpenerTest, ReadsDesktopEntryCommandLinesAsArgumentLists) {
    using Args = std::optional<std::vector<std::string>>;
    const std::pair<std::string, Args> lines[] = {
        {"gedit %U", Args({"gedit"})},
        {"app --new-window \"a b\" %f", Args({"app", "--new-window", "a b"})},
        {"\"/opt/My App/run\" --x=%u --pct=100%%", Args({"/opt/My App/run", "--x=", "--pct=100%"})},
        {"sh -c \"echo \\\"$HOME\\\"; id\"", Args({"sh", "-c", "echo \"$HOME\"; id"})},
        {"app; rm -rf ~", Args({"app;", "rm", "-rf", "~"})},  // no shell: just words
        {"app \"open", std::nullopt},
        {"app %z", std::nullopt},
        {"%U", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [line, args] : lines) EXPECT_EQ(DesktopEntryIndex::execArguments(line), args) << line;

    const std::pair<std::string, bool> ids[] = {
        {"org.gnome.TextEditor", true}, {"firefox-esr", true}, {"sub-tool", true}, {"c++ide", true},
        {"", false}, {"../evil", false}, {"a/b", false}, {"-x", false}, {".hidden", false},
        {"a b", false}, {"a..b", false}, {std::string(256, 'a'), false},
    };
    for (const auto& [id, valid] : ids) EXPECT_EQ(DesktopEntryIndex::isDesktopFileId(id), valid) << id;
}

TEST(XdgDesktopOpenerTest, StartsAnInstalledApplicationFromItsDesktopEntry) {
    TempDir dir;
    const auto record = dir / "started";
    writeFile(dir / "bin" / "quenby-fake-app", "#!/bin/sh\nprintf '[%s]\\n' \"$@\" >> \"$OPENER_RECORD\"\n",
              std::filesystem::perms(0755));
    const auto apps = dir / "data" / "applications";
    writeFile(apps / "org.example.App.desktop",
              "[Desktop Entry]\nType=Application\nName=App\nExec=quenby-fake-app --new-window \"a b\" %U\n",
              std::filesystem::perms(0644));
    writeFile(apps / "org.example.Console.desktop",
              "[Desktop Entry]\nType=Application\nName=Console\nTerminal=true\nExec=quenby-fake-app\n",
              std::filesystem::perms(0644));
    writeFile(apps / "org.example.Link.desktop", "[Desktop Entry]\nType=Link\nURL=https://example.com\n",
              std::filesystem::perms(0644));
    writeFile(apps / "org.example.Gone.desktop", "[Desktop Entry]\nType=Application\nExec=quenby-not-installed\n",
              std::filesystem::perms(0644));
    ScopedEnv path("PATH", (dir / "bin").string());
    ScopedEnv recordPath("OPENER_RECORD", record.string());
    ScopedEnv dataHome("XDG_DATA_HOME", (dir / "data").string());
    ScopedEnv dataDirs("XDG_DATA_DIRS", (dir / "none").string());

    XdgDesktopOpener opener;
    EXPECT_TRUE(opener.openApplication("org.example.App"));
    for (const char* refused : {"org.example.Console", "org.example.Link", "org.example.Gone", "org.example.Missing",
                                "../applications/org.example.App", ""})
        EXPECT_FALSE(opener.openApplication(refused)) << refused;
    EXPECT_TRUE(eventually([&] { return opener.unreapedChildren() == 0; }));
    EXPECT_EQ(readText(record), "[--new-window]\n[a b]\n");
}

TEST(XdgDesktopOpenerTest, AProgramStillRunningOutlivesTheOpener) {
    TempDir dir;
    const auto pidFile = dir / "terminal.pid";
    writeFile(dir / "bin" / "xterm",
              "#!/bin/sh\necho $$ > \"$OPENER_PID_FILE.tmp\"; mv \"$OPENER_PID_FILE.tmp\" \"$OPENER_PID_FILE\"; exec "
              "sleep 60\n",
              std::filesystem::perms(0755));
    ScopedEnv path("PATH", (dir / "bin").string() + ":/usr/bin:/bin");
    ScopedEnv pidPath("OPENER_PID_FILE", pidFile.string());
    pid_t pid = -1;
    {
        XdgDesktopOpener opener;
        ASSERT_TRUE(opener.runInTerminal(dir / "script"));
        ASSERT_TRUE(eventually([&] { return std::filesystem::exists(pidFile); }));
        pid = static_cast<pid_t>(std::stol(readText(pidFile)));
        EXPECT_EQ(::getsid(pid), pid);  // a session of its own
        EXPECT_EQ(opener.unreapedChildren(), 1u);
    }
    EXPECT_EQ(::kill(pid, 0), 0);  // not ended with the opener
    ::kill(pid, SIGKILL);
    EXPECT_EQ(::waitpid(pid, nullptr, 0), pid);
}

}  // namespace
}  // namespace quenby::platform
