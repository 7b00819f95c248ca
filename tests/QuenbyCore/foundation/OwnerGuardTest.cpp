// What an owner hands elsewhere ends with it: a token says whether the owner
// is still there.

#include <gtest/gtest.h>

#include <memory>

#include "QuenbyCore/foundation/OwnerGuard.h"

using namespace quenby;

TEST(OwnerGuard, ATokenSaysTheOwnerHasGoneOnceRetiredOrDestroyed) {
    auto guard = std::make_unique<OwnerGuard>();
    const OwnerGuard::Token early = *guard;
    EXPECT_TRUE(guard->isAlive());
    EXPECT_TRUE(OwnerGuard::alive(early));

    guard->retire();
    EXPECT_FALSE(guard->isAlive());
    EXPECT_FALSE(OwnerGuard::alive(early));
    EXPECT_FALSE(OwnerGuard::alive(guard->token()));

    guard.reset();
    EXPECT_FALSE(OwnerGuard::alive(early));
    EXPECT_FALSE(OwnerGuard::alive(OwnerGuard::Token()));
}

TEST(OwnerGuard, AGuardNeverRetiredEndsItsTokensWhenDestroyed) {
    // Owners that only let the guard die with them rely on this.
    OwnerGuard::Token token;
    {
        OwnerGuard guard;
        token = guard;
        EXPECT_TRUE(OwnerGuard::alive(token));
    }
    EXPECT_FALSE(OwnerGuard::alive(token));
}
