#pragma once

// The failures of memory generation and history questions, with the English
// messages that the interface shows unchanged.

#include <exception>
#include <string>

#include "QuenbyCore/foundation/Timestamp.h"

namespace quenby {

class MemoryWorkerError : public std::exception {
public:
    enum class Code {
        noEvents,                   // window start and end
        noChildMemories,            // window start and end
        noRelevantEvidence,         // the question
        noAgentSelected,
        invalidStructuredResponse,
    };

    static MemoryWorkerError noEvents(Timestamp start, Timestamp end);
    static MemoryWorkerError noChildMemories(Timestamp start, Timestamp end);
    static MemoryWorkerError noRelevantEvidence(std::string question);
    static MemoryWorkerError noAgentSelected();
    static MemoryWorkerError invalidStructuredResponse();

    Code code() const { return code_; }
    Timestamp windowStartedAt() const { return start_; }
    Timestamp windowEndedAt() const { return end_; }
    const std::string& question() const { return question_; }

    // The message, with window dates in the user's locale and time zone.
    const std::string& errorDescription() const { return message_; }
    const char* what() const noexcept override { return message_.c_str(); }

    friend bool operator==(const MemoryWorkerError& a, const MemoryWorkerError& b) {
        return a.code_ == b.code_ && a.start_ == b.start_ && a.end_ == b.end_ && a.question_ == b.question_;
    }

private:
    MemoryWorkerError(Code code, Timestamp start, Timestamp end, std::string question);

    Code code_;
    Timestamp start_;
    Timestamp end_;
    std::string question_;
    std::string message_;
};

}  // namespace quenby
