// The installation in the real program on a private desktop: a copy laid out
// by `cmake --install` in a downloads folder warns at launch; "安装并重新打开"
// copies it into the scratch home's ~/.local/opt/Ambrel with its desktop
// entry, the old process exits 0 and the installed program runs.

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "QuenbyApp/ui/EndToEndSteps.h"
#include "support/AppUnderTest.h"

using quenby::testing::AccessibilitySwitch;
using quenby::testing::AppUnderTest;
using quenby::testing::atspi;
using quenby::testing::eventually;
using quenby::testing::FirstLaunchSetup;
using quenby::testing::processOf;
using quenby::testing::readAll;
using quenby::testing::runProgram;
using quenby::testing::windowAppears;
using quenby::testing::ScopedEnv;
using quenby::testing::Subprocess;
using quenby::testing::windowProcess;
namespace fs = std::filesystem;

TEST(InstallationEndToEndTest, InstallingADownloadedCopyRelaunchesTheInstalledOne) {
    AppUnderTest session(AccessibilitySwitch::turnedOn);
    ASSERT_TRUE(session.logindReady()) << "the mock logind did not start";
    ASSERT_TRUE(session.desktopReady()) << "the desktop or the accessibility bus did not start";
    const fs::path home = session.dir() / "home";
    fs::create_directories(home);
    ScopedEnv homeVariable("HOME", home.string());
    const fs::path copy = session.dir() / "Down loads" / "Ambrel-0.1";
    ASSERT_EQ(runProgram({CMAKE_COMMAND_PATH, "--install", AMBREL_BUILD_DIR, "--prefix", copy.string()}), 0);
    ASSERT_TRUE(fs::exists(copy / "bin/ambrel"));

    const fs::path log = session.dir() / "ambrel.log";
    Subprocess app(session.command({"/bin/sh", "-c", "exec \"$0\" 2>>\"$1\"", (copy / "bin/ambrel").string(), log.string()}));
    const auto progress = [&] { return "ambrel's log:\n" + readAll(log); };
    ASSERT_TRUE(eventually([] { return atspi("exists", "当前副本还没有安装，完成安装后系统权限才能稳定生效。"); }, 60))
        << "no installation warning\n" << progress();
    ASSERT_TRUE(eventually([] { return atspi("press", "安装并重新打开"); }, 20)) << progress();

    int status = 0;
    ASSERT_TRUE(eventually([&] { return ::waitpid(app.pid(), &status, WNOHANG) == app.pid(); }, 60))
        << "the old process did not exit\n" << progress();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "old process ended with " << status;

    const fs::path installed = home / ".local/opt/Ambrel/bin/ambrel";
    pid_t relaunched = 0;
    ASSERT_TRUE(eventually([&] { return (relaunched = processOf(installed, app.pid())) > 0; }, 30))
        << "the installed program was not started\n" << progress();
    // It runs far enough to show its window, and asks for no installation.
    EXPECT_TRUE(eventually([&] { return windowProcess("Ambrel", app.pid()) == relaunched; }, 60)) << progress();
    EXPECT_FALSE(atspi("exists", "安装Ambrel"));
    const std::string entry = readAll(session.dir() / "data/applications/com.quenby.app.desktop");
    EXPECT_NE(entry.find("Exec=\"" + installed.string() + "\"\n"), std::string::npos) << entry;
    EXPECT_TRUE(fs::is_regular_file(home / ".local/opt/Ambrel/share/icons/hicolor/scalable/apps/com.quenby.app.svg"));

    // Not our child: ended by hand and waited for by polling.
    ASSERT_EQ(::kill(relaunched, SIGTERM), 0);
    EXPECT_TRUE(eventually([&] { return ::kill(relaunched, 0) != 0; }, 30)) << "the installed program kept running";
}

