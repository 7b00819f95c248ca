// The real program, built with the sanitizers, while a person types into two
// real applications and switches between them for over a minute. Typing is
// what completes keyboard bursts and accessibility captures together, the path
// on which memory faults show up first; the run passes only when the program
// is still alive, has written what it saw and has reported nothing.

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "support/AppUnderTest.h"
#include "support/PrivateDesktop.h"
#include "support/SourcePath.h"

using namespace quenby::testing;
namespace fs = std::filesystem;

namespace {

std::string filesNamed(const fs::path& root, const std::string& name) {
    std::string all;
    std::error_code ec;
    if (!fs::exists(root, ec)) return all;
    for (const auto& entry : fs::recursive_directory_iterator(root, ec))
        if (entry.is_regular_file() && entry.path().filename() == name) all += readAll(entry.path()) + "\n";
    return all;
}

// What a sanitizer prints when it finds a fault.
bool hasSanitizerReport(const std::string& output) {
    for (const char* marker : {"ERROR: AddressSanitizer", "ERROR: LeakSanitizer", "runtime error:", "malloc(): "})
        if (output.find(marker) != std::string::npos) return true;
    return false;
}

int activate(const std::string& title) {
    return xdotool({"search", "--onlyvisible", "--name", "^" + title + "$", "windowactivate", "--sync"});
}

}  // namespace

TEST(AppSoakTest, TypingAndSwitchingBetweenTwoEditorsForAMinute) {
    AppUnderTest session;
    ASSERT_TRUE(session.logindReady()) << "the mock logind did not start";
    ASSERT_TRUE(session.desktopReady()) << "the desktop or the accessibility bus did not start";
    session.writePreferences(R"({"ambrel.runtimeEnabled":true})");
    ScopedEnv gtkModules("GTK_MODULES", "gail:atk-bridge");
    ScopedEnv gsettings("GSETTINGS_BACKEND", "memory");
    // Leaks in the system's own libraries are theirs (libatspi drops a pending
    // call each time it gives up on a reply); the program's are still reported.
    const auto suppressions = session.dir() / "lsan-suppressions.txt";
    quenby::writeFileAtomically(suppressions, "leak:libatspi\nleak:libfontconfig\nleak:libdbus\n");
    ScopedEnv lsan("LSAN_OPTIONS", "suppressions=" + suppressions.string());

    Subprocess app(session.command({AMBREL_EXECUTABLE}), true);
    ASSERT_TRUE(windowAppears("^Ambrel$")) << "the main window never appeared";

    const std::string gtkTitle = "Soak entry " + std::to_string(getpid());
    const auto script = fixturesFolder() / "gtk-test-window.py";
    Subprocess gtk({"/usr/bin/python3", script.string(), gtkTitle});
    ASSERT_TRUE(gtk.waitForOutput("ready", 30)) << "the GTK test window did not start";

    Subprocess editor({"mousepad", "--disable-server"});
    ASSERT_TRUE(windowAppears("Mousepad")) << "Mousepad did not start";

    const auto root = session.dataRoot() / "event-stream";
    const auto started = std::chrono::steady_clock::now();
    const auto soakFor = std::chrono::seconds(70);
    int round = 0;
    while (std::chrono::steady_clock::now() - started < soakFor) {
        ASSERT_TRUE(app.running()) << "the program died after " << round << " rounds:\n" << app.output();
        const bool inEditor = round % 2 == 1;
        if (inEditor)
            xdotool({"search", "--onlyvisible", "--name", "Mousepad", "windowactivate", "--sync"});
        else
            activate(gtkTitle);
        // Words, a correction, a new line or a field change: each ends a burst
        // in its own way and triggers a capture of the focused element.
        xdotool({"type", "--delay", "90", "soak words " + std::to_string(round) + " "});
        xdotool({"key", "--delay", "90", "BackSpace", "BackSpace"});
        xdotool({"key", inEditor ? "Return" : "Tab"});
        xdotool({"type", "--delay", "90", "more text"});
        ++round;
    }
    ASSERT_TRUE(app.running()) << "the program died at the end:\n" << app.output();

    // Keyboard bursts are flushed within seconds of the last key.
    EXPECT_TRUE(eventually(
        [&] {
            const auto events = filesNamed(root, "events.jsonl");
            return events.find("\"kind\":\"keyboard.") != std::string::npos &&
                   events.find("\"kind\":\"accessibility.") != std::string::npos;
        },
        30))
        << "no keyboard and accessibility events under " << root << ":\n"
        << filesNamed(root, "events.jsonl").substr(0, 4000);

    ASSERT_EQ(::kill(app.pid(), SIGTERM), 0);
    EXPECT_TRUE(eventually([&] { return !app.running(); }, 30)) << "the program did not exit after SIGTERM";
    EXPECT_FALSE(filesNamed(root, "metadata.json").empty()) << "no segment metadata written at quit";
    EXPECT_FALSE(hasSanitizerReport(app.output())) << app.output();
}
