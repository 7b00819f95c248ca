#pragma once

// One child program, from start to reaping: started with an argument list
// (never a shell) in a process group of its own, its pipes pumped so neither
// side blocks, waited for with a deadline and a stop token, and at the end its
// whole group ended and the child reaped. Everything that runs programs goes
// through this class: agents, MCP servers and the desktop opener.

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "QuenbyCore/foundation/WakeFd.h"

namespace quenby {

// How a child ended: its exit status, or the signal that ended it.
struct ChildExit {
    enum class Kind : uint8_t { exited, signalled };
    Kind kind = Kind::exited;
    int32_t code = 0;  // the exit status, or the signal's number

    static ChildExit exitStatus(int32_t status) { return {Kind::exited, status}; }
    static ChildExit signal(int32_t number) { return {Kind::signalled, number}; }
    bool signalled() const { return kind == Kind::signalled; }

    friend bool operator==(const ChildExit&, const ChildExit&) = default;
};

struct ChildProcessOptions {
    // arguments[0] is the program's path; the program is started directly.
    std::vector<std::string> arguments;
    // "NAME=value" entries; absent: this process's environment.
    std::optional<std::vector<std::string>> environment;
    // Absent: the inherited working folder.
    std::optional<std::filesystem::path> workingDirectory;
    // Pipes on all three standard streams. Without them the child reads
    // /dev/null and writes where this process writes (programs handed to the desktop).
    bool pipes = true;
    // A session of its own (no controlling terminal), not only a process group.
    bool ownSession = false;
    // Whether destroying the object ends the child's group when the child was
    // not reaped yet. Programs handed to the desktop outlive their opener.
    bool endGroupOnDestruction = true;
    // Each output buffer holds at most this many bytes; the rest is read and
    // dropped so the child never blocks on a full pipe.
    size_t maxOutputBytes = 32u << 20;
};

// Not thread-safe: one thread drives one child. Blocking calls block only the
// calling thread.
class ChildProcess {
public:
    using Clock = std::chrono::steady_clock;

    // How long endGroup() waits between the terminate request and the kill.
    static constexpr std::chrono::milliseconds kKillDelay{1000};

    // `seconds` as a clock duration, clamped so that a huge or negative
    // timeout from a setting cannot overflow it.
    static Clock::duration duration(double seconds);

    // Starts the program with default signal dispositions, an empty signal mask
    // and no descriptor of ours beyond its standard streams. Throws
    // std::system_error with the launch error (ENOENT, EACCES, ...).
    explicit ChildProcess(const ChildProcessOptions& options);
    // A child not yet reaped: endGroup() (unless endGroupOnDestruction is false).
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t pid() const { return pid_; }

    // Ends the group of every child of this process that its object would end
    // on destruction and that is not reaped yet: SIGTERM to each group, a wait
    // of at most `killDelay` for the children to exit, then SIGKILL to what is
    // left. Reaps nothing. For a process about to end without unwinding (the
    // owners never get to end their children). Thread-safe.
    static void endEveryGroup(Clock::duration killDelay = kKillDelay);

    // Bytes written to the child's standard input while pumping; with
    // `closeWhenWritten` the input is closed after them (at once when empty). A
    // child that closes its input early is no error: the rest is dropped.
    void setInput(std::string bytes, bool closeWhenWritten);
    // Whether every input byte was written (or dropped because the child closed it).
    bool inputWritten() const;

    enum class PumpEnd {
        finished,   // the child exited and both outputs ended (or their grace passed)
        satisfied,  // `until` held
        timedOut,   // the deadline passed while the child was running
        stopped,    // the stop token asked to stop
    };

    // Moves bytes between the pipes until one of PumpEnd happens. `until` is
    // asked after each round of reads and writes. Once the child has exited,
    // outputs still held open by its descendants are waited for at most
    // `descendantGrace`. A child found exited at the deadline has not timed out.
    // Throws std::system_error when poll fails.
    PumpEnd pump(std::optional<Clock::time_point> deadline, std::stop_token stop,
                 const std::function<bool()>& until = {}, Clock::duration descendantGrace = {});

    // What was read so far, at most maxOutputBytes each. Callers may erase what
    // they consumed, which makes room for more.
    std::string& output() { return output_.bytes; }
    std::string& errorOutput() { return error_.bytes; }
    // Whether bytes were dropped at the cap.
    bool outputTruncated() const { return output_.truncated; }
    bool errorOutputTruncated() const { return error_.truncated; }
    // Whether both output pipes reached their end.
    bool outputsEnded() const;

    // How the child ended, once pump() or reapIfExited() saw it.
    std::optional<ChildExit> termination() const { return exit_; }

    // Reaps the child once it has exited (pump() returned finished), leaving
    // the rest of its group alone. Returns how it ended.
    ChildExit reap();

    // Ends the whole group and reaps the child: closes our pipe ends, sends
    // SIGTERM to the group, waits until the child has exited or `killDelay`
    // passed, then SIGKILL to every process left in the group. Returns how the
    // child ended. Once it returns, nothing of the group runs.
    ChildExit endGroup(Clock::duration killDelay = kKillDelay);

    // A descriptor that becomes readable when the child exits (-1 where the
    // kernel offers none; then poll now and then).
    int exitDescriptor() const { return processFd_; }
    // Reaps the child when it has exited; nullopt while it runs.
    std::optional<ChildExit> reapIfExited();
    bool reaped() const { return reaped_; }

private:
    struct Stream {
        int fd = -1;
        std::string bytes;
        bool truncated = false;
    };

    bool checkExit();
    void noteReaped();
    bool drain(Stream& stream);
    void writeInput();
    void closeInput();
    void closeOutputs();

    pid_t pid_ = -1;
    int processFd_ = -1;
    WakeFd stopWake_;  // woken by the stop token of the running pump()
    int inputFd_ = -1;
    Stream output_, error_;
    size_t cap_ = 0;
    std::string input_;
    size_t inputOffset_ = 0;
    bool closeInputWhenWritten_ = false;
    bool endGroupOnDestruction_ = true;
    std::optional<ChildExit> exit_;
    bool reaped_ = false;
};

// The first regular file that this process may execute named one of `names`
// in the folders of `searchPath` (a PATH value), folder by folder; empty
// folders are skipped. Thread-safe.
std::optional<std::filesystem::path> findExecutableOnPath(const std::vector<std::string>& names,
                                                          std::string_view searchPath);

// Whether `path` is a regular file this process may execute. Thread-safe.
bool isExecutableRegularFile(const std::filesystem::path& path);

}  // namespace quenby
