#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quenby {

enum class LogLevel { debug, info, notice, error, fault };

// Logging facade: the journal with subsystem "com.quenby.app" and the
// category as fields when a journal is there, standard error otherwise.
// Values that may hold paths, errors or content go through `privateValue`,
// which redacts them outside debug builds. Thread-safe.
class Logger {
public:
    explicit Logger(std::string category, std::string subsystem = "com.quenby.app");
    void log(LogLevel level, std::string_view message) const;
    void debug(std::string_view m) const { log(LogLevel::debug, m); }
    void info(std::string_view m) const { log(LogLevel::info, m); }
    void notice(std::string_view m) const { log(LogLevel::notice, m); }
    void error(std::string_view m) const { log(LogLevel::error, m); }
    void fault(std::string_view m) const { log(LogLevel::fault, m); }
    // Why the program ends before it has started: an error line, written to
    // standard error as well when the journal takes the log, so whoever
    // started the program sees it.
    void startupFailure(std::string_view m) const;
    const std::string& category() const { return category_; }

private:
    void printToStandardError(LogLevel level, const std::string& text) const;
    std::string subsystem_;
    std::string category_;
};

// "<private>" unless this is a debug build (NDEBUG not defined) or
// QUENBY_LOG_PRIVATE=1 is set in the environment.
std::string privateValue(std::string_view value);

// Test hook: true forces redaction, false reveals, nullopt restores the
// build's default.
void setPrivateValueRedactionForTesting(std::optional<bool> redact);

// Test hook: receives every line logged (level, category, message) in addition
// to the journal. Pass {} to remove.
void setLogSinkForTesting(void (*sink)(LogLevel, const std::string& category, const std::string& message));

}  // namespace quenby
