#include "QuenbyCore/agents/ChildProcess.h"
#include "QuenbyCore/agents/ProcessRunner.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <set>
#include <system_error>
#include <thread>
#include <utility>

#include "QuenbyCore/agents/AgentSearchLocations.h"
#include "QuenbyCore/agents/LocalAgentError.h"
#include "QuenbyCore/foundation/UnicodeText.h"

extern char** environ;

namespace quenby {

namespace {

using namespace childprocess;

using SteadyClock = std::chrono::steady_clock;






// Asks the whole group to terminate now and forces it a moment later.
void endGroup(pid_t pid) {
    ::kill(-pid, SIGTERM);
    GroupReaper::shared().killLater(
        pid, SteadyClock::now() + std::chrono::duration_cast<SteadyClock::duration>(
                                      std::chrono::duration<double>(ProcessRunner::kKillDelaySeconds)));
}



struct OutputBuffer {
    Fd fd;
    std::string bytes;
    size_t cap = 0;
    bool truncated = false;

    // Reads what is available; returns false at end of input.
    bool drain() {
        char chunk[65536];
        for (;;) {
            ssize_t n = ::read(fd.get(), chunk, sizeof chunk);
            if (n > 0) {
                size_t room = cap > bytes.size() ? cap - bytes.size() : 0;
                size_t take = std::min(room, static_cast<size_t>(n));
                bytes.append(chunk, take);
                if (take < static_cast<size_t>(n)) truncated = true;
                continue;
            }
            if (n == 0) return false;
            if (errno == EINTR) continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK) return true;
            return false;
        }
    }

    std::string text() {
        if (truncated) {
            // Cut a character split by the cap so the kept part still decodes.
            size_t end = bytes.size();
            size_t lead = end;
            while (lead > 0 && end - lead < 4 && (static_cast<unsigned char>(bytes[lead - 1]) & 0xC0) == 0x80) --lead;
            if (lead > 0) {
                unsigned char c = static_cast<unsigned char>(bytes[lead - 1]);
                size_t length = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 1;
                if (end - (lead - 1) < length) bytes.resize(lead - 1);
            }
        }
        return text::isValidUTF8(bytes) ? std::move(bytes) : std::string();
    }
};

double secondsSince(SteadyClock::time_point start) {
    return std::chrono::duration<double>(SteadyClock::now() - start).count();
}

int millisecondsUntil(SteadyClock::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SteadyClock::now()).count() + 1;
    return static_cast<int>(std::clamp<long long>(left, 0, INT_MAX));
}

}  // namespace

ProcessEnvironment ProcessRunner::currentEnvironment() {
    ProcessEnvironment env;
    for (char** e = environ; e && *e; ++e) {
        std::string_view entry(*e);
        auto eq = entry.find('=');
        if (eq == std::string_view::npos || eq == 0) continue;
        env.emplace(std::string(entry.substr(0, eq)), std::string(entry.substr(eq + 1)));
    }
    return env;
}

ProcessEnvironment ProcessRunner::resolvedEnvironment(const std::filesystem::path& executable,
                                                      ProcessEnvironment base) {
    std::vector<std::string> entries;
    entries.push_back(executable.parent_path().string());
    AgentSearchLocations locations{currentHomeDirectory(), {}, "/"};
    for (auto& folder : locations.standardFolders()) entries.push_back(std::move(folder));
    if (auto path = base.find("PATH"); path != base.end()) {
        std::string_view rest = path->second;
        for (;;) {
            auto colon = rest.find(':');
            entries.emplace_back(rest.substr(0, colon));
            if (colon == std::string_view::npos) break;
            rest.remove_prefix(colon + 1);
        }
    }
    std::vector<std::string> kept;
    for (auto& entry : entries) {
        if (entry.empty() || std::find(kept.begin(), kept.end(), entry) != kept.end()) continue;
        kept.push_back(std::move(entry));
    }
    std::string joined;
    for (const auto& entry : kept) {
        if (!joined.empty()) joined += ':';
        joined += entry;
    }
    base["PATH"] = std::move(joined);
    return base;
}

