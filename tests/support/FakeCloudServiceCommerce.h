#pragma once

// The fake cloud service's plans and orders, and canned replies of the
// invitation, security and device endpoints. Orders keep the service's
// promise: a repeated POST "v1/orders" with the same "idempotency_key" answers
// the same order; each order's GET "v1/orders/<ID>" answers its scripted
// statuses in turn.

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "QuenbyCore/foundation/Json.h"
#include "support/FakeCloudService.h"

namespace quenby::testing {

class FakeCloudCommerce {
public:
    explicit FakeCloudCommerce(FakeCloudService& cloud);

    // A plan in the reply form.
    static Json plan(const std::string& id, const std::string& title, int64_t priceFen);

    // GET "v1/plans" answers these plans from now on.
    void offer(std::vector<Json> plans);
    // The statuses of orders made from now on: the POST answers the first,
    // each GET the next, the last repeats. Default: "pending".
    void orderStatuses(std::vector<std::string> statuses);
    // Applied to every order reply from now on (another currency, price, ...).
    void alterOrders(std::function<void(Json&)> change);
    // While set, orders are made (or found by key) but the connection closes
    // before the reply.
    void loseOrderReplies(bool lose);

    // Orders made (distinct idempotency keys).
    std::size_t orderCount() const;
    // The order made for a key; null when none.
    Json orderFor(const std::string& idempotencyKey) const;

    // Replies of the other endpoints.
    static ScriptedReply receipt(bool alreadyRedeemed);
    static ScriptedReply challenge(const std::string& challengeId);
    static ScriptedReply verified(bool ok);
    static ScriptedReply revoked(bool revoked);
    static ScriptedReply deleted(bool deleted, bool localDataDeleted);

private:
    struct State;
    FakeCloudService& cloud_;
    std::shared_ptr<State> state_;
};

}  // namespace quenby::testing
