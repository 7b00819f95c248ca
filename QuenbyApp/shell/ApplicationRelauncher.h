#pragma once

// The relauncher: a small detached shell script that waits for this process
// to exit (up to 20 checks, 0.2 s apart, then goes on anyway) and starts the
// program again (up to 8 tries, 0.5 s apart) with "--after-process <pid>", so
// that a new copy started while this one still ends waits for its
// single-instance lock instead of leaving. It runs in a session of its own
// and outlives this process; nobody waits for it.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

namespace quenby::app {

class ApplicationRelauncher {
public:
    ApplicationRelauncher() = delete;

    // The script, run as `sh -c <script> ambrel-relauncher <pid> <program>`.
    static std::string script();
    // The relauncher's argument list for `pid` and `program`.
    static std::vector<std::string> arguments(pid_t pid, const std::filesystem::path& program);
    // Starts the relauncher for this process and `program`. Throws
    // std::system_error when it cannot be started.
    static void start(const std::filesystem::path& program);
    // This process's executable.
    static std::filesystem::path currentProgram();

    static constexpr const char* kAfterProcessOption = "--after-process";
    // The copy this one was started to follow ("--after-process <pid>" among
    // its arguments), if any.
    static std::optional<pid_t> previousProcess(int argc, const char* const* argv);
};

}  // namespace quenby::app
