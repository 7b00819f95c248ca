#pragma once

// Whether a main-thread owner is still there, for the callbacks it hands to
// other threads, observers, timers and later tasks. A callback keeps a token,
// never the owner; the owner calls retire() first thing in its destructor, so
// nothing guarded runs against an object half torn down. An owner that never
// retires it still ends every token when the guard itself is destroyed.

#include <memory>

namespace quenby {

class OwnerGuard {
public:
    using Token = std::weak_ptr<bool>;

    OwnerGuard() = default;
    ~OwnerGuard() { retire(); }
    OwnerGuard(const OwnerGuard&) = delete;
    OwnerGuard& operator=(const OwnerGuard&) = delete;

    // From now on every token of this guard says the owner has gone.
    void retire() { *alive_ = false; }
    bool isAlive() const { return *alive_; }
    Token token() const { return alive_; }
    // Whatever takes a token takes the guard as it is.
    operator Token() const { return alive_; }

    // True while the guard of `token` exists and has not been retired.
    static bool alive(const Token& token) {
        const auto flag = token.lock();
        return flag && *flag;
    }

private:
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace quenby
