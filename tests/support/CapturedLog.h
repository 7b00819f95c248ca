#pragma once

// Every line logged while the object lives, for tests that check what the
// program said. One at a time: the log sink is process-wide.

#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "QuenbyCore/foundation/Log.h"

namespace quenby::testing {

// Log lines ("category: message") while the object lives.
class CapturedLog {
public:
    CapturedLog() {
        lines().clear();
        setLogSinkForTesting(&capture);
    }
    ~CapturedLog() { setLogSinkForTesting({}); }
    std::vector<std::string> take() {
        std::lock_guard lock(mutex());
        return std::exchange(lines(), {});
    }
    size_t count(const std::string& prefix) {
        size_t n = 0;
        for (const std::string& line : take())
            if (line.rfind(prefix, 0) == 0) ++n;
        return n;
    }

private:
    static std::mutex& mutex() {
        static std::mutex m;
        return m;
    }
    static std::vector<std::string>& lines() {
        static std::vector<std::string> l;
        return l;
    }
    static void capture(LogLevel, const std::string& category, const std::string& message) {
        std::lock_guard lock(mutex());
        lines().push_back(category + ": " + message);
    }
};

}  // namespace quenby::testing
