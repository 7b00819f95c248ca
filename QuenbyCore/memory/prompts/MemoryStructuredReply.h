#pragma once

// The one format retry of a memory request: the reminder appended to the
// prompt, and the cloud's report that a model output was invalid, which asks
// for the same retry as the repair of the reported job.

#include <stdexcept>
#include <string>

#include "QuenbyCore/agents/CloudServices.h"

namespace quenby {

// Thrown by the cloud model provider when the service reports that a job's
// model output was invalid; the retry carries `repair`.
class CloudInvalidModelOutputError : public std::runtime_error {
public:
    explicit CloudInvalidModelOutputError(CloudRepairContext repair)
        : std::runtime_error("The cloud model output was invalid."), repair_(std::move(repair)) {}
    const CloudRepairContext& repair() const { return repair_; }

private:
    CloudRepairContext repair_;
};

struct MemoryStructuredReply {
    // Two line feeds, then the five reminder lines (no closing line feed).
    static const std::string& formatRetryReminder();
};

}  // namespace quenby
