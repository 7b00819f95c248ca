#include "QuenbyCore/agents/CloudAuthorizationGuard.h"

namespace quenby {

void CloudAuthorizationGuard::invalidate() {
    std::lock_guard lock(lock_);
    ++generation_;
    identity_.reset();
}

void CloudAuthorizationGuard::adopt(const std::string& identity) {
    std::lock_guard lock(lock_);
    if (identity_ == identity) return;
    ++generation_;
    identity_ = identity;
}

uint64_t CloudAuthorizationGuard::generation() const {
    std::lock_guard lock(lock_);
    return generation_;
}

std::optional<std::string> CloudAuthorizationGuard::identity() const {
    std::lock_guard lock(lock_);
    return identity_;
}

void CloudAuthorizationGuard::requireCurrent(uint64_t generation, const std::string& identity) const {
    if (generation != generation_ || !identity_ || *identity_ != identity)
        throw CloudServiceError::authorizationChanged();
}

void ModelCommitAuthorization::check() const {
    if (!guardOwner) throw CloudServiceError::authorizationChanged();
    std::lock_guard lock(guardOwner->lock_);
    guardOwner->requireCurrent(generation, identity);
}

}  // namespace quenby
