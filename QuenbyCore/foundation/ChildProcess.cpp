#include "QuenbyCore/foundation/ChildProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <mutex>
#include <set>
#include <system_error>
#include <thread>
#include <utility>

extern char** environ;

namespace quenby {

namespace {

// The children whose groups their objects end, until reaped. Never destroyed:
// endEveryGroup() may run while the process ends.
std::mutex& groupsMutex() {
    static auto* mutex = new std::mutex;
    return *mutex;
}
std::set<pid_t>& liveGroups() {
    static auto* groups = new std::set<pid_t>;
    return *groups;
}

void closeDescriptor(int& fd) {
    if (fd >= 0) ::close(fd);  // a failed close changes nothing for us
    fd = -1;
}

struct Pipe {
    int read = -1, write = -1;
    Pipe() {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) throw std::system_error(errno, std::generic_category(), "pipe2");
        read = fds[0];
        write = fds[1];
    }
    ~Pipe() {
        closeDescriptor(read);
        closeDescriptor(write);
    }
    Pipe(const Pipe&) = delete;
    Pipe& operator=(const Pipe&) = delete;
};

void setNonBlocking(int fd) {
    int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0)
        throw std::system_error(errno, std::generic_category(), "fcntl");
}

// Writes without letting a closed pipe end this process: SIGPIPE is blocked for
// the write and a signal it raised is consumed.
ssize_t writeWithoutSigpipe(int fd, const char* data, size_t size) {
    sigset_t pipeSet, oldMask, pending;
    sigemptyset(&pipeSet);
    sigaddset(&pipeSet, SIGPIPE);
    sigpending(&pending);
    const bool wasPending = sigismember(&pending, SIGPIPE) == 1;
    pthread_sigmask(SIG_BLOCK, &pipeSet, &oldMask);
    ssize_t n = ::write(fd, data, size);
    const int savedErrno = errno;
    if (n < 0 && savedErrno == EPIPE && !wasPending) {
        timespec zero{};
        while (sigtimedwait(&pipeSet, nullptr, &zero) < 0 && errno == EINTR) {
        }
    }
    pthread_sigmask(SIG_SETMASK, &oldMask, nullptr);
    errno = savedErrno;
    return n;
}

int millisecondsUntil(ChildProcess::Clock::time_point deadline) {
    auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - ChildProcess::Clock::now()).count() + 1;
    return static_cast<int>(std::clamp<long long>(left, 0, INT_MAX));
}

ChildExit exitFromWaitStatus(int status) {
    if (WIFSIGNALED(status)) return ChildExit::signal(WTERMSIG(status));
    return ChildExit::exitStatus(WEXITSTATUS(status));
}

}  // namespace

