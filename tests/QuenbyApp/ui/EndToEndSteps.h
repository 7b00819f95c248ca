#pragma once

// Steps the interface's end-to-end tests share: their fixtures, switching to a
// GTK window and back until capture has recorded it, and the clean quit on SIGTERM.

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <sys/wait.h>

#include "support/PrivateDesktop.h"
#include "support/SourcePath.h"
#include "support/Subprocess.h"

namespace quenby::testing {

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
