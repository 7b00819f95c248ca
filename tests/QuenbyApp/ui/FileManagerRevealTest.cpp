// The saved diagnostic package shown through the file manager's bus
// interface, against a mock file manager on a private session bus.

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "QuenbyApp/qt/FileManagerReveal.h"
#include "support/PrivateDesktop.h"
#include "support/Subprocess.h"
#include "support/TempDir.h"

namespace quenby::app {
namespace {

using quenby::testing::Subprocess;

std::string readAll(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(FileManagerRevealTest, AsksTheFileManagerToShowTheFileAndFailsWithoutOne) {
    quenby::testing::TempDir dir;
    // A bus that starts nothing by itself: the machine's own file manager is never asked.
    quenby::testing::PrivateBus bus;
    ASSERT_FALSE(bus.address().empty());
    quenby::testing::ScopedEnv session("DBUS_SESSION_BUS_ADDRESS", bus.address());
    const std::filesystem::path file = dir / "Ambrel诊断 1.zip";

    // No file manager on the bus.
    EXPECT_FALSE(showFileInFileManager(file));

    const std::filesystem::path log = dir / "calls.log";
    Subprocess fileManager({"/usr/bin/python3", "-m", "dbusmock", "-l", log.string(), "org.freedesktop.FileManager1",
                            "/org/freedesktop/FileManager1", "org.freedesktop.FileManager1"});
    const std::vector<std::string> addMethod = {
        "dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.FileManager1",
        "/org/freedesktop/FileManager1", "org.freedesktop.DBus.Mock.AddMethod", "string:", "string:ShowItems",
        "string:ass", "string:", "string:"};
    bool ready = false;
    for (int i = 0; i < 100 && !ready; ++i) {
        ready = quenby::testing::runProgram(addMethod) == 0;
        if (!ready) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ASSERT_TRUE(ready) << "the mock file manager did not start";

    EXPECT_TRUE(showFileInFileManager(file));
    const std::string uri = "file://" + dir.path().string() + "/Ambrel%E8%AF%8A%E6%96%AD%201.zip";
    EXPECT_NE(readAll(log).find("ShowItems [\"" + uri + "\"] \"\""), std::string::npos) << readAll(log);
}

}  // namespace
}  // namespace quenby::app
