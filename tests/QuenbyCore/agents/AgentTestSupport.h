#pragma once

// Helpers shared by the agent tests: the fixture programs, fake executables in
// temporary trees and a FIFO that shows when every process holding it is gone.

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>
#include "support/SourcePath.h"

namespace quenby::testing::agentfiles {

inline std::filesystem::path fixtureProgram(const std::string& name) {
    return quenby::testing::fixturesFolder() / "agents" / name;
}

inline void writeFile(const std::filesystem::path& path, const std::string& text, std::filesystem::perms mode) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
    std::filesystem::permissions(path, mode);
}

inline void writeExecutable(const std::filesystem::path& path, const std::string& body = "exit 0\n") {
    writeFile(path, "#!/bin/sh\n" + body, std::filesystem::perms(0755));
}

inline std::string readText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A FIFO whose read end is open before the fixture starts. waitUntilAllWritersGone()
// returns what was written once every writer has closed it (they were killed),
// or fails the test after `limit`.
class WitnessFifo {
public:
    explicit WitnessFifo(const std::filesystem::path& path) : path_(path) {
        if (::mkfifo(path.c_str(), 0600) != 0) ADD_FAILURE() << "mkfifo failed";
        fd_ = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    }
    ~WitnessFifo() {
        if (fd_ >= 0) ::close(fd_);
    }
    const std::filesystem::path& path() const { return path_; }

    // Waits for the first byte a writer sends.
    bool waitForWriter(std::chrono::milliseconds limit = std::chrono::seconds(10)) {
        return readUntil(limit, /*untilEnd=*/false);
    }
    // Waits until a writer came and all writers left.
    bool waitUntilAllWritersGone(std::chrono::milliseconds limit = std::chrono::seconds(10)) {
        return readUntil(limit, /*untilEnd=*/true);
    }
    const std::string& received() const { return received_; }

private:
    bool readUntil(std::chrono::milliseconds limit, bool untilEnd) {
        auto deadline = std::chrono::steady_clock::now() + limit;
        for (;;) {
            if (!untilEnd && !received_.empty()) return true;
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) return false;
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
            char buffer[64];
            ssize_t n = ::read(fd_, buffer, sizeof buffer);
            if (n > 0) {
                received_.append(buffer, static_cast<size_t>(n));
            } else if (n == 0) {
                // Only reported once a writer has come and every writer has gone.
                return untilEnd && !received_.empty();
            }
        }
    }

    std::filesystem::path path_;
    int fd_ = -1;
    std::string received_;
};

}  // namespace quenby::testing::agentfiles
