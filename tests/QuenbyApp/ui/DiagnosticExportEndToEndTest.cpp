// The diagnostic package from the real program on a private desktop: the
// general page's export button and the save dialog's own button, pressed over
// AT-SPI as assistive technology would, leave a zip archive in the home folder
// that reads back whole, and no work folder behind.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "QuenbyApp/ui/EndToEndSteps.h"
#include "support/AppUnderTest.h"
#include "support/PrivateDesktop.h"

using quenby::testing::atspi;
using quenby::testing::eventually;
using quenby::testing::readAll;
using quenby::testing::runProgram;
using quenby::testing::ScopedEnv;
using quenby::testing::Subprocess;
using quenby::testing::windowAppears;
namespace fs = std::filesystem;

namespace {

// The package the dialog saved under its proposed name in `home`; empty while there is none.
fs::path savedPackage(const fs::path& home) {
    std::error_code error;
    for (fs::directory_iterator it(home, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (name.starts_with("Ambrel诊断-") && name.ends_with(".zip")) return it->path();
    }
    return {};
}

}  // namespace

TEST(DiagnosticExportEndToEndTest, TheExportButtonSavesAReadableZip) {
    quenby::testing::AppUnderTest session;
    ASSERT_TRUE(session.logindReady()) << "the mock logind did not start";
    ASSERT_TRUE(session.desktopReady()) << "the desktop or the accessibility bus did not start";
    // A home of its own: the dialog opens there.
    const fs::path home = session.dir() / "home";
    fs::create_directories(home);
    ScopedEnv homeEnv{"HOME", home.string()};

    // No file manager on the test's bus: the package's folder goes to xdg-open,
    // the fixtures' own, which records what it was asked to open.
    session.provide(quenby::testing::fixture("opener/xdg-open"));
    const fs::path opened = session.dir() / "opened";
    // Leak checks off, as in the other tests driven over AT-SPI.
    Subprocess app(session.command({AMBREL_EXECUTABLE}, {"ASAN_OPTIONS=detect_leaks=0", "OPENER_RECORD=" + opened.string()}),
                   true);
    ASSERT_TRUE(windowAppears("^Ambrel$")) << "the main window never appeared";

    // The general page, then down to its last section.
    const char* kExport = "一键导出诊断";
    ASSERT_TRUE(quenby::testing::clickSidebarRowsUntilShown("登录电脑后自动启动Ambrel")) << app.output();
    ASSERT_TRUE(quenby::testing::scrollPageUntilShown(kExport)) << app.output();

    ASSERT_TRUE(eventually([&] { return atspi("press", kExport); }, 20)) << app.output();
    // The save dialog proposes "Ambrel诊断-<time>.zip" in the home folder; its own button saves it there.
    ASSERT_TRUE(eventually([&] { return atspi("press", "保存", "保存Ambrel诊断包"); }, 30))
        << "the save dialog never offered its button\n" << app.output();

    fs::path package;
    ASSERT_TRUE(eventually(
        [&] {
            package = savedPackage(home);
            // Only the folder was opened: the page does not claim a file manager selected the file.
            return !package.empty() && atspi("exists", "诊断包已保存，已打开它所在的文件夹。");
        },
        60))
        << "no package was saved\n" << app.output();
    EXPECT_TRUE(eventually([&] { return readAll(opened) == "[" + home.string() + "]\n"; }, 30))
        << "the folder was not shown: " << readAll(opened);
    // Whole and readable: every entry's checksum holds, and the package's tree is there.
    std::string listing;
    ASSERT_EQ(runProgram({"/usr/bin/python3", "-c",
                          "import sys, zipfile\n"
                          "z = zipfile.ZipFile(sys.argv[1])\n"
                          "assert z.testzip() is None\n"
                          "print('\\n'.join(z.namelist()))\n",
                          package.string()},
                         &listing),
              0)
        << listing;
    for (const std::string name :
         {"Ambrel诊断/diagnostics.json", "Ambrel诊断/请先阅读.txt", "Ambrel诊断/文件清单.txt", "Ambrel诊断/日志/"})
        EXPECT_NE(listing.find(name), std::string::npos) << name << " missing from\n" << listing;
    // No work folder left in the cache.
    std::error_code error;
    for (fs::recursive_directory_iterator it(session.dir().path(), error), end; !error && it != end; it.increment(error))
        EXPECT_EQ(it->path().filename().string().find("ambrel-diagnostics-"), std::string::npos) << it->path();

    EXPECT_TRUE(app.running());
    quenby::testing::expectCleanExitOnSigterm(app, app.output());
}
