#include "AppModelTestSupport.h"

#include <algorithm>
#include <chrono>
#include <optional>
#include <vector>
#include <fstream>
#include <thread>

#include <sys/stat.h>

#include "QuenbyApp/shell/ApplicationRelauncher.h"
#include "QuenbyCore/foundation/ChildProcess.h"

using namespace quenby;
using namespace quenby::app;
using namespace quenby::app::model_testing;

TEST_F(AppModelFixture, ThePermissionRequestTurnsTheSwitchOnAwayFromTheMainThread) {
    trusted = false;
    int requests = 0;
    requestAccessibility = [&] {
        ++requests;
        trusted = true;
        return true;
    };
    build();
    run();
    model->requestAccessibilityPermission();
    EXPECT_TRUE(model->hasRequestedAccessibilityPermission());
    EXPECT_EQ(requests, 0) << "the bus call runs as a job";
    run();
    EXPECT_EQ(requests, 1);
    // Read by the next refresh, so that a poll sees the change.
    EXPECT_FALSE(model->accessibilityPermissionGranted());
    model->refreshSystemPermissions();
    EXPECT_TRUE(model->accessibilityPermissionGranted());
    EXPECT_FALSE(model->permissionRestartRecommended());
}

TEST_F(AppModelFixture, ARelaunchIsRecommendedFiveSecondsAfterAnUnansweredRequest) {
    trusted = false;
    requestAccessibility = [] { return false; };
    build();
    run();
    EXPECT_FALSE(model->permissionRestartRecommended());
    model->requestAccessibilityPermission();
    run();
    main.advance(4.9);
    EXPECT_FALSE(model->permissionRestartRecommended());
    main.advance(0.1);
    EXPECT_TRUE(model->permissionRestartRecommended());
    // Granted meanwhile: no relaunch needed.
    trusted = true;
    model->refreshSystemPermissions();
    EXPECT_FALSE(model->permissionRestartRecommended());
}

// The capture page and the setup sheet read the permission every second:
// only a read that changes what they show wakes the model's observers.
TEST_F(AppModelFixture, APermissionReadTellsObserversOnlyOfAChange) {
    trusted = false;
    build();
    run();
    int changes = 0;
    model->addChangeObserver([&] { ++changes; });
    struct Read {
        bool trusted;
        int changes;
    };
    for (const Read& read : {Read{false, 0}, Read{false, 0}, Read{true, 1}, Read{true, 1}, Read{false, 2}}) {
        trusted = read.trusted;
        model->refreshSystemPermissions();
        EXPECT_EQ(model->accessibilityPermissionGranted(), read.trusted);
        EXPECT_EQ(changes, read.changes) << "after reading " << read.trusted;
    }
}

TEST_F(AppModelFixture, TheRelaunchOfferReachesObserversThroughTheReadsEachTimeItComes) {
    trusted = false;
    requestAccessibility = [] { return false; };
    build();
    run();
    std::vector<bool> seen;  // the offer as each notification showed it
    model->addChangeObserver([&] { seen.push_back(model->permissionRestartRecommended()); });
    for (int request = 0; request < 2; ++request) {
        model->requestAccessibilityPermission();
        run();
        seen.clear();
        for (int second = 0; second < 7; ++second) {
            main.advance(1);
            model->refreshSystemPermissions();
        }
        ASSERT_FALSE(seen.empty()) << "request " << request;
        EXPECT_TRUE(seen.back()) << "request " << request << ": the offer is told once it comes";
        EXPECT_EQ(std::count(seen.begin(), seen.end(), true), 1) << "and told once";
    }
}

TEST_F(AppModelFixture, GrantingClearsTheCapturePermissionError) {
    trusted = false;
    build();
    run();
    ASSERT_TRUE(model->errorMessage().has_value());
    // Reads granted while capture still failed for lack of it: a relaunch helps.
    trusted = true;
    model->refreshSystemPermissions();
    EXPECT_EQ(model->errorMessage(), std::nullopt);
}

