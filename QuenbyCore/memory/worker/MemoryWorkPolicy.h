#pragma once

// The gate that memory generation and history questions pass before their work
// and right before each model request. The application binds it to its
// background work policy and runtime (BackgroundWorkPolicyGate below); tests
// use their own.

#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "QuenbyCore/capture/BackgroundWorkPolicy.h"

namespace quenby {

class MemoryWorkPolicy {
public:
    virtual ~MemoryWorkPolicy() = default;
    // Throws AutomaticWorkDeferred, CancellationError or
    // ObservedContentNotAuthorizedError when the work may not run now.
    virtual void check(std::stop_token stop) const = 0;
    // The same before one request to `agentID`, labelled "memory" or
    // "history-query".
    virtual void checkBeforeRequest(std::string_view label, const std::optional<std::string>& agentID,
                                    std::stop_token stop) const = 0;
};

// A background work policy at the runtime it reads. Both must outlive it.
class BackgroundWorkPolicyGate final : public MemoryWorkPolicy {
public:
    BackgroundWorkPolicyGate(BackgroundWorkPolicy policy, const AmbrelRuntime& runtime)
        : policy_(policy), runtime_(runtime) {}
    void check(std::stop_token stop) const override { policy_.check(runtime_, stop); }
    void checkBeforeRequest(std::string_view label, const std::optional<std::string>& agentID,
                            std::stop_token stop) const override {
        policy_.checkBeforeRequest(runtime_, label, agentID, stop);
    }

private:
    BackgroundWorkPolicy policy_;
    const AmbrelRuntime& runtime_;
};

}  // namespace quenby
