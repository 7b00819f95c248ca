#pragma once

// The error of all agent work. Its what() is the text shown to the user unchanged.

#include <cstdint>
#include <stdexcept>
#include <string>

namespace quenby {

class LocalAgentError : public std::runtime_error {
public:
    enum class Case {
        unavailable,
        processFailed,
        timedOut,
        invalidMCPResponse,
        unsupportedConfiguration,
        observedContentNotAuthorized,
        emptyResponse,
    };

    static LocalAgentError unavailable(std::string message);
    static LocalAgentError processFailed(int32_t exitCode, std::string message);
    static LocalAgentError timedOut(double seconds);
    static LocalAgentError invalidMCPResponse(std::string detail);
    static LocalAgentError unsupportedConfiguration(std::string message);
    static LocalAgentError observedContentNotAuthorized();
    static LocalAgentError emptyResponse();

    Case errorCase() const { return case_; }
    // processFailed: the exit code; 0 otherwise.
    int32_t exitCode() const { return exitCode_; }
    // The payload text: the message or detail; empty for cases without one.
    const std::string& message() const { return message_; }
    // timedOut: the time-out in seconds; 0 otherwise.
    double seconds() const { return seconds_; }
    // The user-facing description (same as what()).
    std::string description() const { return what(); }

    friend bool operator==(const LocalAgentError& a, const LocalAgentError& b) {
        return a.case_ == b.case_ && a.exitCode_ == b.exitCode_ && a.message_ == b.message_ &&
               a.seconds_ == b.seconds_;
    }

private:
    LocalAgentError(Case c, std::string description, std::string message, int32_t exitCode, double seconds);
    Case case_;
    std::string message_;
    int32_t exitCode_ = 0;
    double seconds_ = 0;
};

}  // namespace quenby
