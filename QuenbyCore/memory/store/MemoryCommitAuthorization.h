#pragma once

// What the memory store needs of a cloud commit authorization: permission to
// apply one cloud result while the account that issued it is unchanged, and at
// most once for its result key. The agent layer's authorization implements it.

#include <functional>

namespace quenby {

class MemoryCommitAuthorization {
public:
    virtual ~MemoryCommitAuthorization() = default;

    // Runs `body` under the issuing guard's lock while the guard's generation and
    // identity still match and (with a result key) the key was not committed;
    // records the key only when `body` returned normally. Otherwise runs nothing
    // and throws the guard's error (authorization changed, already applied).
    // Exceptions of `body` pass through. Thread-safe.
    virtual void withValidity(const std::function<void()>& body) const = 0;

    // Same guard, generation, identity and result key.
    virtual bool isSameAuthorization(const MemoryCommitAuthorization& other) const = 0;
};

}  // namespace quenby
