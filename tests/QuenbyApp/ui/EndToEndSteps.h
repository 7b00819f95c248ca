#pragma once

// Steps the interface's end-to-end tests share: their fixtures, switching to a
// GTK window and back until capture has recorded it, and the clean quit on SIGTERM.

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>
#include <sys/wait.h>

#include "support/PrivateDesktop.h"
#include "support/SourcePath.h"
#include "support/Subprocess.h"

namespace quenby::testing {

// Acts on the element named `name` (inside the one named `within`) of the
// running program through AT-SPI, as assistive technology would; see
// fixtures/e2e-ui/atspi-driver.py for the modes. True on success.
inline bool atspi(const std::string& mode, const std::string& name, const std::string& within = {}) {
    std::vector<std::string> args{"timeout", "20", "/usr/bin/python3", fixture("e2e-ui/atspi-driver.py").string(),
                                  mode, name};
    if (!within.empty()) args.push_back(within);
    return runProgram(args) == 0;
}

// A process whose program is `program`, other than `except`; 0 when none.
inline pid_t processOf(const std::filesystem::path& program, pid_t except) {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        const std::string name = entry.path().filename().string();
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::error_code unreadable;
        if (std::filesystem::read_symlink(entry.path() / "exe", unreadable) != program) continue;
        const pid_t pid = static_cast<pid_t>(std::stol(name));
        if (pid != except) return pid;
    }
    return 0;
}

// The process of the visible window titled `title`, other than `except`; 0 when none.
inline pid_t windowProcess(const std::string& title, pid_t except = 0) {
    std::string out;
    runProgram({"xdotool", "search", "--onlyvisible", "--name", "^" + title + "$", "getwindowpid", "%@"}, &out);
    std::istringstream lines(out);
    long pid = 0;
    while (lines >> pid)
        if (pid > 0 && pid != except) return static_cast<pid_t>(pid);
    return 0;
}

// Activates the program's main window and then the window titled `title`,
// again and again, until `events` holds the title or `seconds` have passed.
// True once it was recorded.
inline bool switchUntilRecorded(const std::filesystem::path& events, const std::string& title, double seconds) {
    return eventually(
        [&] {
            if (readAll(events).find(title) != std::string::npos) return true;
            xdotool({"search", "--onlyvisible", "--name", "^Ambrel$", "windowactivate"});
            xdotool({"search", "--onlyvisible", "--name", "^" + title + "$", "windowactivate"});
            return false;
        },
        seconds);
}

// The sidebar's rows answer clicks, not assistive actions: clicks each row of
// the main window in turn, where it is drawn, until an element named `name`
// (inside the one named `within`) is shown. True once it is. Rows are found by
// what they show, so pages added to the sidebar move no test.
inline bool clickSidebarRowsUntilShown(const std::string& name, double seconds = 40, const std::string& within = {}) {
    int row = 0;
    return eventually(
        [&] {
            if (atspi("exists", name, within)) return true;
            const int y = 107 + 44 * (row++ % 8);
            xdotool({"search", "--onlyvisible", "--name", "^Ambrel$", "windowactivate", "--sync", "mousemove",
                     "--window", "%1", "90", std::to_string(y), "click", "1"});
            return false;
        },
        seconds);
}

// Scrolls the shown page down until an element named `name` (inside the one
// named `within`) is shown: only shown elements are offered. True once it is.
inline bool scrollPageUntilShown(const std::string& name, const std::string& within = {}, double seconds = 30) {
    return eventually(
        [&] {
            if (atspi("exists", name, within)) return true;
            xdotool({"search", "--onlyvisible", "--name", "^Ambrel$", "windowactivate", "--sync", "mousemove",
                     "--window", "%1", "640", "500", "click", "--repeat", "10", "5"});
            return false;
        },
        seconds);
}

// SIGTERM takes the quit path and the program ends with status 0 within 30 s;
// `context` is shown when it does not.
inline void expectCleanExitOnSigterm(const Subprocess& app, const std::string& context) {
    ASSERT_EQ(::kill(app.pid(), SIGTERM), 0);
    int status = 0;
    EXPECT_TRUE(eventually([&] { return ::waitpid(app.pid(), &status, WNOHANG) == app.pid(); }, 30))
        << "ambrel did not exit after SIGTERM";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "ambrel ended with status " << status << "\n"
                                                               << context;
}

}  // namespace quenby::testing
