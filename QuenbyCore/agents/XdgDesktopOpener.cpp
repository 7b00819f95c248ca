#include "QuenbyCore/agents/XdgDesktopOpener.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <thread>

#include "QuenbyCore/agents/LocalAgentDiscovery.h"
#include "QuenbyCore/agents/ProcessRunner.h"

extern char** environ;

namespace quenby {

namespace {

std::optional<std::string> findProgram(const std::string& name, const std::string& searchPath) {
    return LocalAgentDiscovery::firstExecutable({name}, {}, ProcessEnvironment{{"PATH", searchPath}});
}

std::string currentPath() {
    const char* path = std::getenv("PATH");
    return path ? path : "/usr/local/bin:/usr/bin:/bin";
}

// Starts the program detached from us (own session, no inherited descriptors
// beyond the standard ones) and reaps it on a background thread.
bool spawnDetached(const std::vector<std::string>& command) {
    std::vector<std::string> storage = command;
    std::vector<char*> argv;
    for (auto& a : storage) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK);
    pid_t pid = -1;
    int rc = ::posix_spawn(&pid, storage[0].c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (rc != 0) return false;
    std::thread([pid] {
        while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return true;
}

}  // namespace

std::optional<std::vector<std::string>> XdgDesktopOpener::terminalCommand(const std::filesystem::path& script,
                                                                          const std::string& searchPath) {
    // Each terminal's own way to run one program with its arguments.
    static const std::vector<std::pair<std::string, std::string>> terminals = {
        {"x-terminal-emulator", "-e"}, {"gnome-terminal", "--"}, {"konsole", "-e"},
        {"xfce4-terminal", "-x"},      {"xterm", "-e"},
    };
    for (const auto& [name, flag] : terminals) {
        if (auto program = findProgram(name, searchPath)) return std::vector<std::string>{*program, flag, script.string()};
    }
    return std::nullopt;
}

bool XdgDesktopOpener::openURL(const std::string& url) {
    if (url.rfind("https://", 0) != 0 && url.rfind("http://", 0) != 0) return false;
    auto program = findProgram("xdg-open", currentPath());
    return program && spawnDetached({*program, url});
}

bool XdgDesktopOpener::runInTerminal(const std::filesystem::path& script) {
    auto command = terminalCommand(script, currentPath());
    return command && spawnDetached(*command);
}

}  // namespace quenby
