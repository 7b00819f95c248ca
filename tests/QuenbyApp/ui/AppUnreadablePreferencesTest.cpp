// The real program started on a preferences file it cannot read, malformed or
// nested too deep to copy: it sets the file aside, starts as on a first launch
// (setup over the main window), keeps running and quits cleanly.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "QuenbyApp/ui/EndToEndSteps.h"
#include "QuenbyCore/foundation/FileIO.h"
#include "QuenbyCore/foundation/Json.h"
#include "support/AppUnderTest.h"
#include "support/DeepJSON.h"

using namespace quenby::testing;
namespace fs = std::filesystem;

namespace {

// The files set aside in `folder` for `name`, by content.
std::vector<std::string> setAside(const fs::path& folder, const std::string& name) {
    std::vector<std::string> texts;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().filename().string().starts_with(name + ".damaged-")) texts.push_back(readAll(entry.path()));
    return texts;
}

}  // namespace

TEST(AppUnreadablePreferencesTest, TheProgramSetsTheFileAsideAndStartsAsOnAFirstLaunch) {
    struct Case {
        const char* name;
        std::string preferences;
    };
    const Case cases[] = {
        {"malformed", R"({"ambrel.onboardingCompleted":true,"ambrel.runtimeEnabled":tru)"},
        {"nested too deep", R"({"ambrel.onboardingCompleted":true,"ambrel.runtimeEnabled":)" + nestedArrays() + "}"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AppUnderTest session(AccessibilitySwitch::turnedOn, FirstLaunchSetup::pending);
        ASSERT_TRUE(session.logindReady()) << "the mock logind did not start";
        ASSERT_TRUE(session.desktopReady()) << "the desktop or the accessibility bus did not start";
        const fs::path file = session.configRoot() / "preferences.json";
        quenby::writeFileAtomically(file, c.preferences);
        const fs::path log = session.dir() / "ambrel.log";
        Subprocess app(session.command({"/bin/sh", "-c", "exec \"$0\" 2>>\"$1\"", AMBREL_EXECUTABLE, log.string()}));
        const auto progress = [&] { return "ambrel's log:\n" + readAll(log); };

        ASSERT_TRUE(windowAppears("^Ambrel$")) << "the main window never appeared\n" << progress();
        ASSERT_TRUE(windowAppears("^首次设置$")) << "setup never appeared\n" << progress();
        const std::vector<std::string> aside = setAside(session.configRoot(), "preferences.json");
        ASSERT_EQ(aside.size(), 1u) << progress();
        EXPECT_TRUE(aside[0] == c.preferences) << "the file set aside is the one that was there";
        // Still running once setup shows, and the preferences it writes from now on read back.
        EXPECT_TRUE(eventually([] { return atspi("exists", "开始设置"); }, 20)) << progress();
        ASSERT_EQ(::kill(app.pid(), 0), 0) << "ambrel ended\n" << progress();
        expectCleanExitOnSigterm(app, progress());
        if (const auto text = quenby::readFileIfExists(file)) EXPECT_NO_THROW(quenby::parseJSON(*text)) << *text;
        for (const char* report : {"Sanitizer", "runtime error"})
            EXPECT_EQ(readAll(log).find(report), std::string::npos) << report << "\n" << progress();
    }
}
