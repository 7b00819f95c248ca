#pragma once

// Pieces shared by everything that runs agent programs as children: owned
// descriptors, pipes, writes that survive a closed pipe, exit status without
// reaping, and the one reaper that forces a process group down once its
// grace period has passed.

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdint>
#include <fcntl.h>
#include <mutex>
#include <optional>
#include <set>
#include <spawn.h>
#include <string>
#include <vector>
#include <sys/types.h>
#include <sys/wait.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <utility>

namespace quenby::childprocess {

class Fd {
public:
    Fd() = default;
    explicit Fd(int fd) : fd_(fd) {}
    Fd(Fd&& o) noexcept : fd_(std::exchange(o.fd_, -1)) {}
    Fd& operator=(Fd&& o) noexcept {
        if (this != &o) {
            reset();
            fd_ = std::exchange(o.fd_, -1);
        }
        return *this;
    }
    ~Fd() { reset(); }
    int get() const { return fd_; }
    bool open() const { return fd_ >= 0; }
    void reset() {
        if (fd_ >= 0) ::close(fd_);  // a failed close is of no consequence here
        fd_ = -1;
    }

private:
    int fd_ = -1;
};

struct Pipe {
    Fd read, write;
};

inline Pipe makePipe() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) throw std::system_error(errno, std::generic_category(), "pipe2");
    return Pipe{Fd(fds[0]), Fd(fds[1])};
}

inline void setNonBlocking(int fd) {
    int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0)
        throw std::system_error(errno, std::generic_category(), "fcntl");
}

// Ends the process groups of timed-out or cancelled children: SIGKILL to the
// group once the delay has passed, then reaps the leader. The leader stays
// unreaped until then, so its process-group id cannot be reused meanwhile.
class GroupReaper {
public:
    static GroupReaper& shared() {
        // Never destroyed: the thread may still be waiting at process exit.
        static GroupReaper* reaper = new GroupReaper();
        return *reaper;
    }

    void killLater(pid_t pid, std::chrono::steady_clock::time_point when) {
        {
            std::lock_guard lock(mutex_);
            pending_.insert({when, pid});
        }
        changed_.notify_one();
    }

private:
    GroupReaper() { std::thread([this] { loop(); }).detach(); }

    void loop() {
        std::unique_lock lock(mutex_);
        for (;;) {
            if (pending_.empty()) {
                changed_.wait(lock);
                continue;
            }
            auto first = *pending_.begin();
            if (std::chrono::steady_clock::now() < first.first) {
                changed_.wait_until(lock, first.first);
                continue;
            }
            pending_.erase(pending_.begin());
            lock.unlock();
            ::kill(-first.second, SIGKILL);
            while (::waitpid(first.second, nullptr, 0) < 0 && errno == EINTR) {
            }
            lock.lock();
        }
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    std::set<std::pair<std::chrono::steady_clock::time_point, pid_t>> pending_;
};

// Writes to the child's input without letting a closed pipe end this process:
// SIGPIPE is blocked for the write and a signal it raised is consumed.
inline ssize_t writeWithoutSigpipe(int fd, const char* data, size_t size) {
    sigset_t pipeSet, oldMask, pending;
    sigemptyset(&pipeSet);
    sigaddset(&pipeSet, SIGPIPE);
    sigpending(&pending);
    bool wasPending = sigismember(&pending, SIGPIPE) == 1;
    pthread_sigmask(SIG_BLOCK, &pipeSet, &oldMask);
    ssize_t n = ::write(fd, data, size);
    int savedErrno = errno;
    if (n < 0 && savedErrno == EPIPE && !wasPending) {
        timespec zero{};
        while (sigtimedwait(&pipeSet, nullptr, &zero) < 0 && errno == EINTR) {
        }
    }
    pthread_sigmask(SIG_SETMASK, &oldMask, nullptr);
    errno = savedErrno;
    return n;
}

// Exit information without reaping: the leader must stay a zombie until we are
// done signalling its group.
inline std::optional<int32_t> exitStatusIfExited(pid_t pid) {
    siginfo_t info{};
    for (;;) {
        if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0) break;
        if (errno == EINTR) continue;
        return -1;  // already reaped elsewhere (SIGCHLD ignored): no status to report
    }
    if (info.si_pid != pid) return std::nullopt;
    return static_cast<int32_t>(info.si_status);
}

// A child started by spawnInOwnGroup: its pid and our ends of its three pipes.
struct SpawnedChild {
    pid_t pid = -1;
    Fd input;   // write end of its standard input
    Fd output;  // read end of its standard output
    Fd error;   // read end of its standard error
};

// Starts `argv[0]` with an argument vector (never a shell), the given
// "NAME=value" environment and optional working folder, in a process group of
// its own (so it and everything it starts end together), with default signal
// dispositions and no descriptor of ours beyond its three pipes. Throws
// std::system_error when it cannot be started.
inline SpawnedChild spawnInOwnGroup(const std::vector<std::string>& arguments,
                                    const std::vector<std::string>& environment,
                                    const std::optional<std::string>& directory) {
    std::vector<char*> argv;
    for (const auto& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (const auto& e : environment) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);

    Pipe input = makePipe(), output = makePipe(), error = makePipe();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input.read.get(), STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, output.write.get(), STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, error.write.get(), STDERR_FILENO);
    // Descriptors opened elsewhere without O_CLOEXEC must not reach the child.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    if (directory) posix_spawn_file_actions_addchdir_np(&actions, directory->c_str());

    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t noSignals, defaults;
    sigemptyset(&noSignals);
    sigemptyset(&defaults);
    for (int sig : {SIGPIPE, SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGCHLD, SIGUSR1, SIGUSR2, SIGALRM})
        sigaddset(&defaults, sig);
    posix_spawnattr_setsigmask(&attributes, &noSignals);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    SpawnedChild child;
    int spawnError = ::posix_spawn(&child.pid, arguments.front().c_str(), &actions, &attributes, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (spawnError != 0)
        throw std::system_error(spawnError, std::generic_category(), "launch " + arguments.front());
    child.input = std::move(input.write);
    child.output = std::move(output.read);
    child.error = std::move(error.read);
    return child;
}

}  // namespace quenby::childprocess
