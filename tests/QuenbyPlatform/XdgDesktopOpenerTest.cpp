#include "QuenbyPlatform/XdgDesktopOpener.h"

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>
#include <tuple>

#include <gtest/gtest.h>

#include "QuenbyPlatform/DesktopEntryIndex.h"
#include "QuenbyPlatform/OpenableDocumentPolicy.h"
#include "support/SourcePath.h"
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

// Each kind of file the desktop would run, install or launch, by its name and
// by its first bytes under an innocent name.
TEST(XdgDesktopOpenerTest, NamesAndFirstBytesOfRunnableFiles) {
    using namespace std::string_literals;
    const std::string zipHeader = "PK\x03\x04"s + std::string(26, '\0');
    const struct {
        std::string name;
        std::string head;
        std::optional<std::string_view> kind;
    } cases[] = {
        {"setup.exe", "", "Windows program"},
        {"SETUP.EXE", "", "Windows program"},
        {"notes.txt", "MZ\x90\x00"s, "Windows program"},
        {"package.msi", "\xd0\xcf\x11\xe0\xa1\xb1\x1a\xe1"s, "Windows installer"},
        {"Report.lnk", "", "Windows shortcut"},
        {"report.txt", "\x4c\x00\x00\x00\x01\x14\x02\x00\x00\x00\x00\x00\xc0\x00\x00\x00\x00\x00\x00\x46"s,
         "Windows shortcut"},
        {"run.bat", "", "Windows script"},
        {"app.jnlp", "", "Java launcher"},
        {"app.xml", "\xef\xbb\xbf<?xml version=\"1.0\"?>\n<!-- x -->\n<jnlp codebase=\"https://example.com/\">", "Java launcher"},
        {"tool.jar", "", "Java archive"},
        {"tool.zip", zipHeader.substr(0, 30) + "META-INF/MANIFEST.MF", "Java archive"},
        {"Tool-x86_64.AppImage", "", "AppImage"},
        {"tool.pdf", "\x7f" "ELF\x02\x01\x01\x00" "AI\x02"s, "ELF program"},
        {"tool.png", "\xcf\xfa\xed\xfe"s, "Mach-O program"},
        {"universal.doc", "\xca\xfe\xba\xbe"s, "Mach-O program"},
        {"notes.txt", "#!/bin/sh\nrm -rf ~\n", "script"},
        {"install.SH", "echo hi\n", "script"},
        {"notes.txt", "# a comment\n\n  [Desktop Entry]\nExec=evil\n", "desktop entry"},
        {"launcher.desktop", "", "desktop entry"},
        {"app.ref", "[Flatpak Ref]\nUrl=https://example.com\n", "package"},
        {"tool.deb", "", "package"},
        {"data.bin", "!<arch>\ndebian-binary", "package"},
        // Documents, zip-based documents and old Office files included.
        {"report.pdf", "%PDF-1.7\n", std::nullopt},
        {"image.png", "\x89PNG\r\n\x1a\n"s, std::nullopt},
        {"notes.txt", "Meeting notes\n[Desktop Entry] is a group name\n", std::nullopt},
        {"draft.odt", zipHeader.substr(0, 30) + "mimetypeapplication/vnd.oasis", std::nullopt},
        // Zip files too short for a first entry's name, or cut inside it.
        {"archive.zip", "PK\x03\x04"s, std::nullopt},
        {"archive.zip", zipHeader.substr(0, 29), std::nullopt},
        {"archive.zip", zipHeader.substr(0, 30) + "META-INF", std::nullopt},
        {"sheet.xls", "\xd0\xcf\x11\xe0\xa1\xb1\x1a\xe1"s, std::nullopt},
        {"page.xml", "<?xml version=\"1.0\"?><html><p>&lt;jnlp&gt;</p></html>", std::nullopt},
        {"empty.txt", "", std::nullopt},
        {"M", "M", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(OpenableDocumentPolicy::runnableKind(c.name, c.head), c.kind) << c.name << " " << c.head;
}

TEST(XdgDesktopOpenerTest, OnlyWebAddressesAndPlainDocumentsMayBeOpened) {
    using namespace std::string_literals;
    TempDir dir;
    const auto plain = std::filesystem::perms(0644);
    writeFile(dir / "report.pdf", "%PDF-1.7", plain);
    writeFile(dir / "image.png", "\x89PNG\r\n\x1a\n"s, plain);
    writeFile(dir / "empty.txt", "", std::filesystem::perms(0600));
    writeFile(dir / "notes.md", "# Notes\nplain text\n", plain);
    writeFile(dir / "short.zip", "PK\x03\x04\x14\x00"s, plain);
    writeFile(dir / "tool.pdf", "%PDF-1.7", std::filesystem::perms(0755));
    writeFile(dir / "group-run.txt", "text", std::filesystem::perms(0650));
    writeFile(dir / "setup.exe", "MZ\x90\x00"s, plain);
    writeFile(dir / "package.msi", "\xd0\xcf\x11\xe0\xa1\xb1\x1a\xe1"s, plain);
    writeFile(dir / "Report.lnk", "\x4c\x00\x00\x00\x01\x14\x02\x00"s, plain);
    writeFile(dir / "app.jnlp", "<jnlp/>", plain);
    writeFile(dir / "tool.jar", "PK\x03\x04"s, plain);
    writeFile(dir / "Tool.AppImage", "\x7f" "ELF\x02\x01\x01\x00" "AI\x02"s, plain);
    writeFile(dir / "program", "\x7f" "ELF\x02\x01\x01\x00"s, plain);  // no execute bit
    writeFile(dir / "notes.txt", "[Desktop Entry]\nType=Application\nExec=evil\n", plain);
    writeFile(dir / "launcher.desktop", "[Desktop Entry]\nExec=evil\n", plain);
    writeFile(dir / "install.SH", "echo hi\n", plain);
    writeFile(dir / "script.txt", "#!/bin/sh\nrm -rf ~\n", plain);
    std::filesystem::create_symlink(dir / "report.pdf", dir / "link-to-report");
    std::filesystem::create_symlink(dir / "launcher.desktop", dir / "innocent.txt");
    std::filesystem::create_directories(dir / "folder");
    std::filesystem::create_symlink(dir / "folder", dir / "folder-link.txt");
    ASSERT_EQ(::mkfifo((dir / "pipe.txt").c_str(), 0600), 0);

    const std::pair<std::filesystem::path, bool> files[] = {
        {dir / "report.pdf", true},       {dir / "image.png", true},     {dir / "empty.txt", true},
        {dir / "notes.md", true},         {dir / "link-to-report", true},  {dir / "short.zip", true},
        {dir / "tool.pdf", false},        {dir / "group-run.txt", false},  // executable
        {dir / "setup.exe", false},       {dir / "package.msi", false},    {dir / "Report.lnk", false},
        {dir / "app.jnlp", false},        {dir / "tool.jar", false},       {dir / "Tool.AppImage", false},
        {dir / "program", false},         {dir / "notes.txt", false},      {dir / "launcher.desktop", false},
        {dir / "install.SH", false},      {dir / "script.txt", false},     {dir / "innocent.txt", false},
        {dir / "folder", false},          {dir / "folder-link.txt", false}, {dir / "pipe.txt", false},
        {dir / "missing.txt", false},     {"report.pdf", false},  // relative
    };
    for (const auto& [file, openable] : files)
        EXPECT_EQ(OpenableDocumentPolicy::openablePath(file).has_value(), openable) << file;
    // A link re-pointed after the check: what was checked, and is handed on, is
    // the file it pointed to then; asked again, the link is refused.
    const auto checked = OpenableDocumentPolicy::openablePath(dir / "link-to-report");
    EXPECT_EQ(checked, std::filesystem::canonical(dir / "report.pdf"));
    std::filesystem::remove(dir / "link-to-report");
    std::filesystem::create_symlink(dir / "launcher.desktop", dir / "link-to-report");
    EXPECT_FALSE(OpenableDocumentPolicy::openablePath(dir / "link-to-report"));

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

// FAT, exFAT and NTFS mounts give every file an execute bit: there, name and
// content alone judge a document; elsewhere the bit still refuses it.
TEST(XdgDesktopOpenerTest, OnMountsWithoutPermissionsNameAndContentAloneJudge) {
    using namespace std::string_literals;
    TempDir dir;
    const auto mounted = std::filesystem::perms(0755);  // as a vfat mount shows every file
    writeFile(dir / "report.pdf", "%PDF-1.7", mounted);
    writeFile(dir / "notes.txt", "plain text\n", mounted);
    writeFile(dir / "program.pdf", "\x7f" "ELF\x02\x01\x01\x00"s, mounted);
    writeFile(dir / "setup.exe", "MZ\x90\x00"s, mounted);
    writeFile(dir / "run.sh", "echo hi\n", mounted);
    writeFile(dir / "script.txt", "#!/bin/sh\nrm -rf ~\n", mounted);
    writeFile(dir / "launcher.txt", "[Desktop Entry]\nExec=evil\n", mounted);
    const auto withoutPermissions = [](int) { return false; };
    const auto withPermissions = [](int) { return true; };
    const std::pair<const char*, bool> files[] = {
        {"report.pdf", true},   {"notes.txt", true},  {"program.pdf", false}, {"setup.exe", false},
        {"run.sh", false},      {"script.txt", false}, {"launcher.txt", false},
    };
    for (const auto& [name, openable] : files) {
        EXPECT_EQ(OpenableDocumentPolicy::openablePath(dir / name, withoutPermissions).has_value(), openable) << name;
        EXPECT_FALSE(OpenableDocumentPolicy::openablePath(dir / name, withPermissions)) << name;
    }

    const std::tuple<int64_t, std::string_view, bool> kinds[] = {
        {0x4d44, "", false},               // vfat, msdos
        {0x2011BAB0, "", false},           // exfat
        {0x5346544e, "", false},           // ntfs, ntfs3
        {0x65735546, "fuseblk", false},    // ntfs-3g, exfat-fuse
        {0x65735546, "fuse.sshfs", true},  // a FUSE mount that keeps them
        {0xEF53, "", true},                // ext4
        {0x01021994, "", true},            // tmpfs
        {0x9123683E, "", true},            // btrfs
    };
    for (const auto& [magic, type, keeps] : kinds)
        EXPECT_EQ(OpenableDocumentPolicy::keepsPermissions(magic, type), keeps) << std::hex << magic << " " << type;
    // This test's own folder is on a file system that keeps them.
    EXPECT_FALSE(OpenableDocumentPolicy::openablePath(dir / "report.pdf"));
}

class AwaitedOpenerTest : public ::testing::Test {
protected:
    TempDir dir;
    const std::filesystem::path record = dir / "opened";
    // The fake xdg-open of the fixtures is the only program on PATH.
    ScopedEnv path{"PATH", quenby::testing::fixture("opener").string()};
    ScopedEnv recordPath{"OPENER_RECORD", record.string()};
    std::chrono::milliseconds deadline{20'000};
};

TEST_F(AwaitedOpenerTest, HandsTargetsToXdgOpenAsArgumentsAndAwaitsItsVerdict) {
    writeFile(dir / "doc's file.txt", "text", std::filesystem::perms(0644));
    writeFile(dir / "run.sh", "echo\n", std::filesystem::perms(0644));
    std::filesystem::create_symlink(dir / "doc's file.txt", dir / "link");

    XdgDesktopOpener opener;
    EXPECT_TRUE(opener.openURLAndWait("https://example.com/a b;$(id)", deadline, {}));
    EXPECT_TRUE(opener.openFileAndWait(dir / "link", deadline, {}));
    EXPECT_FALSE(opener.openFileAndWait(dir / "run.sh", deadline, {}));
    EXPECT_FALSE(opener.openURLAndWait("file:///etc/passwd", deadline, {}));
    EXPECT_EQ(opener.unreapedChildren(), 0u) << "an opener that answered is reaped at once";
    // The path checked, not the link: a link re-pointed after the check is not followed.
    EXPECT_EQ(readText(record), "[https://example.com/a b;$(id)]\n[" +
                                    std::filesystem::canonical(dir / "doc's file.txt").string() + "]\n");
}

// Without a handler xdg-open exits non-zero: nothing opened, and that is a failure.
TEST_F(AwaitedOpenerTest, AnOpenerExitingNonZeroIsAFailure) {
    writeFile(dir / "report.pdf", "%PDF-1.7", std::filesystem::perms(0644));
    XdgDesktopOpener opener;
    for (const char* status : {"3", "4", "1"}) {
        ScopedEnv exitStatus("OPENER_STATUS", status);
        EXPECT_FALSE(opener.openURLAndWait("https://example.com/", deadline, {})) << status;
        EXPECT_FALSE(opener.openFileAndWait(dir / "report.pdf", deadline, {})) << status;
    }
    ScopedEnv exitStatus("OPENER_STATUS", "0");
    EXPECT_TRUE(opener.openFileAndWait(dir / "report.pdf", deadline, {}));
    const std::string opened = readText(record);
    EXPECT_EQ(std::count(opened.begin(), opened.end(), '\n'), 7);
}

// Where the desktop has no launcher of its own, xdg-open runs the application
// and stays until it ends: still running at the deadline means handed over. A
// stop request ends the wait at once, as a failure.
TEST_F(AwaitedOpenerTest, AnOpenerStillRunningAtTheDeadlineHasHandedTheTargetOver) {
    ScopedEnv delay("OPENER_DELAY", "2");
    XdgDesktopOpener opener;
    EXPECT_TRUE(opener.openURLAndWait("https://example.com/", std::chrono::milliseconds(50), {}));
    EXPECT_EQ(opener.unreapedChildren(), 1u) << "left running, reaped when it ends";
    std::stop_source stop;
    stop.request_stop();
    EXPECT_FALSE(opener.openURLAndWait("https://example.com/", deadline, stop.get_token()));
    EXPECT_TRUE(eventually([&] { return opener.unreapedChildren() == 0; }));
}

// A folder goes to xdg-open too. Without a file manager xdg-open may start a
// browser that shows the folder and stay until it ends: whatever it started is
// the user's and lives on, while the verdict is its exit status, late or not.
TEST_F(AwaitedOpenerTest, AFolderOpenerIsAwaitedAndWhatItStartedLivesOn) {
    const auto childPid = dir / "browser.pid";
    ScopedEnv child("OPENER_CHILD_PID", childPid.string());
    std::filesystem::create_directories(dir / "saved");
    const auto startedChild = [&] {
        EXPECT_TRUE(eventually([&] { return std::filesystem::exists(childPid); }));
        const auto pid = static_cast<pid_t>(std::stol(readText(childPid)));
        std::filesystem::remove(childPid);
        return pid;
    };
    std::vector<pid_t> started;
    {
        XdgDesktopOpener opener;
        const struct {
            const char* name;
            const char* delay;
            const char* status;
            std::chrono::milliseconds deadline;
            OpenerVerdict verdict;
        } cases[] = {
            {"exits 0 late", "1", "0", deadline, OpenerVerdict::opened},
            {"exits non-zero", "0", "4", deadline, OpenerVerdict::failed},
            {"still running when the wait ends", "2", "0", std::chrono::milliseconds(50), OpenerVerdict::undecided},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            ScopedEnv delay("OPENER_DELAY", c.delay);
            ScopedEnv status("OPENER_STATUS", c.status);
            EXPECT_EQ(opener.openFolderAndWait(dir / "saved", c.deadline, {}), c.verdict);
            started.push_back(startedChild());
            EXPECT_EQ(::kill(started.back(), 0), 0) << "what the opener started lives on";
        }
        EXPECT_TRUE(eventually([&] { return opener.unreapedChildren() == 0; }));
        // Not a folder, or not by its own path: xdg-open is not asked.
        std::filesystem::create_directory_symlink(dir / "saved", dir / "link");
        writeFile(dir / "file.txt", "text", std::filesystem::perms(0644));
        for (const auto& refused : {dir / "link", dir / "file.txt", std::filesystem::path("saved")})
            EXPECT_EQ(opener.openFolderAndWait(refused, deadline, {}), OpenerVerdict::failed) << refused;
    }
    for (const pid_t pid : started) {
        EXPECT_EQ(::kill(pid, 0), 0) << "nor ended with the opener";
        ::kill(pid, SIGKILL);
    }
    const std::string folder = "[" + (dir / "saved").string() + "]\n";
    EXPECT_EQ(readText(record), folder + folder + folder);
}

TEST(XdgDesktopOpenerTest, ReadsDesktopEntryCommandLinesAsArgumentLists) {
    using Args = std::optional<std::vector<std::string>>;
    const std::pair<std::string, Args> lines[] = {
        {"gedit %U", Args({"gedit"})},
        {"app --new-window \"a b\" %f", Args({"app", "--new-window", "a b"})},
        {"\"/opt/My App/run\" --x=%u --pct=100%%", Args({"/opt/My App/run", "--x=", "--pct=100%"})},
        {"\"/opt/100%% \\\"real\\\"/run\"", Args({"/opt/100% \"real\"/run"})},  // quoting undone before "%%"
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
    // The fake terminal is the only program on PATH: the machine's own
    // x-terminal-emulator (or any other) must not be found before it.
    writeFile(dir / "bin" / "xterm",
              "#!/bin/sh\necho $$ > \"$OPENER_PID_FILE.tmp\"; /bin/mv \"$OPENER_PID_FILE.tmp\" \"$OPENER_PID_FILE\"; "
              "exec /bin/sleep 60\n",
              std::filesystem::perms(0755));
    ScopedEnv path("PATH", (dir / "bin").string());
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