ProcessResult ProcessRunner::run(const std::filesystem::path& executable, const std::vector<std::string>& arguments,
                                 const std::optional<std::string>& standardInput,
                                 const std::optional<std::filesystem::path>& currentDirectory,
                                 const std::optional<ProcessEnvironment>& environment, double timeout,
                                 std::stop_token stopToken, const ProcessRunLimits& limits) {
    ProcessEnvironment env = resolvedEnvironment(executable, environment ? *environment : currentEnvironment());

    const std::string program = executable.string();
    std::vector<std::string> argStorage;
    argStorage.reserve(arguments.size() + 1);
    argStorage.push_back(program);
    argStorage.insert(argStorage.end(), arguments.begin(), arguments.end());
    std::vector<std::string> envStorage;
    for (const auto& [name, value] : env) envStorage.push_back(name + "=" + value);
    const auto start = SteadyClock::now();
    SpawnedChild child = spawnInOwnGroup(argStorage, envStorage, currentDirectory ? std::optional<std::string>(currentDirectory->string()) : std::nullopt);
    const pid_t pid = child.pid;

    bool finished = false;  // reaped, or handed to the reaper
    struct LeaderGuard {
        pid_t pid;
        bool& finished;
        ~LeaderGuard() {
            if (!finished) endGroup(pid);
        }
    } guard{pid, finished};

    setNonBlocking(child.input.get());
    setNonBlocking(child.output.get());
    setNonBlocking(child.error.get());

    Fd processFd(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
    Fd stopFd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (!stopFd.open()) throw std::system_error(errno, std::generic_category(), "eventfd");
    std::stop_callback onStop(stopToken, [fd = stopFd.get()] {
        uint64_t one = 1;
        (void)!::write(fd, &one, sizeof one);
    });

    std::optional<SteadyClock::time_point> deadline;
    if (std::isfinite(timeout)) {
        double bounded = std::clamp(timeout, -1.0, 1e9);
        deadline = start + std::chrono::duration_cast<SteadyClock::duration>(std::chrono::duration<double>(bounded));
    }

    const std::string noInput;
    const std::string& inputBytes = standardInput ? *standardInput : noInput;
    size_t written = 0;
    if (inputBytes.empty()) child.input.reset();

    OutputBuffer out{std::move(child.output), {}, limits.maxOutputBytes};
    OutputBuffer err{std::move(child.error), {}, limits.maxOutputBytes};
    std::optional<int32_t> status;
    std::optional<SteadyClock::time_point> graceDeadline;
    bool endedDescendants = false;

    auto noteExit = [&](int32_t s) {
        status = s;
        child.input.reset();
        graceDeadline = SteadyClock::now() + std::chrono::duration_cast<SteadyClock::duration>(
                                                 std::chrono::duration<double>(limits.descendantGraceSeconds));
    };

    for (;;) {
        if (status && !out.fd.open() && !err.fd.open()) break;
        if (stopToken.stop_requested()) {
            finished = true;
            endGroup(pid);
            throw ProcessCancelled();
        }
        const auto now = SteadyClock::now();
        if (!status && deadline && now >= *deadline) {
            if (auto s = exitStatusIfExited(pid)) {
                noteExit(*s);
                continue;
            }
            finished = true;
            endGroup(pid);
            throw LocalAgentError::timedOut(timeout);
        }
        if (status && now >= *graceDeadline) {
            // Descendants still hold the output pipes: end them and keep what was read.
            endedDescendants = true;
            break;
        }

        std::vector<pollfd> fds;
        auto watch = [&](int fd, short events) {
            if (fd >= 0) fds.push_back(pollfd{fd, events, 0});
        };
        watch(child.input.get(), POLLOUT);
        watch(out.fd.get(), POLLIN);
        watch(err.fd.get(), POLLIN);
        if (!status) watch(processFd.get(), POLLIN);
        watch(stopFd.get(), POLLIN);

        int wait = -1;
        if (status) wait = millisecondsUntil(*graceDeadline);
        else if (deadline) wait = millisecondsUntil(*deadline);
        if (!status && !processFd.open()) wait = wait < 0 ? 20 : std::min(wait, 20);  // no pidfd: look now and then

        int ready = ::poll(fds.data(), fds.size(), wait);
        if (ready < 0) {
            if (errno == EINTR) continue;
            throw std::system_error(errno, std::generic_category(), "poll");
        }

        for (const auto& p : fds) {
            if (p.revents == 0) continue;
            if (p.fd == child.input.get()) {
                ssize_t n = writeWithoutSigpipe(p.fd, inputBytes.data() + written,
                                                std::min<size_t>(inputBytes.size() - written, 1 << 16));
                if (n > 0) written += static_cast<size_t>(n);
                else if (n < 0 && errno != EAGAIN && errno != EINTR) child.input.reset();  // the child closed it
                if (written == inputBytes.size()) child.input.reset();
            } else if (p.fd == out.fd.get()) {
                if (!out.drain()) out.fd.reset();
            } else if (p.fd == err.fd.get()) {
                if (!err.drain()) err.fd.reset();
            }
        }
        if (!status && (!processFd.open() || std::any_of(fds.begin(), fds.end(), [&](const pollfd& p) {
                            return p.fd == processFd.get() && p.revents != 0;
                        }))) {
            if (auto s = exitStatusIfExited(pid)) noteExit(*s);
        }
    }

    ProcessResult result;
    result.duration = secondsSince(start);
    result.exitCode = *status;
    result.standardOutput = out.text();
    result.standardError = err.text();
    finished = true;
    if (endedDescendants) {
        endGroup(pid);
    } else {
        while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
    return result;
}

}  // namespace quenby
