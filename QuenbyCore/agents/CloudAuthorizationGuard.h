#pragma once

// Whether a cloud result may still be applied: one guard per cloud account
// service holds the current account identity and a generation that moves on
// with every change of account, mode or access. An authorisation handed out
// with a result carries the generation and identity of its moment; applying
// the result runs under the guard's lock only while both still match, and a
// result key is committed at most once per guard.

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <type_traits>
#include <utility>

#include "QuenbyCore/agents/CloudServiceError.h"

namespace quenby {

class ModelCommitAuthorization;

// Thread-safe: every read and change happens under one recursive lock, and the
// bodies run by an authorisation run while it is held, so applying a result and
// invalidating the account never interleave. A body must not wait for work that
// needs the guard on another thread.
class CloudAuthorizationGuard {
public:
    CloudAuthorizationGuard() = default;
    CloudAuthorizationGuard(const CloudAuthorizationGuard&) = delete;
    CloudAuthorizationGuard& operator=(const CloudAuthorizationGuard&) = delete;

    // Moves the generation on and clears the identity; committed keys stay.
    void invalidate();
    // Installs `identity`; the generation moves on only when the identity was
    // absent or different.
    void adopt(const std::string& identity);

    uint64_t generation() const;
    std::optional<std::string> identity() const;

private:
    friend class ModelCommitAuthorization;

    // Throws CloudServiceError::authorizationChanged unless `generation` and
    // `identity` are current. Caller holds lock_.
    void requireCurrent(uint64_t generation, const std::string& identity) const;

    mutable std::recursive_mutex lock_;
    uint64_t generation_ = 0;
    std::optional<std::string> identity_;
    std::set<std::string> committedResults_;
};

// Permission to apply one cloud result. Plain value; equal when it names the
// same guard object, generation, identity and result key.
class ModelCommitAuthorization {
public:
    std::shared_ptr<CloudAuthorizationGuard> guardOwner;
    uint64_t generation = 0;
    std::string identity;
    std::optional<std::string> resultKey;

    // Succeeds exactly while the authorisation is current; otherwise throws
    // CloudServiceError::authorizationChanged. A missing guard is never current.
    void check() const;

    // Runs `body` under the guard's lock while the authorisation is current and
    // returns its value. With a result key: throws CloudServiceError::alreadyApplied
    // when the key was committed before, and records the key only when `body`
    // returned normally. A stale authorisation throws authorizationChanged.
    // Nothing runs on either error; exceptions of `body` pass through.
    template <class Body>
    auto withValidity(Body&& body) const -> std::invoke_result_t<Body&>;

    // Without an authorisation `body` simply runs; with one, as above.
    template <class Body>
    static auto withValidity(const std::optional<ModelCommitAuthorization>& authorization, Body&& body)
        -> std::invoke_result_t<Body&> {
        if (!authorization) return body();
        return authorization->withValidity(std::forward<Body>(body));
    }

    friend bool operator==(const ModelCommitAuthorization& a, const ModelCommitAuthorization& b) {
        return a.guardOwner.get() == b.guardOwner.get() && a.generation == b.generation &&
               a.identity == b.identity && a.resultKey == b.resultKey;
    }
};

template <class Body>
auto ModelCommitAuthorization::withValidity(Body&& body) const -> std::invoke_result_t<Body&> {
    using Result = std::invoke_result_t<Body&>;
    if (!guardOwner) throw CloudServiceError::authorizationChanged();
    CloudAuthorizationGuard& guard = *guardOwner;
    std::lock_guard lock(guard.lock_);
    guard.requireCurrent(generation, identity);
    if (!resultKey) return body();
    if (guard.committedResults_.count(*resultKey)) throw CloudServiceError::alreadyApplied();
    if constexpr (std::is_void_v<Result>) {
        body();
        guard.committedResults_.insert(*resultKey);
    } else {
        Result value = body();
        guard.committedResults_.insert(*resultKey);
        return value;
    }
}

}  // namespace quenby
