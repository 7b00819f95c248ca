#pragma once

// How often this process's threads of one name woke up: the sum of their
// voluntary context switches (each wake-up ends in one when the thread sleeps
// again), read from /proc. Preemptions are left out: a loaded machine adds
// them to a thread that woke once.

#include <filesystem>
#include <fstream>
#include <string>

namespace quenby::testing {

inline long threadSwitches(const std::string& name) {
    long total = 0;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(task.path() / "comm");
        std::string taskName;
        std::getline(comm, taskName);
        if (taskName != name) continue;
        std::ifstream status(task.path() / "status");
        for (std::string line; std::getline(status, line);) {
            if (line.starts_with("voluntary_ctxt_switches:"))
                total += std::stol(line.substr(line.find(':') + 1));
        }
    }
    return total;
}

}  // namespace quenby::testing
