#include "QuenbyCore/memory/worker/MemoryWorkerError.h"

#include "QuenbyCore/memory/store/LocalizedDateText.h"

namespace quenby {

MemoryWorkerError::MemoryWorkerError(Code code, Timestamp start, Timestamp end, std::string question)
    : code_(code), start_(start), end_(end), question_(std::move(question)) {
    using localizedDateText::numericDateShortTime;
    switch (code_) {
        case Code::noEvents:
            message_ = "No observed events were found between " + numericDateShortTime(start_) + " and " +
                       numericDateShortTime(end_) + ".";
            break;
        case Code::noChildMemories:
            message_ = "No 10-minute memories were found between " + numericDateShortTime(start_) + " and " +
                       numericDateShortTime(end_) + ".";
            break;
        case Code::noRelevantEvidence:
            message_ = "No relevant local evidence was found for: " + question_;
            break;
        case Code::noAgentSelected:
            message_ = "Select a local agent before creating a memory.";
            break;
        case Code::invalidStructuredResponse:
            message_ =
                "The selected Agent returned an invalid memory summary twice. The activity remains available and "
                "will be retried.";
            break;
    }
}

MemoryWorkerError MemoryWorkerError::noEvents(Timestamp start, Timestamp end) {
    return MemoryWorkerError(Code::noEvents, start, end, {});
}
MemoryWorkerError MemoryWorkerError::noChildMemories(Timestamp start, Timestamp end) {
    return MemoryWorkerError(Code::noChildMemories, start, end, {});
}
MemoryWorkerError MemoryWorkerError::noRelevantEvidence(std::string question) {
    return MemoryWorkerError(Code::noRelevantEvidence, {}, {}, std::move(question));
}
MemoryWorkerError MemoryWorkerError::noAgentSelected() { return MemoryWorkerError(Code::noAgentSelected, {}, {}, {}); }
MemoryWorkerError MemoryWorkerError::invalidStructuredResponse() {
    return MemoryWorkerError(Code::invalidStructuredResponse, {}, {}, {});
}

}  // namespace quenby
