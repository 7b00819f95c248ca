#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QLabel>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <iterator>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "QuenbyApp/qt/SingleInstance.h"
#include "QuenbyCore/foundation/ChildProcess.h"
#include "QuenbyCore/foundation/FileIO.h"
#include "support/TempDir.h"

using namespace quenby;
using namespace quenby::app;

namespace {

QApplication& qtApp() {
    static int argc = 1;
    static char name[] = "test_app_ui";
    static char* argv[] = {name, nullptr};
    static QApplication* instance = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        return new QApplication(argc, argv);
    }();
    return *instance;
}

bool waitFor(const std::function<bool()>& condition, int timeoutMs) {
    QElapsedTimer timer;
    timer.start();
    while (!condition() && timer.elapsed() < timeoutMs) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return condition();
}

// Runs the program to its end on Qt's offscreen platform, its data and
// configuration folders in `dir`, its environment this one's as `adjust`
// leaves it; the event loop runs meanwhile.
void runProgram(QProcess& program, const quenby::testing::TempDir& dir,
                const std::function<void(QProcessEnvironment&)>& adjust) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_DATA_HOME", QString::fromStdString((dir / "data").string()));
    env.insert("XDG_CONFIG_HOME", QString::fromStdString((dir / "config").string()));
    env.insert("QT_QPA_PLATFORM", "offscreen");
    adjust(env);
    program.setProcessEnvironment(env);
    program.start(AMBREL_EXECUTABLE, {});
    ASSERT_TRUE(program.waitForStarted(5000));
    ASSERT_TRUE(waitFor([&] { return program.state() == QProcess::NotRunning; }, 20000));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
}

}  // namespace

