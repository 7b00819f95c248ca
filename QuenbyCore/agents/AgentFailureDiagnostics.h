#pragma once

// Reduces a failed agent's standard error to the message of its failure.

#include <string>
#include <string_view>

namespace quenby {

// Stateless; thread-safe.
class AgentFailureDiagnostics {
public:
    AgentFailureDiagnostics() = delete;

    static constexpr const char* kNoDiagnostic = "Agent exited without a failure diagnostic on standard error.";

    // The standard error without any echoed copy of the prompt, reduced to its
    // last line that starts "error"/"fatal" (any case) followed by ":" or white
    // space and some text; else the whole remaining text trimmed; else
    // kNoDiagnostic. Never empty.
    static std::string commandFailure(std::string_view standardError, std::string_view prompt);

    // `text` with every copy of `request` removed, left to right without overlap,
    // after "\r\n" became "\n" in both. An empty request returns `text` unchanged.
    static std::string removingRequest(std::string_view request, std::string_view text);
};

}  // namespace quenby
