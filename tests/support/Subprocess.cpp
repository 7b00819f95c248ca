#include "support/Subprocess.h"

#include "support/TempDir.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace quenby::testing {

namespace {
pid_t spawn(const std::vector<std::string>& argv, int outFd, bool keepStderr) {
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        setpgid(0, 0);
        int devnull = open("/dev/null", O_RDWR | O_CLOEXEC);
        dup2(devnull, 0);
        dup2(outFd >= 0 ? outFd : devnull, 1);
        if (!keepStderr) dup2(devnull, 2);
        execvp(args[0], args.data());
        _exit(127);
    }
    setpgid(pid, pid);
    return pid;
}
}  // namespace

Subprocess::Subprocess(std::vector<std::string> argv, bool keepStderr) {
    TempFile output = createTempFile("subprocess");
    outputFile_ = output.path.string();
    try {
        pid_ = spawn(argv, output.fd, keepStderr);
    } catch (...) {
        close(output.fd);
        unlink(outputFile_.c_str());
        throw;
    }
    close(output.fd);
}

Subprocess::~Subprocess() {
    terminate();
    if (!outputFile_.empty()) unlink(outputFile_.c_str());
}

std::string Subprocess::output() const {
    std::ifstream in(outputFile_);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

bool Subprocess::waitForOutput(const std::string& text, double seconds) const {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < deadline) {
        if (output().find(text) != std::string::npos) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

namespace {
// Whether `pid` can still be waited for (running or a zombie); leaves a zombie
// in place, so the process group stays ours to signal until terminate() reaps it.
bool waitable(pid_t pid, bool* exited) {
    siginfo_t info{};
    while (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0)
        if (errno != EINTR) return false;
    *exited = info.si_pid == pid;
    return true;
}
}  // namespace

bool Subprocess::running() const {
    if (pid_ <= 0) return false;
    bool exited = false;
    return waitable(pid_, &exited) && !exited;
}

void Subprocess::terminate() {
    if (pid_ <= 0) return;
    bool exited = false;
    // Reaped by the test itself: the number may belong to another program by now.
    if (!waitable(pid_, &exited)) {
        pid_ = -1;
        return;
    }
    kill(-pid_, SIGTERM);
    for (int i = 0; i < 100; ++i) {
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) != 0) {
            pid_ = -1;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(-pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
}

int runProgram(const std::vector<std::string>& argv, std::string* out) {
    TempFile output;
    try {
        output = createTempFile("run");
    } catch (const std::system_error&) {
        return -1;
    }
    const std::string name = output.path.string();
    pid_t pid = spawn(argv, output.fd, false);
    close(output.fd);
    int status = 0;
    waitpid(pid, &status, 0);
    if (out) {
        std::ifstream in(name);
        std::stringstream ss;
        ss << in.rdbuf();
        *out = ss.str();
    }
    unlink(name.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace quenby::testing