TEST(SingleInstance, SecondCopyInTheSameDirectoryIsNotPrimaryAndWakesTheFirst) {
    qtApp();
    quenby::testing::TempDir dir;
    SingleInstance first(dir.path());
    ASSERT_TRUE(first.isPrimary());
    ASSERT_TRUE(first.listen());
    QSignalSpy shown(&first, &SingleInstance::showRequested);
    {
        SingleInstance second(dir.path());
        EXPECT_FALSE(second.isPrimary());
        EXPECT_FALSE(second.listen());
        EXPECT_TRUE(second.notifyPrimary());
    }
    EXPECT_TRUE(waitFor([&] { return shown.count() == 1; }, 5000));
    const auto lock = dir / SingleInstance::kLockFileName;
    EXPECT_EQ(std::filesystem::status(lock).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

// What else reaches the socket (another message, one too long, a caller that
// hangs up or stays silent) shows nothing and keeps nobody from being heard;
// the socket is the user's alone.
TEST(SingleInstance, OnlyTheShowCommandWakesTheFirstCopy) {
    qtApp();
    quenby::testing::TempDir dir;
    SingleInstance first(dir.path());
    ASSERT_TRUE(first.listen());
    QSignalSpy shown(&first, &SingleInstance::showRequested);
    const auto socketPath = dir / SingleInstance::kSocketName;
    EXPECT_EQ(std::filesystem::status(socketPath).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

    auto call = [&](const std::string& message, bool hangUp) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, socketPath.c_str(), sizeof address.sun_path - 1);
        EXPECT_EQ(::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
        if (!message.empty()) {
            EXPECT_EQ(::send(fd, message.data(), message.size(), MSG_NOSIGNAL), ssize_t(message.size()));
        }
        if (hangUp) {
            ::close(fd);
            return -1;
        }
        return fd;
    };
    std::vector<int> silent;
    for (int i = 0; i < 10; ++i) {  // more than it keeps
        silent.push_back(call("", false));
        waitFor([] { return false; }, 20);
    }
    const struct {
        std::string message;
        bool hangUp;
    } cases[] = {{"hide-main-window\n", true},
                 {std::string(100, 'x') + "\n", true},
                 {std::string(SingleInstance::kShowCommand) + std::string(100, ' '), false},
                 {"show-main", true},
                 {"", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        const int fd = call(c.message, c.hangUp);
        waitFor([] { return false; }, 100);
        if (fd >= 0) ::close(fd);
    }
    EXPECT_EQ(shown.count(), 0);

    SingleInstance second(dir.path());
    EXPECT_TRUE(second.notifyPrimary());
    EXPECT_TRUE(waitFor([&] { return shown.count() == 1; }, 5000));
    for (const int fd : silent) ::close(fd);
}

TEST(SingleInstance, StaleLockFileDoesNotBlockANewCopy) {
    qtApp();
    quenby::testing::TempDir dir;
    { SingleInstance crashed(dir.path()); }
    SingleInstance next(dir.path());
    EXPECT_TRUE(next.isPrimary());
    EXPECT_TRUE(next.listen());  // a socket file left behind is replaced
}

static ChildProcessOptions quietly(std::vector<std::string> arguments) {
    ChildProcessOptions options;
    options.arguments = std::move(arguments);
    options.pipes = false;
    return options;
}

// A relaunched copy waits for the copy it follows: it takes the lock once that
// copy has ended, and gives up when that copy is gone but another holds the
// lock, or when its wait runs out.
TEST(SingleInstance, ARelaunchedCopyWaitsForTheOneItFollows) {
    qtApp();
    quenby::testing::TempDir dir;
    const auto lock = dir / SingleInstance::kLockFileName;
    using namespace std::chrono_literals;
    {
        // The copy followed holds the lock a moment longer, then ends (left unreaped, as a zombie).
        ChildProcess previous(quietly({"/usr/bin/flock", lock.string(), "/bin/sleep", "0.5"}));
        ASSERT_TRUE(waitFor(
            [&] {
                try {
                    return !InstanceLock::tryAcquire(lock).has_value();
                } catch (const std::exception&) {
                    return false;
                }
            },
            10000));
        SingleInstance next(dir.path(), SingleInstance::Successor{previous.pid(), 30s});
        EXPECT_TRUE(next.isPrimary());
    }
    {
        // Gone, while another copy holds the lock: no wait at all to speak of.
        ChildProcess gone(quietly({"/bin/true"}));
        gone.pump(ChildProcess::Clock::now() + 10s, {});
        gone.reap();
        SingleInstance other(dir.path());
        ASSERT_TRUE(other.isPrimary());
        QElapsedTimer timer;
        timer.start();
        SingleInstance next(dir.path(), SingleInstance::Successor{gone.pid(), 30s});
        EXPECT_FALSE(next.isPrimary());
        EXPECT_LT(timer.elapsed(), 10000);
    }
    {
        // The copy followed never lets go: the wait is bounded.
        ChildProcess stuck(quietly({"/bin/sleep", "60"}));
        SingleInstance holder(dir.path());
        ASSERT_TRUE(holder.isPrimary());
        QElapsedTimer timer;
        timer.start();
        SingleInstance next(dir.path(), SingleInstance::Successor{stuck.pid(), 300ms});
        EXPECT_FALSE(next.isPrimary());
        EXPECT_GE(timer.elapsed(), 300);
    }
}

TEST(SingleInstance, SecondLaunchOfTheProgramExitsAtOnceAndShowsTheFirst) {
    qtApp();
    quenby::testing::TempDir dir;
    SingleInstance first(dir.path());
    ASSERT_TRUE(first.isPrimary());
    ASSERT_TRUE(first.listen());
    QSignalSpy shown(&first, &SingleInstance::showRequested);

    QProcess second;
    runProgram(second, dir, [&](QProcessEnvironment& env) {
        env.insert("XDG_RUNTIME_DIR", QString::fromStdString(dir.path().string()));
    });
    // Exits without building a model: neither data nor config folder appears.
    EXPECT_EQ(second.state(), QProcess::NotRunning);
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_TRUE(waitFor([&] { return shown.count() == 1; }, 5000));
    EXPECT_FALSE(std::filesystem::exists(dir / "data"));
}

// Without a private runtime folder no copy can hold the lock or be reached:
// the program says why, on standard error too, and fails without building
// anything, rather than handing off to a copy that is not there.
TEST(SingleInstance, TheProgramFailsWithItsReasonWhenNoRuntimeFolderCanBeHad) {
    qtApp();
    quenby::testing::TempDir dir;
    // Every candidate of the temporary directory unusable, also to root: a
    // file, a link to a private folder, folders open to others.
    const auto temporary = dir / "tmp";
    std::filesystem::create_directories(temporary / "elsewhere");
    ::chmod((temporary / "elsewhere").c_str(), 0700);
    const std::string base = "quenby-" + std::to_string(::getuid());
    writeFileAtomically(temporary / base, "taken");
    std::filesystem::create_directory_symlink(temporary / "elsewhere", temporary / (base + "-1"));
    for (int i = 2; i <= 7; ++i) {
        const auto open = temporary / (base + "-" + std::to_string(i));
        std::filesystem::create_directory(open);
        ::chmod(open.c_str(), 0755);
    }
    const struct {
        const char* name;
        std::optional<std::string> runtimeDirectory;
    } cases[] = {
        {"no runtime directory, every private folder taken", std::nullopt},
        {"a runtime directory that cannot be made", (dir / "tmp" / base / "run").string()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QProcess program;
        runProgram(program, dir, [&](QProcessEnvironment& env) {
            env.remove("XDG_RUNTIME_DIR");
            if (c.runtimeDirectory) env.insert("XDG_RUNTIME_DIR", QString::fromStdString(*c.runtimeDirectory));
            env.insert("TMPDIR", QString::fromStdString(temporary.string()));
        });
        EXPECT_EQ(program.state(), QProcess::NotRunning);
        EXPECT_NE(program.exitCode(), 0);
        const std::string said = program.readAllStandardError().toStdString();
        EXPECT_NE(said.find("No private runtime folder for the instance lock"), std::string::npos) << said;
        EXPECT_NE(said.find("Ambrel does not start"), std::string::npos) << said;
        EXPECT_FALSE(std::filesystem::exists(dir / "data"));
        EXPECT_FALSE(std::filesystem::exists(dir / "config"));
    }
    // Nothing was made in the shared temporary directory in their place.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(temporary), {}), 9);
}

// ---- The main window ----

#include "QuenbyApp/qt/MainWindow.h"
#include "QuenbyApp/qt/DesktopFallbacks.h"
#include "QuenbyApp/shell/AppAssembly.h"
#include "QuenbyApp/shell/AppModel.h"
#include "support/FakeDesktopSession.h"
#include "support/FakeWorkspace.h"

TEST(MainWindow, SizedAndKeptWhenClosed) {
    qtApp();
    quenby::testing::TempDir dir;
    ManualClock clock;
    ManualScheduler main{clock};
    quenby::testing::FakeDesktopSession desktop;
    quenby::testing::FakeWorkspace workspace;
    NotificationCenter center;
    InMemoryPreferences defaults;
    AutomaticWorkAvailability availability{desktop, workspace, main, center};
    AmbrelRuntime runtime(defaults, availability, center);
    CaptureUnavailable capture;
    AgentBindingSettingsStore store(dir.path());
    SystemAgentToolkit toolkit;
    {
        const std::unique_ptr<AppModel> assembled = AppAssembly::assemble(AppModelDependencies{
            .capture = capture,
            .agentSettingsStore = store,
            .runtime = runtime,
            .availability = availability,
            .defaults = defaults,
            .toolkit = toolkit,
            .accessibilityTrusted = [] { return false; },
            .dataRoot = dir.path(),
            .main = main,
            .writer = main,
            .jobScheduler = &main,
            .center = center,
        });
        AppModel& model = *assembled;
        MainWindow window(model);
        window.show();
        EXPECT_EQ(window.size(), QSize(1080, 760));
        EXPECT_EQ(window.minimumSize(), QSize(980, 680));
        EXPECT_EQ(window.windowTitle(), "Ambrel");
        window.close();
        EXPECT_FALSE(window.isVisible());
        window.show();  // the same window comes back
        EXPECT_TRUE(window.isVisible());
        // The run state stands in the sidebar's status card.
        auto* card = window.findChild<QWidget*>("sidebarStatus");
        ASSERT_NE(card, nullptr);
        EXPECT_TRUE(card->accessibleName().startsWith("Ambrel尚未开始")) << card->accessibleName().toStdString();
        window.grab().save(QString::fromStdString((dir / "main-window.png").string()));
        main.runUntilIdle();
    }
}

// Fontconfig's caches, filled once by the offscreen platform, live until exit.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig\n"; }
