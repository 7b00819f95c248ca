// The real program when its X server goes away (the session ends, the server
// is killed): it ends within seconds, on its own, with a status that is not
// 0; the history it was writing is flushed and closed, every line parses; no
// sanitizer report, which a static destruction beside live threads would give.

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "QuenbyApp/qt/DisplayLossExit.h"
#include "QuenbyCore/events/HistoryEvent.h"
#include "support/AppUnderTest.h"

using namespace quenby::testing;
namespace fs = std::filesystem;

namespace {

// Every file named `name` under `root`: path and content.
std::vector<std::pair<fs::path, std::string>> filesNamed(const fs::path& root, const std::string& name) {
    std::vector<std::pair<fs::path, std::string>> files;
    std::error_code ec;
    if (!fs::exists(root, ec)) return files;
    for (const auto& entry : fs::recursive_directory_iterator(root, ec))
        if (entry.is_regular_file() && entry.path().filename() == name)
            files.emplace_back(entry.path(), readAll(entry.path()));
    return files;
}

// How the display goes: killed alone, or shut down as a session ends, right
// after the program was asked to quit by a signal.
enum class Loss { serverKilled, quitAsTheServerShutsDown };

void runUntilTheDisplayGoes(Loss loss) {
    AppUnderTest session;
    ASSERT_TRUE(session.logindReady()) << "the mock logind did not start";
    ASSERT_TRUE(session.desktopReady()) << "the desktop or the accessibility bus did not start";
    session.writePreferences(R"({"ambrel.runtimeEnabled":true})");
    const fs::path log = session.dir() / "ambrel.log";
    const fs::path history = session.dataRoot() / "event-stream";
    Subprocess app(session.command({"/bin/sh", "-c", "exec \"$0\" 2>>\"$1\"", AMBREL_EXECUTABLE, log.string()}));
    const auto progress = [&] { return "ambrel's log:\n" + readAll(log); };
    ASSERT_TRUE(windowAppears("^Ambrel$")) << "the main window never appeared\n" << progress();

    // Capture runs and writes: a window switch is recorded. xmessage has no
    // accessibility and no _NET_WM_PID: it is known by its WM_CLASS.
    const std::string title = "Ambrel display probe " + std::to_string(::getpid());
    Subprocess other({"xmessage", "-title", title, "-name", "ambrelprobe", title});
    const bool recorded = eventually(
        [&] {
            for (const auto& [path, text] : filesNamed(history, "events.jsonl"))
                if (text.find("\"application.activated\"") != std::string::npos &&
                    text.find("\"bundleIdentifier\":\"xmessage\"") != std::string::npos)
                    return true;
            xdotool({"search", "--onlyvisible", "--name", "^Ambrel$", "windowactivate"});
            xdotool({"search", "--onlyvisible", "--name", "^" + title + "$", "windowactivate"});
            return false;
        },
        60);
    ASSERT_TRUE(recorded) << "capture wrote nothing\n" << progress();

    if (loss == Loss::serverKilled) {
        ASSERT_EQ(::kill(session.desktop().serverPid(), SIGKILL), 0);
    } else {
        // The toolkit's own display may meet the loss first, in a flush.
        ASSERT_EQ(::kill(app.pid(), SIGTERM), 0);
        ASSERT_EQ(::kill(session.desktop().serverPid(), SIGTERM), 0);
    }
    int status = 0;
    ASSERT_TRUE(eventually([&] { return ::waitpid(app.pid(), &status, WNOHANG) == app.pid(); }, 15))
        << "ambrel kept running without its display\n" << progress();
    EXPECT_TRUE(WIFEXITED(status)) << "ended by a signal: " << status << "\n" << progress();
    if (loss == Loss::serverKilled) {
        EXPECT_EQ(WEXITSTATUS(status), quenby::app::DisplayLossExit::kDisplayLostStatus) << progress();
    } else {
        // The quit finished first (0), or the loss ended it (3); never Xlib's exit(1).
        EXPECT_TRUE(WEXITSTATUS(status) == 0 ||
                    WEXITSTATUS(status) == quenby::app::DisplayLossExit::kDisplayLostStatus)
            << "status " << WEXITSTATUS(status) << "\n" << progress();
    }

    const std::string said = readAll(log);
    for (const char* report : {"Sanitizer", "runtime error", "double free", "heap-use-after-free"})
        EXPECT_EQ(said.find(report), std::string::npos) << report << "\n" << said;
    // Where the journal is standard error, the reason is there too.
    if (loss == Loss::serverKilled && said.find("Ambrel launched") != std::string::npos) {
        EXPECT_NE(said.find("The X server went away"), std::string::npos) << said;
    }

    // The history was flushed and its segment closed: every line is a whole event.
    const auto events = filesNamed(history, "events.jsonl");
    ASSERT_FALSE(events.empty());
    size_t lines = 0;
    for (const auto& [path, text] : events) {
        std::istringstream in(text);
        for (std::string line; std::getline(in, line); ++lines)
            EXPECT_NO_THROW(quenby::decodeJSON<quenby::HistoryEvent>(line)) << path << ": " << line;
        EXPECT_TRUE(text.empty() || text.back() == '\n') << path << " ends in a torn line";
    }
    EXPECT_GT(lines, 0u);
    EXPECT_FALSE(filesNamed(history, "metadata.json").empty()) << "no segment closed";
}

}  // namespace

TEST(AppDisplayLossTest, TheServerGoingAwayEndsTheProgramCleanly) { runUntilTheDisplayGoes(Loss::serverKilled); }

// A session that ends sends the quit and takes the server down together.
TEST(AppDisplayLossTest, AQuitAsTheServerShutsDownEndsCleanly) {
    runUntilTheDisplayGoes(Loss::quitAsTheServerShutsDown);
}
