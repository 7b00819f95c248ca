#pragma once

// How often this process's threads of one name woke up: the sum of their
// voluntary context switches (each wake-up ends in one when the thread sleeps
// again), read from /proc. Preemptions are left out: a loaded machine adds
// them to a thread that woke once.

#include <filesystem>
#include <fstream>
#include <string>

namespace quenby::testing {

// Each /proc/self/task folder of a thread named `name`.
template <typename Visit>
void forEachThreadNamed(const std::string& name, Visit visit) {
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(task.path() / "comm");
        std::string taskName;
        std::getline(comm, taskName);
        if (taskName == name) visit(task.path());
    }
}

// How many threads of this process bear `name`.
inline int threadsNamed(const std::string& name) {
    int count = 0;
    forEachThreadNamed(name, [&](const std::filesystem::path&) { ++count; });
    return count;
}

inline long threadSwitches(const std::string& name) {
    long total = 0;
    forEachThreadNamed(name, [&](const std::filesystem::path& task) {
        std::ifstream status(task / "status");
        for (std::string line; std::getline(status, line);) {
            if (line.starts_with("voluntary_ctxt_switches:"))
                total += std::stol(line.substr(line.find(':') + 1));
        }
    });
    return total;
}

}  // namespace quenby::testing