namespace {

// The relauncher started by `follows` ("sh -c <script> ambrel-relauncher <pid>
// <program>"); 0 when none. Tests running beside this one start relaunchers of
// their own, so the name alone is not enough.
pid_t relauncherOf(pid_t follows) {
    // Its name and first parameter, as whole arguments.
    const std::string wanted = std::string(1, '\0') + "ambrel-relauncher" + '\0' + std::to_string(follows) + '\0';
    std::error_code error;
    for (const auto& entry : fs::directory_iterator("/proc", error)) {
        const std::string name = entry.path().filename().string();
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
        const std::string line = readAll(entry.path() / "cmdline");
        if (line.find(wanted) != std::string::npos) return static_cast<pid_t>(std::stol(name));
    }
    return 0;
}

}  // namespace

// From the first-launch setup, with its sheet showing: the old process may
// still be ending when the relauncher starts the installed copy (its wait
// runs out after about 4 s). Held here past that wait, the old process keeps
// the single-instance lock; the new copy waits for it instead of leaving, and
// runs once the old one has ended.
TEST(InstallationEndToEndTest, TheInstalledCopyWaitsForTheSetupsCopyToEnd) {
    AppUnderTest session(AccessibilitySwitch::turnedOn, FirstLaunchSetup::pending);
    ASSERT_TRUE(session.logindReady()) << "the mock logind did not start";
    ASSERT_TRUE(session.desktopReady()) << "the desktop or the accessibility bus did not start";
    // Setup resumes on its permission step, where an uninstalled copy offers the installation.
    session.writePreferences(R"({"ambrel.onboardingResumeStep":1})");
    const fs::path home = session.dir() / "home";
    fs::create_directories(home);
    ScopedEnv homeVariable("HOME", home.string());
    const fs::path copy = session.dir() / "Downloads" / "Ambrel-0.1";
    ASSERT_EQ(runProgram({CMAKE_COMMAND_PATH, "--install", AMBREL_BUILD_DIR, "--prefix", copy.string()}), 0);

    const fs::path log = session.dir() / "ambrel.log";
    Subprocess app(session.command({"/bin/sh", "-c", "exec \"$0\" 2>>\"$1\"", (copy / "bin/ambrel").string(), log.string()}));
    const auto progress = [&] { return "ambrel's log:\n" + readAll(log); };
    ASSERT_TRUE(windowAppears("^首次设置$")) << "setup never appeared\n" << progress();
    ASSERT_TRUE(eventually([] { return atspi("press", "安装并重新打开"); }, 30)) << progress();

    pid_t relauncher = 0;
    ASSERT_TRUE(eventually([&] { return (relauncher = relauncherOf(app.pid())) > 0; }, 60))
        << "no relauncher\n" << progress();
    // The old process stops where it is, the lock held, until the new copy runs.
    ASSERT_EQ(::kill(app.pid(), SIGSTOP), 0);
    const fs::path installed = home / ".local/opt/Ambrel/bin/ambrel";
    pid_t relaunched = 0;
    // The relauncher's own wait, then a sanitizer build's start on a loaded machine.
    ASSERT_TRUE(eventually([&] { return (relaunched = processOf(installed, app.pid())) > 0; }, 90))
        << "the installed program was not started\n" << progress();
    // It waits: still there a while later, though the lock is held.
    EXPECT_FALSE(eventually([&] { return ::kill(relaunched, 0) != 0; }, 3)) << "the new copy left at once";

    ASSERT_EQ(::kill(app.pid(), SIGCONT), 0);
    int status = 0;
    ASSERT_TRUE(eventually([&] { return ::waitpid(app.pid(), &status, WNOHANG) == app.pid(); }, 60))
        << "the old process did not exit\n" << progress();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "old process ended with " << status;
    // The new copy runs on: its setup shows.
    EXPECT_TRUE(eventually([&] { return windowProcess("首次设置", app.pid()) == relaunched; }, 60)) << progress();

    // Not our child: ended by hand and waited for by polling.
    ASSERT_EQ(::kill(relaunched, SIGTERM), 0);
    EXPECT_TRUE(eventually([&] { return ::kill(relaunched, 0) != 0; }, 30)) << "the installed program kept running";
}
