#pragma once

// The agent layer's cloud commit authorization seen through the memory
// store's interface, so a cloud result is saved only while its account holds.

#include <memory>

#include "QuenbyCore/agents/CloudAuthorizationGuard.h"
#include "QuenbyCore/memory/store/MemoryCommitAuthorization.h"

namespace quenby {

// Immutable; thread-safe as the guard it names.
class CloudCommitAuthorization final : public MemoryCommitAuthorization {
public:
    explicit CloudCommitAuthorization(ModelCommitAuthorization authorization)
        : authorization_(std::move(authorization)) {}

    // An adapter for the result's authorization, or null when it has none.
    static std::shared_ptr<const CloudCommitAuthorization> make(
        const std::optional<ModelCommitAuthorization>& authorization) {
        if (!authorization) return nullptr;
        return std::make_shared<const CloudCommitAuthorization>(*authorization);
    }

    const ModelCommitAuthorization& authorization() const { return authorization_; }

    // ModelCommitAuthorization::withValidity: CloudServiceError when stale or
    // already applied, nothing run.
    void withValidity(const std::function<void()>& body) const override {
        authorization_.withValidity([&] { body(); });
    }

    bool isSameAuthorization(const MemoryCommitAuthorization& other) const override {
        const auto* cloud = dynamic_cast<const CloudCommitAuthorization*>(&other);
        return cloud && cloud->authorization_ == authorization_;
    }

private:
    ModelCommitAuthorization authorization_;
};

}  // namespace quenby
