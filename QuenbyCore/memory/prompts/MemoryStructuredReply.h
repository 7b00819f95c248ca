#pragma once

// The one format retry of a memory request: the reminder appended to the
// prompt. The cloud's report that a model output was invalid
// (CloudServiceError::invalidModelOutput) asks for the same retry as the
// repair of the reported job.

#include <string>

namespace quenby {

struct MemoryStructuredReply {
    // Two line feeds, then the five reminder lines (no closing line feed).
    static const std::string& formatRetryReminder();
};

}  // namespace quenby
