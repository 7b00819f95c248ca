#include "QuenbyApp/shell/ApplicationRelauncher.h"

#include <unistd.h>

#include <charconv>
#include <memory>
#include <string_view>
#include <mutex>

#include "QuenbyCore/foundation/ChildProcess.h"

namespace quenby::app {

std::string ApplicationRelauncher::script() {
    // The program is started directly (never through a shell word split) and
    // left running in the relauncher's own session.
    return "for delay in 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20; do\n"
           "    if ! /bin/kill -0 \"$1\" 2>/dev/null; then\n"
           "        break\n"
           "    fi\n"
           "    /bin/sleep 0.2\n"
           "done\n"
           "for attempt in 1 2 3 4 5 6 7 8; do\n"
           "    if [ -x \"$2\" ]; then\n"
           "        \"$2\" --after-process \"$1\" </dev/null >/dev/null 2>&1 &\n"
           "        exit 0\n"
           "    fi\n"
           "    /bin/sleep 0.5\n"
           "done\n"
           "exit 1";
}

std::vector<std::string> ApplicationRelauncher::arguments(pid_t pid, const std::filesystem::path& program) {
    return {"/bin/sh", "-c", script(), "ambrel-relauncher", std::to_string(pid), program.string()};
}

void ApplicationRelauncher::start(const std::filesystem::path& program) {
    ChildProcessOptions options;
    options.arguments = arguments(::getpid(), program);
    options.pipes = false;
    options.ownSession = true;
    options.endGroupOnDestruction = false;
    // Kept unreaped for the rest of the process: the relauncher outlives it.
    static std::mutex mutex;
    static std::vector<std::unique_ptr<ChildProcess>> started;
    auto child = std::make_unique<ChildProcess>(options);
    std::lock_guard lock(mutex);
    started.push_back(std::move(child));
}

std::optional<pid_t> ApplicationRelauncher::previousProcess(int argc, const char* const* argv) {
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::string_view(argv[i]) != kAfterProcessOption) continue;
        const std::string_view text(argv[i + 1]);
        pid_t pid = 0;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), pid);
        if (error == std::errc() && end == text.data() + text.size() && pid > 0) return pid;
    }
    return std::nullopt;
}

std::filesystem::path ApplicationRelauncher::currentProgram() {
    std::error_code error;
    auto path = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::filesystem::path() : path;
}

}  // namespace quenby::app
