// Invitations, plans and orders. A purchase is written down as an intent with
// a fresh idempotency key before the service is asked for an order, and every
// later attempt sends that key again or asks for the known order, so a lost
// reply or a restart never makes a second order. Every reply is used only while
// the account it was asked for is still the signed-in one.

#include <algorithm>
#include <exception>
#include <system_error>

#include "QuenbyCore/agents/CloudServiceError.h"
#include "QuenbyCore/cloud/CloudAccountService.h"
#include "QuenbyCore/cloud/CloudAccountServiceUnheld.h"
#include "QuenbyCore/cloud/CloudWrittenURL.h"
#include "QuenbyCore/foundation/Log.h"
#include "QuenbyCore/foundation/UnicodeText.h"

namespace quenby {

namespace {

const Logger& logger() {
    static const Logger instance("cloud");
    return instance;
}

template <class T>
T decoded(const Json& reply) {
    return json::decodeValue<T>(reply, {});
}

std::vector<CloudPlan> plansOf(const Json& reply) {
    return json::require<std::vector<CloudPlan>>(json::requireObject(reply, {}), "plans");
}

bool isOpenStatus(const std::string& status) {
    return status == "creating" || status == "pending" || status == "unknown";
}

// Where the user reads the terms before paying: https, written so, with a host.
bool isReadyAddress(const std::optional<std::string>& address) {
    if (!address) return false;
    const auto url = CloudWrittenURL::parse(*address);
    return url && url->scheme == "https" && !url->host.empty();
}

bool reviewChanged(const std::optional<CloudCapabilities>& current, const CloudCapabilities& reviewed) {
    if (!current || current->paymentProvider == "disabled") return true;
    return current->paymentProvider != reviewed.paymentProvider ||
           current->privacyVersion != reviewed.privacyVersion || current->termsUrl != reviewed.termsUrl ||
           current->privacyUrl != reviewed.privacyUrl || current->supportUrl != reviewed.supportUrl;
}

// The stored intent, or the failure to read its file, kept apart from the
// refusal of an intent that belongs to another user or endpoint.
struct StoredIntent {
    std::optional<CloudPurchaseIntent> intent;
    std::exception_ptr damage;
};

StoredIntent readIntent(const CloudPurchaseStore& store, const Uuid& userId, const std::string& endpoint) {
    StoredIntent stored;
    try {
        stored.intent = store.load(userId, endpoint);
    } catch (const DecodingError&) {
        stored.damage = std::current_exception();
    } catch (const std::system_error&) {
        stored.damage = std::current_exception();
    }
    return stored;
}

}  // namespace

CloudAccountService::InvitationReceipt CloudAccountService::redeemInvitation(const std::string& code,
                                                                             std::stop_token stop) {
    Hold hold(*this);
    const AccountContext context = account(hold);
    const std::string body = encodeCompact(Json{{"code", text::trimmed(code)}});
    const Json reply = api(hold, "v1/invitations/redeem", "POST", body, std::nullopt, stop);
    checkAccount(hold, context);
    const auto receipt = decoded<InvitationReceipt>(reply);
    {
        CloudUnheld unheld(hold);
        refreshAccount(stop);
    }
    checkAccount(hold, context);
    return receipt;
}

CloudCommerceOverview CloudAccountService::commerceOverview(std::stop_token stop) {
    Hold hold(*this);
    const AccountContext context = account(hold);
    const Json plans = api(hold, "v1/plans", "GET", std::nullopt, std::nullopt, stop);
    checkAccount(hold, context);
    CloudCommerceOverview overview;
    overview.plans = plansOf(plans);
    overview.order = recoverStoredOrder(hold, true, stop);
    const Json me = api(hold, "v1/me", "GET", std::nullopt, std::nullopt, stop);
    checkAccount(hold, context);
    auto account = decoded<CloudMe>(me);
    overview.currentDeviceId = account.deviceId;
    overview.devices = std::move(account.devices);
    overview.entitlements = std::move(account.entitlements);
    return overview;
}

std::optional<CloudPurchaseOrder> CloudAccountService::recoverPurchase(std::stop_token stop) {
    Hold hold(*this);
    return recoverStoredOrder(hold, false, std::move(stop));
}

CloudPurchaseOrder CloudAccountService::startPurchase(const CloudPlan& plan, const CloudCapabilities& reviewed,
                                                      std::stop_token stop) {
    Hold hold(*this);
    const AccountContext context = account(hold);
    {
        CloudUnheld unheld(hold);
        refreshAccount(stop);
    }
    checkAccount(hold, context);

    const std::optional<CloudCapabilities> capabilities = capabilities_;
    if (reviewChanged(capabilities, reviewed)) throw CloudServiceError::service("PURCHASE_REVIEW_CHANGED");
    if (!capabilities->developmentOnly) {
        for (const auto* address : {&capabilities->termsUrl, &capabilities->privacyUrl, &capabilities->supportUrl}) {
            if (!isReadyAddress(*address)) throw CloudServiceError::service("PURCHASE_NOT_READY");
        }
    }

    const Json plans = api(hold, "v1/plans", "GET", std::nullopt, std::nullopt, stop);
    checkAccount(hold, context);
    const std::vector<CloudPlan> offered = plansOf(plans);
    if (std::find(offered.begin(), offered.end(), plan) == offered.end()) {
        throw CloudServiceError::service("PLAN_CHANGED");
    }

    const CloudPurchaseStore store = purchaseStore();
    const StoredIntent stored = readIntent(store, context.credentials.userId, context.endpoint);
    if (stored.intent && isOpenStatus(stored.intent->status)) {
        if (!(stored.intent->plan == plan)) throw CloudServiceError::service("PENDING_ORDER_EXISTS");
        auto order = recoverStoredOrder(hold, false, stop);
        if (!order) throw CloudServiceError::recoveryUnavailable();
        return *order;
    }
    if (stored.damage) {
        // Kept for inspection; without this the purchase could never start again.
        const auto aside = store.moveAside(context.credentials.userId, context.endpoint, support_.clock->now());
        logger().error("unreadable purchase intent moved aside to " + (aside ? aside->filename().string() : "?"));
    }

    CloudPurchaseIntent intent;
    intent.key = Uuid::random();
    intent.userId = context.credentials.userId;
    intent.endpointDigest = sha256Hex(context.endpoint);
    intent.plan = plan;
    intent.createdAt = support_.clock->now();
    intent.status = "creating";
    store.save(intent, context.endpoint);
    return obtainOrder(hold, intent, context, std::move(stop));
}

CloudAccountService::AccountContext CloudAccountService::account(Hold& hold) {
    load(hold);
    if (!credentials_ || !settings_.endpoint) throw CloudServiceError::signedOut();
    return AccountContext{*credentials_, *settings_.endpoint, sessionRevision_};
}

void CloudAccountService::checkAccount(const Hold&, const AccountContext& context) const {
    const bool same = sessionRevision_ == context.sessionRevision && credentials_ &&
                      credentials_->userId == context.credentials.userId &&
                      credentials_->deviceId == context.credentials.deviceId && settings_.endpoint == context.endpoint;
    if (!same) throw CloudServiceError::authorizationChanged();
}

std::optional<CloudPurchaseOrder> CloudAccountService::recoverStoredOrder(Hold& hold, bool keepDamaged,
                                                                          std::stop_token stop) {
    const AccountContext context = account(hold);
    const StoredIntent stored = readIntent(purchaseStore(), context.credentials.userId, context.endpoint);
    if (stored.damage) {
        if (!keepDamaged) std::rethrow_exception(stored.damage);
        // The file stays for the next purchase to move aside; the rest of the overview still shows.
        logger().error("purchase intent unreadable; shown without an order");
        return std::nullopt;
    }
    if (!stored.intent) return std::nullopt;
    return obtainOrder(hold, *stored.intent, context, std::move(stop));
}

CloudPurchaseOrder CloudAccountService::obtainOrder(Hold& hold, const CloudPurchaseIntent& intent,
                                                    const AccountContext& context, std::stop_token stop) {
    Json reply;
    if (intent.orderId) {
        reply = api(hold, "v1/orders/" + intent.orderId->string(), "GET", std::nullopt, std::nullopt, stop);
    } else {
        const std::string body =
            encodeCompact(Json{{"plan_id", intent.plan.id}, {"idempotency_key", intent.key.string()}});
        reply = api(hold, "v1/orders", "POST", body, std::nullopt, stop);
    }
    checkAccount(hold, context);
    const auto order = decoded<CloudPurchaseOrder>(reply);
    const bool matches = order.plan == intent.plan && order.priceFen == intent.plan.priceFen &&
                         order.currency == "CNY" && (!order.developmentOnly || allowsDevelopment_);
    if (!matches) throw CloudServiceError::service("ORDER_MISMATCH");

    CloudPurchaseIntent known = intent;
    known.orderId = order.orderId;
    known.status = order.status;
    purchaseStore().save(known, context.endpoint);

    if (order.status == "paid") {
        {
            CloudUnheld unheld(hold);
            refreshEntitlements(stop);
        }
        hold.noteChange();
    }
    return order;
}

CloudPurchaseStore CloudAccountService::purchaseStore() const {
    return CloudPurchaseStore(std::filesystem::path(rootPath_) / "cloud" / "purchases", *support_.clock);
}

}  // namespace quenby
