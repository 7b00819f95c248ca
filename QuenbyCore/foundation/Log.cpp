#include "QuenbyCore/foundation/Log.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <syslog.h>
#include <systemd/sd-journal.h>
#include <unistd.h>

namespace quenby {

namespace {

std::atomic<void (*)(LogLevel, const std::string&, const std::string&)> testSink{nullptr};

bool journalAvailable() {
    static const bool available = ::access("/run/systemd/journal/socket", W_OK) == 0;
    return available;
}

int priorityOf(LogLevel level) {
    switch (level) {
        case LogLevel::debug: return LOG_DEBUG;
        case LogLevel::info: return LOG_INFO;
        case LogLevel::notice: return LOG_NOTICE;
        case LogLevel::error: return LOG_ERR;
        case LogLevel::fault: return LOG_CRIT;
    }
    return LOG_INFO;
}

const char* nameOf(LogLevel level) {
    switch (level) {
        case LogLevel::debug: return "debug";
        case LogLevel::info: return "info";
        case LogLevel::notice: return "notice";
        case LogLevel::error: return "error";
        case LogLevel::fault: return "fault";
    }
    return "info";
}

}  // namespace

Logger::Logger(std::string category, std::string subsystem)
    : subsystem_(std::move(subsystem)), category_(std::move(category)) {}

void Logger::log(LogLevel level, std::string_view message) const {
    const std::string text(message);
    if (auto sink = testSink.load()) sink(level, category_, text);
    if (journalAvailable()) {
        sd_journal_send("MESSAGE=%s", text.c_str(), "PRIORITY=%d", priorityOf(level), "QUENBY_SUBSYSTEM=%s",
                        subsystem_.c_str(), "QUENBY_CATEGORY=%s", category_.c_str(), nullptr);
        return;
    }
    // Below notice, standard error stays quiet unless asked, so tests and the
    // terminal are not flooded.
    static const bool verbose = [] {
        const char* v = std::getenv("QUENBY_LOG_VERBOSE");
        return v && std::string(v) == "1";
    }();
    if (!verbose && (level == LogLevel::debug || level == LogLevel::info)) return;
    printToStandardError(level, text);
}

void Logger::startupFailure(std::string_view message) const {
    log(LogLevel::error, message);
    if (journalAvailable()) printToStandardError(LogLevel::error, std::string(message));
}

void Logger::printToStandardError(LogLevel level, const std::string& text) const {
    static std::mutex mutex;
    std::lock_guard lock(mutex);
    std::fprintf(stderr, "[%s] %s %s: %s\n", subsystem_.c_str(), category_.c_str(), nameOf(level), text.c_str());
}

namespace {
// -1: the build's default; 0: reveal; 1: redact.
std::atomic<int> redactionOverride{-1};
}  // namespace

void setPrivateValueRedactionForTesting(std::optional<bool> redact) {
    redactionOverride.store(redact ? (*redact ? 1 : 0) : -1);
}

std::string privateValue(std::string_view value) {
    if (const int forced = redactionOverride.load(); forced >= 0)
        return forced ? std::string("<private>") : std::string(value);
#ifdef NDEBUG
    static const bool reveal = [] {
        const char* v = std::getenv("QUENBY_LOG_PRIVATE");
        return v && std::string(v) == "1";
    }();
    if (!reveal) return "<private>";
#endif
    return std::string(value);
}

void setLogSinkForTesting(void (*sink)(LogLevel, const std::string&, const std::string&)) { testSink.store(sink); }

}  // namespace quenby
