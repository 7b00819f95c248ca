#pragma once

// How the interface's end-to-end tests start the real program: its standard
// error in a log file and its wall clock moved by libfaketime, so that it
// starts shortly before a 10-minute boundary while its monotonic clocks (and
// so its timers) stay real.

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace quenby::testing {

inline constexpr const char* kLibFaketime = "/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1";

inline int64_t realUnixSeconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// The command line that runs `program` with `environment` ("NAME=value")
// added; its own tools by absolute path, so it runs under AppUnderTest::command().
// libfaketime is preloaded ahead of the sanitizer runtime, which would
// otherwise refuse to start. Leak checking is off: libatspi leaves a pending
// call behind for every read of a GTK window's text selection that it gives
// up on, which over a minute of reading would fail every run; memory errors
// still end the program.
inline std::vector<std::string> fakeClockLaunchCommand(const std::filesystem::path& log, int64_t offset,
                                                       const std::vector<std::string>& environment,
                                                       const std::string& program) {
    const char* asan = std::getenv("ASAN_OPTIONS");
    const char* preload = std::getenv("LD_PRELOAD");
    std::vector<std::string> command{
        "/bin/sh",
        "-c",
        "exec \"$@\" 2>\"$0\"",
        log.string(),
        "/usr/bin/env",
        std::string("LD_PRELOAD=") + kLibFaketime + (preload && *preload ? std::string(":") + preload : ""),
        "FAKETIME=" + std::string(offset >= 0 ? "+" : "") + std::to_string(offset),
        "DONT_FAKE_MONOTONIC=1",
        std::string("ASAN_OPTIONS=") + (asan && *asan ? std::string(asan) + ":" : "") +
            "verify_asan_link_order=0:detect_leaks=0"};
    command.insert(command.end(), environment.begin(), environment.end());
    command.push_back(program);
    return command;
}

}  // namespace quenby::testing
