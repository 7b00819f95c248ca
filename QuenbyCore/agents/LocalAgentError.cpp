#include "QuenbyCore/agents/LocalAgentError.h"

#include <cmath>
#include <limits>

namespace quenby {

namespace {

// Drops the fraction; a non-finite or out-of-range value is clamped so the
// text stays a plain integer.
std::string wholeSeconds(double seconds) {
    if (std::isnan(seconds)) return "0";
    constexpr double kMax = static_cast<double>(std::numeric_limits<int64_t>::max());
    if (seconds >= kMax) return std::to_string(std::numeric_limits<int64_t>::max());
    if (seconds <= -kMax) return std::to_string(std::numeric_limits<int64_t>::min());
    return std::to_string(static_cast<int64_t>(std::trunc(seconds)));
}

}  // namespace

LocalAgentError::LocalAgentError(Case c, std::string description, std::string message, int32_t exitCode,
                                 double seconds)
    : std::runtime_error(std::move(description)),
      case_(c),
      message_(std::move(message)),
      exitCode_(exitCode),
      seconds_(seconds) {}

LocalAgentError LocalAgentError::unavailable(std::string message) {
    return LocalAgentError(Case::unavailable, message, message, 0, 0);
}

LocalAgentError LocalAgentError::processFailed(int32_t exitCode, std::string message) {
    return LocalAgentError(Case::processFailed,
                           "Agent process exited with code " + std::to_string(exitCode) + ": " + message, message,
                           exitCode, 0);
}

LocalAgentError LocalAgentError::timedOut(double seconds) {
    return LocalAgentError(Case::timedOut, "Agent did not respond within " + wholeSeconds(seconds) + " seconds.", "",
                           0, seconds);
}

LocalAgentError LocalAgentError::invalidMCPResponse(std::string detail) {
    return LocalAgentError(Case::invalidMCPResponse, "Invalid MCP response: " + detail, detail, 0, 0);
}

LocalAgentError LocalAgentError::unsupportedConfiguration(std::string message) {
    return LocalAgentError(Case::unsupportedConfiguration, message, message, 0, 0);
}

LocalAgentError LocalAgentError::observedContentNotAuthorized() {
    return LocalAgentError(Case::observedContentNotAuthorized,
                           "The selected agent is not authorized to receive observed computer activity. Enable this "
                           "explicitly in Agent Settings.",
                           "", 0, 0);
}

LocalAgentError LocalAgentError::emptyResponse() {
    return LocalAgentError(Case::emptyResponse, "Agent returned an empty response.", "", 0, 0);
}

}  // namespace quenby