ChildProcess::ChildProcess(const ChildProcessOptions& options)
    : cap_(options.maxOutputBytes), endGroupOnDestruction_(options.endGroupOnDestruction) {
    // Checked first: errno still tells why no descriptor could be made.
    if (stopWake_.fd() < 0) throw std::system_error(errno, std::generic_category(), "eventfd");
    if (options.arguments.empty()) throw std::system_error(EINVAL, std::generic_category(), "launch");
    std::vector<char*> argv;
    for (const auto& a : options.arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    if (options.environment) {
        for (const auto& e : *options.environment) envp.push_back(const_cast<char*>(e.c_str()));
        envp.push_back(nullptr);
    }

    std::optional<Pipe> input, output, error;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (options.pipes) {
        input.emplace();
        output.emplace();
        error.emplace();
        posix_spawn_file_actions_adddup2(&actions, input->read, STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, output->write, STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&actions, error->write, STDERR_FILENO);
    } else {
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    }
    // Descriptors opened elsewhere without O_CLOEXEC must not reach the child.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    if (options.workingDirectory) posix_spawn_file_actions_addchdir_np(&actions, options.workingDirectory->c_str());

    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t noSignals, defaults;
    sigemptyset(&noSignals);
    sigemptyset(&defaults);
    for (int sig : {SIGPIPE, SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGCHLD, SIGUSR1, SIGUSR2, SIGALRM})
        sigaddset(&defaults, sig);
    posix_spawnattr_setsigmask(&attributes, &noSignals);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
    if (options.ownSession) {
        flags |= POSIX_SPAWN_SETSID;  // a new session is a new group too
    } else {
        posix_spawnattr_setpgroup(&attributes, 0);
        flags |= POSIX_SPAWN_SETPGROUP;
    }
    posix_spawnattr_setflags(&attributes, flags);

    // A relative program path means one relative to our folder, not the child's.
    std::string program = options.arguments.front();
    if (options.workingDirectory && program.find('/') != std::string::npos && program.front() != '/')
        program = std::filesystem::absolute(program).string();
    int spawnError = ::posix_spawn(&pid_, program.c_str(), &actions, &attributes, argv.data(),
                                   options.environment ? envp.data() : environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (spawnError != 0) {
        pid_ = -1;
        throw std::system_error(spawnError, std::generic_category(), "launch " + program);
    }

    if (endGroupOnDestruction_) {
        std::lock_guard lock(groupsMutex());
        liveGroups().insert(pid_);
    }
    try {
        if (options.pipes) {
            inputFd_ = std::exchange(input->write, -1);
            output_.fd = std::exchange(output->read, -1);
            error_.fd = std::exchange(error->read, -1);
            setNonBlocking(inputFd_);
            setNonBlocking(output_.fd);
            setNonBlocking(error_.fd);
        }
        processFd_ = static_cast<int>(::syscall(SYS_pidfd_open, pid_, 0));
    } catch (...) {
        endGroup(Clock::duration::zero());
        closeDescriptor(processFd_);
        throw;
    }
}

ChildProcess::~ChildProcess() {
    if (!reaped_ && endGroupOnDestruction_) endGroup();
    closeInput();
    closeOutputs();
    closeDescriptor(processFd_);
}

void ChildProcess::setInput(std::string bytes, bool closeWhenWritten) {
    input_ = std::move(bytes);
    inputOffset_ = 0;
    closeInputWhenWritten_ = closeWhenWritten;
    if (input_.empty() && closeWhenWritten) closeInput();
}

bool ChildProcess::inputWritten() const {
    return inputFd_ < 0 || inputOffset_ >= input_.size();
}

bool ChildProcess::outputsEnded() const {
    return output_.fd < 0 && error_.fd < 0;
}

void ChildProcess::closeInput() {
    closeDescriptor(inputFd_);
    input_.clear();
    inputOffset_ = 0;
}

void ChildProcess::closeOutputs() {
    closeDescriptor(output_.fd);
    closeDescriptor(error_.fd);
}

void ChildProcess::writeInput() {
    const size_t size = std::min<size_t>(input_.size() - inputOffset_, 1 << 16);
    ssize_t n = writeWithoutSigpipe(inputFd_, input_.data() + inputOffset_, size);
    if (n > 0)
        inputOffset_ += static_cast<size_t>(n);
    else if (n < 0 && errno != EAGAIN && errno != EINTR)
        closeInput();  // the child closed it
    if (inputFd_ >= 0 && inputOffset_ >= input_.size() && closeInputWhenWritten_) closeInput();
}

bool ChildProcess::drain(Stream& stream) {
    if (stream.fd < 0) return false;
    char chunk[65536];
    for (;;) {
        ssize_t n = ::read(stream.fd, chunk, sizeof chunk);
        if (n > 0) {
            size_t room = cap_ > stream.bytes.size() ? cap_ - stream.bytes.size() : 0;
            size_t take = std::min(room, static_cast<size_t>(n));
            stream.bytes.append(chunk, take);
            if (take < static_cast<size_t>(n)) stream.truncated = true;
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
        closeDescriptor(stream.fd);  // end of output, or an error that ends it just the same
        return false;
    }
}

// Exit information without reaping: the child must stay a zombie until we are
// done signalling its group, so its group id cannot be reused meanwhile.
bool ChildProcess::checkExit() {
    if (exit_) return true;
    siginfo_t info{};
    for (;;) {
        if (::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0) break;
        if (errno == EINTR) continue;
        // Reaped elsewhere (SIGCHLD ignored): there is no status to report.
        exit_ = ChildExit::exitStatus(-1);
        noteReaped();
        return true;
    }
    if (info.si_pid != pid_) return false;
    exit_ = info.si_code == CLD_EXITED ? ChildExit::exitStatus(info.si_status) : ChildExit::signal(info.si_status);
    return true;
}

ChildProcess::PumpEnd ChildProcess::pump(std::optional<Clock::time_point> deadline, std::stop_token stop,
                                         const std::function<bool()>& until, Clock::duration descendantGrace) {
    std::stop_callback onStop(stop, [this] { stopWake_.wake(); });
    std::optional<Clock::time_point> graceEnd;
    auto noteExit = [&] {
        // Everything the child wrote is in the pipes by now.
        drain(output_);
        drain(error_);
        graceEnd = Clock::now() + descendantGrace;
    };
    if (exit_) noteExit();

    for (;;) {
        if (until && until()) return PumpEnd::satisfied;
        if (exit_ && outputsEnded()) return PumpEnd::finished;
        if (stop.stop_requested()) return PumpEnd::stopped;
        const auto now = Clock::now();
        if (!exit_ && deadline && now >= *deadline) {
            if (!checkExit()) return PumpEnd::timedOut;
            noteExit();
            continue;
        }
        if (graceEnd && now >= *graceEnd) return PumpEnd::finished;

        pollfd fds[5];
        nfds_t count = 0;
        auto watch = [&](int fd, short events) {
            if (fd >= 0) fds[count++] = pollfd{fd, events, 0};
        };
        if (!inputWritten()) watch(inputFd_, POLLOUT);
        watch(output_.fd, POLLIN);
        watch(error_.fd, POLLIN);
        if (!exit_) watch(processFd_, POLLIN);
        watch(stopWake_.fd(), POLLIN);

        int wait = -1;
        if (graceEnd)
            wait = millisecondsUntil(*graceEnd);
        else if (deadline)
            wait = millisecondsUntil(*deadline);
        if (!exit_ && processFd_ < 0) wait = wait < 0 ? 20 : std::min(wait, 20);  // no pidfd: look now and then

        if (::poll(fds, count, wait) < 0) {
            if (errno == EINTR) continue;
            throw std::system_error(errno, std::generic_category(), "poll");
        }
        bool exitSignalled = !exit_ && processFd_ < 0;
        bool outputReady = false;
        for (nfds_t i = 0; i < count; ++i) {
            const pollfd& p = fds[i];
            if (p.revents == 0) continue;
            if (p.fd == inputFd_) {
                writeInput();
            } else if (p.fd == output_.fd || p.fd == error_.fd) {
                outputReady = true;
            } else if (p.fd == processFd_) {
                exitSignalled = true;
            } else if (p.fd == stopWake_.fd()) {
                stopWake_.drain();
            }
        }
        // Both streams together, the error stream last: whatever the child
        // wrote there before its last output byte we read is seen with it.
        if (outputReady) {
            drain(output_);
            drain(error_);
        }
        if (exitSignalled && checkExit()) noteExit();
    }
}

ChildExit ChildProcess::reap() {
    if (!reaped_) {
        int status = 0;
        pid_t result;
        while ((result = ::waitpid(pid_, &status, 0)) < 0 && errno == EINTR) {
        }
        if (!exit_) exit_ = result == pid_ ? exitFromWaitStatus(status) : ChildExit::exitStatus(-1);
        noteReaped();
        closeDescriptor(processFd_);
    }
    return *exit_;
}

void ChildProcess::noteReaped() {
    reaped_ = true;
    std::lock_guard lock(groupsMutex());
    liveGroups().erase(pid_);
}

void ChildProcess::endEveryGroup(Clock::duration killDelay) {
    // Held throughout: a child cannot be reaped meanwhile, so no group id is reused under us.
    std::lock_guard lock(groupsMutex());
    for (const pid_t pid : liveGroups()) ::kill(-pid, SIGTERM);
    const auto running = [](pid_t pid) {
        siginfo_t info{};
        return ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == 0;
    };
    const auto deadline = Clock::now() + killDelay;
    while (Clock::now() < deadline && std::any_of(liveGroups().begin(), liveGroups().end(), running))
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    for (const pid_t pid : liveGroups()) ::kill(-pid, SIGKILL);
}

std::optional<ChildExit> ChildProcess::reapIfExited() {
    if (!reaped_ && !checkExit()) return std::nullopt;
    return reap();
}

ChildExit ChildProcess::endGroup(Clock::duration killDelay) {
    if (reaped_) return exit_.value_or(ChildExit::exitStatus(-1));
    closeInput();
    closeOutputs();
    ::kill(-pid_, SIGTERM);
    const auto deadline = Clock::now() + killDelay;
    while (!checkExit()) {
        if (Clock::now() >= deadline) break;
        if (processFd_ >= 0) {
            pollfd p{processFd_, POLLIN, 0};
            ::poll(&p, 1, millisecondsUntil(deadline));
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    // Whatever of the group is left, the child's descendants included.
    if (!reaped_) ::kill(-pid_, SIGKILL);
    return reap();
}

bool isExecutableRegularFile(const std::filesystem::path& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
    return ::faccessat(AT_FDCWD, path.c_str(), X_OK, AT_EACCESS) == 0;
}

std::optional<std::filesystem::path> findExecutableOnPath(const std::vector<std::string>& names,
                                                          std::string_view searchPath) {
    while (!searchPath.empty()) {
        auto colon = searchPath.find(':');
        std::string_view folder = searchPath.substr(0, colon);
        searchPath = colon == std::string_view::npos ? std::string_view() : searchPath.substr(colon + 1);
        if (folder.empty()) continue;
        for (const auto& name : names) {
            std::filesystem::path candidate = std::filesystem::path(folder) / name;
            if (isExecutableRegularFile(candidate)) return candidate;
        }
    }
    return std::nullopt;
}

ChildProcess::Clock::duration ChildProcess::duration(double seconds) {
    return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(std::clamp(seconds, -1.0, 1e9)));
}

}  // namespace quenby
