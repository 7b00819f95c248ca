#include "QuenbyApp/shell/ApplicationRelauncher.h"

#include <unistd.h>

#include <memory>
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
           "        \"$2\" </dev/null >/dev/null 2>&1 &\n"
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

std::filesystem::path ApplicationRelauncher::currentProgram() {
    std::error_code error;
    auto path = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::filesystem::path() : path;
}

}  // namespace quenby::app