TEST_F(AppModelFixture, RelaunchStartsTheRelauncherThenAsksToQuitOnce) {
    int scheduled = 0;
    std::vector<int> quits;
    scheduleRelaunch = [&](const std::filesystem::path&) { ++scheduled; };
    build();
    run();
    model->setTerminationRequester([&](int attempts) { quits.push_back(attempts); });
    model->relaunchApplication();
    model->relaunchApplication();
    EXPECT_EQ(scheduled, 1);
    EXPECT_EQ(quits, std::vector<int>{30});
    EXPECT_TRUE(model->isRelaunching());
    // No installation issue on this desktop: installing does nothing.
    model->installAndRelaunch();
    EXPECT_EQ(scheduled, 1);
}

TEST_F(AppModelFixture, ARelauncherThatCannotStartIsReported) {
    scheduleRelaunch = [](const std::filesystem::path&) { throw std::system_error(ENOENT, std::generic_category(), "sh"); };
    build();
    run();
    bool quit = false;
    model->setTerminationRequester([&](int) { quit = true; });
    model->relaunchApplication();
    EXPECT_FALSE(quit);
    EXPECT_FALSE(model->isRelaunching());
    EXPECT_EQ(model->errorMessage(), "无法自动重新打开Ambrel，请手动退出后再从“~/.local/opt”中打开。");
}

TEST(ApplicationRelauncher, WaitsForTheOldProcessThenStartsTheProgram) {
    quenby::testing::TempDir dir;
    const auto program = dir.path() / "program";
    const auto started = dir.path() / "started";
    {
        std::ofstream out(program);
        out << "#!/bin/sh\necho \"$@\" > '" << started.string() << "'\n";
    }
    ::chmod(program.c_str(), 0700);

    // The "old process": alive for a moment, then gone.
    ChildProcessOptions oldOptions;
    oldOptions.arguments = {"/bin/sleep", "0.5"};
    oldOptions.pipes = false;
    ChildProcess old(oldOptions);

    auto arguments = ApplicationRelauncher::arguments(old.pid(), program);
    EXPECT_EQ(arguments[0], "/bin/sh");
    EXPECT_EQ(arguments[3], "ambrel-relauncher");
    ChildProcessOptions options;
    options.arguments = arguments;
    ChildProcess relauncher(options);
    // The program must not start while the old process lives.
    const auto deadline = ChildProcess::Clock::now() + std::chrono::seconds(10);
    relauncher.pump(ChildProcess::Clock::now() + std::chrono::milliseconds(300), {});
    EXPECT_FALSE(std::filesystem::exists(started));
    old.pump(deadline, {});
    old.reap();
    EXPECT_EQ(relauncher.pump(deadline, {}), ChildProcess::PumpEnd::finished);
    EXPECT_EQ(relauncher.reap(), ChildExit::exitStatus(0));
    for (int i = 0; i < 100 && !std::filesystem::exists(started); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // Told whom it follows, so it waits for that copy's lock.
    EXPECT_EQ(readFile(started), "--after-process " + std::to_string(old.pid()) + "\n");
}

TEST(ApplicationRelauncher, TheCopyFollowedIsReadFromTheArguments) {
    struct Case {
        std::vector<const char*> arguments;
        std::optional<pid_t> expected;
    };
    const std::vector<Case> cases = {
        {{"ambrel"}, std::nullopt},
        {{"ambrel", "--after-process", "4242"}, 4242},
        {{"ambrel", "-platform", "xcb", "--after-process", "17"}, 17},
        {{"ambrel", "--after-process"}, std::nullopt},
        {{"ambrel", "--after-process", "12x"}, std::nullopt},
        {{"ambrel", "--after-process", "-1"}, std::nullopt},
        {{"ambrel", "--after-process", "0"}, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ApplicationRelauncher::previousProcess(static_cast<int>(c.arguments.size()), c.arguments.data()),
                  c.expected)
            << c.arguments.size();
}
