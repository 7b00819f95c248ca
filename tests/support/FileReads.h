#pragma once

// Which files a piece of code read, seen by the kernel (inotify's access
// events), so a test can tell that work was skipped without hooks in the code.

#include <sys/inotify.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>

#include <gtest/gtest.h>

namespace quenby::testing {

// The folders directly under `parent` in which a file named `fileName` was
// read while `work` ran.
inline std::set<std::string> foldersWhoseFileWasRead(const std::filesystem::path& parent, const std::string& fileName,
                                                     const std::function<void()>& work) {
    const int fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    EXPECT_GE(fd, 0);
    std::map<int, std::string> watched;
    for (const auto& entry : std::filesystem::directory_iterator(parent)) {
        if (!entry.is_directory()) continue;
        const int wd = ::inotify_add_watch(fd, entry.path().c_str(), IN_ACCESS);
        EXPECT_GE(wd, 0) << entry.path();
        watched[wd] = entry.path().filename().string();
    }
    work();
    std::set<std::string> read;
    alignas(struct inotify_event) char buffer[1 << 16];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) {
        for (char* p = buffer; p < buffer + n;) {
            const auto* event = reinterpret_cast<const struct inotify_event*>(p);
            if (event->len > 0 && fileName == event->name) read.insert(watched[event->wd]);
            p += sizeof(struct inotify_event) + event->len;
        }
    }
    ::close(fd);
    return read;
}

}  // namespace quenby::testing
