#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

namespace quenby::testing {

// A background program for a test (a bus, a mock service, a window), started
// with an argument vector in its own process group and ended with it.
class Subprocess {
public:
    // Throws std::runtime_error when the program cannot be started. Standard
    // output is captured to a file read by output(); standard error is discarded
    // unless `keepStderr`.
    explicit Subprocess(std::vector<std::string> argv, bool keepStderr = false);
    ~Subprocess();
    Subprocess(const Subprocess&) = delete;
    Subprocess& operator=(const Subprocess&) = delete;

    pid_t pid() const { return pid_; }
    // Everything written to standard output so far.
    std::string output() const;
    // Waits up to `seconds` for standard output to contain `text`.
    bool waitForOutput(const std::string& text, double seconds) const;
    bool running() const;
    void terminate();

private:
    pid_t pid_ = -1;
    std::string outputFile_;
};

// Runs a program to completion and returns its exit status (-1 when it could
// not run); standard output goes to `out` when given.
int runProgram(const std::vector<std::string>& argv, std::string* out = nullptr);

}  // namespace quenby::testing
