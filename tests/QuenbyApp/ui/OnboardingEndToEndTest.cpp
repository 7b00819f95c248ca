// First-launch setup in the real program on a private desktop: a launch with
// empty data shows setup over the main window; "去授权" turns the desktop's
// accessibility switch on; and "重新打开并继续" starts the program again while
// the old process exits, the new one resuming setup on the permission step.

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include <nlohmann/json.hpp>

#include "QuenbyApp/ui/EndToEndSteps.h"
#include "support/AppUnderTest.h"

using quenby::testing::AccessibilitySwitch;
using quenby::testing::AppUnderTest;
using quenby::testing::atspi;
using quenby::testing::eventually;
using quenby::testing::FirstLaunchSetup;
using quenby::testing::fixture;
using quenby::testing::readAll;
using quenby::testing::runProgram;
using quenby::testing::windowProcess;
using quenby::testing::Subprocess;
using quenby::testing::windowAppears;
using quenby::testing::xdotool;
namespace fs = std::filesystem;

namespace {

// The desktop's accessibility switch as the bus reports it.
bool accessibilitySwitchOn() {
    std::string out;
    runProgram({"dbus-send", "--session", "--print-reply", "--dest=org.a11y.Bus", "/org/a11y/bus",
                "org.freedesktop.DBus.Properties.Get", "string:org.a11y.Status", "string:IsEnabled"},
               &out);
    return out.find("boolean true") != std::string::npos;
}

void setAccessibilitySwitch(bool on) {
    runProgram({"dbus-send", "--session", "--print-reply", "--dest=org.a11y.Bus", "/org/a11y/bus",
                "org.freedesktop.DBus.Properties.Set", "string:org.a11y.Status", "string:IsEnabled",
                std::string("variant:boolean:") + (on ? "true" : "false")});
}

class OnboardingEndToEndTest : public ::testing::Test {
protected:
    void start(AccessibilitySwitch accessibility, const std::string& preferences) {
        session_ = std::make_unique<AppUnderTest>(accessibility, FirstLaunchSetup::pending);
        ASSERT_TRUE(session_->logindReady()) << "the mock logind did not start";
        ASSERT_TRUE(session_->desktopReady()) << "the desktop or the accessibility bus did not start";
        if (!preferences.empty()) session_->writePreferences(preferences);
    }
    std::string progress() const {
        return "preferences:\n" + readAll(session_->configRoot() / "preferences.json") + "\nambrel's log:\n" +
               readAll(appLog());
    }
    // The stored setup step; -1 before it is stored.
    int storedStep() const {
        try {
            const auto values = nlohmann::json::parse(readAll(session_->configRoot() / "preferences.json"));
            return values.value("ambrel.onboardingResumeStep", -1);
        } catch (const std::exception&) {
            return -1;  // caught mid-replace
        }
    }
    fs::path appLog() const { return session_->dir() / "ambrel.log"; }
    std::vector<std::string> launch() const {
        return session_->command({"/bin/sh", "-c", "exec \"$0\" 2>>\"$1\"", AMBREL_EXECUTABLE, appLog().string()});
    }

    // The accessibility bus keeps its switch in the desktop's settings: a
    // store of this test's own, so no earlier desktop's choice carries over.
    quenby::testing::ScopedEnv settings_{"GSETTINGS_BACKEND", "memory"};
    std::unique_ptr<AppUnderTest> session_;
};

}  // namespace

TEST_F(OnboardingEndToEndTest, AFirstLaunchShowsSetupOverTheMainWindow) {
    start(AccessibilitySwitch::turnedOn, "");
    ASSERT_FALSE(fs::exists(session_->dataRoot() / "agent-bindings.json"));
    Subprocess app(launch());
    ASSERT_TRUE(windowAppears("^Ambrel$"))
        << "the main window never appeared\n" << progress();
    ASSERT_TRUE(windowAppears("^首次设置$"))
        << "setup never appeared\n" << progress();
    EXPECT_TRUE(eventually([] { return atspi("exists", "开始设置"); }, 20)) << progress();
    EXPECT_TRUE(eventually([] { return atspi("exists", "欢迎使用Ambrel"); }, 10)) << progress();
    // The welcome step's button moves to the permission step, which is stored.
    ASSERT_TRUE(eventually([] { return atspi("press", "开始设置"); }, 20)) << progress();
    EXPECT_TRUE(eventually([&] { return storedStep() == 1; }, 10))
        << progress();
    quenby::testing::expectCleanExitOnSigterm(app, progress());
}

TEST_F(OnboardingEndToEndTest, ThePermissionRequestTurnsTheAccessibilitySwitchOn) {
    start(AccessibilitySwitch::leftOff, R"({"ambrel.onboardingResumeStep":1})");
    ASSERT_FALSE(accessibilitySwitchOn());
    Subprocess app(launch());
    ASSERT_TRUE(windowAppears("^首次设置$"))
        << "setup never appeared\n" << progress();
    EXPECT_FALSE(accessibilitySwitchOn()) << "only the user's request turns it on";
    ASSERT_TRUE(eventually([] { return atspi("press", "去授权"); }, 20)) << progress();
    EXPECT_TRUE(eventually(accessibilitySwitchOn, 10)) << progress();
    // The poll sees the grant and moves on to the agent step.
    EXPECT_TRUE(eventually([&] { return storedStep() == 2; }, 10))
        << progress();
    quenby::testing::expectCleanExitOnSigterm(app, progress());
}

TEST_F(OnboardingEndToEndTest, TheRelaunchStartsTheProgramAgainAndTheOldOneExits) {
    start(AccessibilitySwitch::leftOff, R"({"ambrel.onboardingResumeStep":1})");
    Subprocess app(launch());
    ASSERT_TRUE(windowAppears("^首次设置$"))
        << "setup never appeared\n" << progress();
    // Asked, but the switch does not stay on: 5 s later a relaunch is offered.
    ASSERT_TRUE(eventually([] { return atspi("press", "去授权"); }, 20)) << progress();
    ASSERT_TRUE(eventually(accessibilitySwitchOn, 10)) << progress();
    setAccessibilitySwitch(false);
    // The poll may have seen the grant and moved on; back on the permission
    // step the switch reads off again.
    ASSERT_TRUE(eventually(
        [&] {
            if (atspi("press", "重新打开并继续")) return true;
            if (storedStep() == 2) atspi("press", "上一步");
            return false;
        },
        30))
        << "the relaunch was never offered\n" << progress();

    int status = 0;
    ASSERT_TRUE(eventually([&] { return ::waitpid(app.pid(), &status, WNOHANG) == app.pid(); }, 30))
        << "the old process did not exit\n" << progress();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "old process ended with " << status;

    pid_t relaunched = 0;
    ASSERT_TRUE(eventually([&] { return (relaunched = windowProcess("首次设置", app.pid())) > 0; }, 30))
        << "no new program after the relaunch\n" << progress();
    EXPECT_NE(relaunched, app.pid());
    // It resumes on the permission step.
    EXPECT_TRUE(eventually([] { return atspi("exists", "完成必要的系统权限"); }, 20)) << progress();

    // Not our child: ended by hand and waited for by polling.
    ASSERT_EQ(::kill(relaunched, SIGTERM), 0);
    EXPECT_TRUE(eventually([&] { return ::kill(relaunched, 0) != 0; }, 30)) << "the relaunched program kept running";
}
