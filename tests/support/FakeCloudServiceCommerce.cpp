#include "support/FakeCloudServiceCommerce.h"

#include <map>
#include <mutex>

#include "QuenbyCore/foundation/Uuid.h"

namespace quenby::testing {

struct FakeCloudCommerce::State {
    std::mutex mutex;
    std::vector<Json> plans;
    std::vector<std::string> statuses{"pending"};
    std::function<void(Json&)> change;
    bool loseReplies = false;
    std::map<std::string, Json> orders;  // by idempotency key
    std::map<std::string, std::size_t> reads;  // GETs answered, by order id
    std::map<std::string, std::vector<std::string>> scripts;  // by order id

    Json reply(Json order) const {
        if (change) change(order);
        return order;
    }
};

FakeCloudCommerce::FakeCloudCommerce(FakeCloudService& cloud) : cloud_(cloud), state_(std::make_shared<State>()) {
    cloud_.handle("GET", "v1/plans", [state = state_](const RecordedRequest&) {
        std::lock_guard lock(state->mutex);
        return FakeCloudService::ok(Json{{"plans", state->plans}}.dump());
    });
    cloud_.handle("POST", "v1/orders", [state = state_, &cloud](const RecordedRequest& request) {
        const Json body = Json::parse(request.body, nullptr, false);
        if (!body.is_object() || !body.contains("plan_id") || !body.contains("idempotency_key")) {
            return FakeCloudService::failure(400, "INVALID_REQUEST");
        }
        const std::string key = body["idempotency_key"].get<std::string>();
        std::unique_lock lock(state->mutex);
        auto found = state->orders.find(key);
        if (found == state->orders.end()) {
            Json plan;
            for (const Json& offered : state->plans) {
                if (offered["id"] == body["plan_id"]) plan = offered;
            }
            if (plan.is_null()) return FakeCloudService::failure(404, "PLAN_NOT_FOUND");
            const std::string id = Uuid::random().string();
            Json order = {{"order_id", id},
                          {"plan", plan},
                          {"status", state->statuses.front()},
                          {"price_fen", plan["price_fen"]},
                          {"currency", "CNY"},
                          {"expires_at", "2030-01-01T00:00:00Z"},
                          {"code_url", "weixin://wxpay/bizpayurl?pr=" + id.substr(0, 8)},
                          {"poll_after_ms", 5000},
                          {"development_only", false}};
            found = state->orders.emplace(key, order).first;
            state->scripts[id] = state->statuses;
            lock.unlock();
            cloud.handle("GET", "v1/orders/" + id, [state, id](const RecordedRequest&) {
                std::lock_guard held(state->mutex);
                const auto& script = state->scripts[id];
                const std::size_t read = ++state->reads[id];
                Json order;
                for (const auto& [k, made] : state->orders) {
                    if (made["order_id"] == id) order = made;
                }
                order["status"] = script[std::min(read, script.size() - 1)];
                return FakeCloudService::ok(state->reply(order).dump());
            });
            lock.lock();
        }
        if (state->loseReplies) return FakeCloudService::dropped();
        return FakeCloudService::ok(state->reply(found->second).dump());
    });
}

Json FakeCloudCommerce::plan(const std::string& id, const std::string& title, int64_t priceFen) {
    return Json{{"id", id},         {"title", title},      {"price_fen", priceFen}, {"currency", "CNY"},
                {"days", 30},       {"quota_units", 1000}, {"output_weight", 2}};
}

void FakeCloudCommerce::offer(std::vector<Json> plans) {
    std::lock_guard lock(state_->mutex);
    state_->plans = std::move(plans);
}

void FakeCloudCommerce::orderStatuses(std::vector<std::string> statuses) {
    std::lock_guard lock(state_->mutex);
    if (!statuses.empty()) state_->statuses = std::move(statuses);
}

void FakeCloudCommerce::alterOrders(std::function<void(Json&)> change) {
    std::lock_guard lock(state_->mutex);
    state_->change = std::move(change);
}

void FakeCloudCommerce::loseOrderReplies(bool lose) {
    std::lock_guard lock(state_->mutex);
    state_->loseReplies = lose;
}

std::size_t FakeCloudCommerce::orderCount() const {
    std::lock_guard lock(state_->mutex);
    return state_->orders.size();
}

Json FakeCloudCommerce::orderFor(const std::string& idempotencyKey) const {
    std::lock_guard lock(state_->mutex);
    const auto found = state_->orders.find(idempotencyKey);
    return found == state_->orders.end() ? Json() : found->second;
}

ScriptedReply FakeCloudCommerce::receipt(bool alreadyRedeemed) {
    return FakeCloudService::ok(Json{{"redemption_id", Uuid::random().string()},
                                     {"period_id", Uuid::random().string()},
                                     {"already_redeemed", alreadyRedeemed}}
                                    .dump());
}

ScriptedReply FakeCloudCommerce::challenge(const std::string& challengeId) {
    return FakeCloudService::ok(Json{{"challenge_id", challengeId}}.dump());
}

ScriptedReply FakeCloudCommerce::verified(bool ok) {
    return FakeCloudService::ok(Json{{"ok", ok}}.dump());
}

ScriptedReply FakeCloudCommerce::revoked(bool revoked) {
    return FakeCloudService::ok(Json{{"revoked", revoked}}.dump());
}

ScriptedReply FakeCloudCommerce::deleted(bool deleted, bool localDataDeleted) {
    return FakeCloudService::ok(Json{{"deleted", deleted}, {"local_data_deleted", localDataDeleted}}.dump());
}

}  // namespace quenby::testing
