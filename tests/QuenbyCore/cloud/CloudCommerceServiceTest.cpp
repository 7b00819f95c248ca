// Invitations, plans and orders of the account service against the fake
// cloud service: one order per purchase intent, whatever is lost on the way.

#include <filesystem>

#include "QuenbyCore/cloud/CloudAccountOperationsFixture.h"
#include "QuenbyCore/cloud/CloudCommerceRecords.h"
#include "QuenbyCore/cloud/CloudPurchaseStore.h"

namespace quenby {
namespace {

namespace fs = std::filesystem;
using testing::FakeCloudCommerce;
using testing::FakeCloudService;

bool refusedAsUnrecoverable(const std::function<void()>& call) {
    try {
        call();
    } catch (const CloudServiceError& error) {
        return error.errorCase() == CloudServiceError::Case::recoveryUnavailable;
    }
    return false;
}

class CloudCommerceServiceTest : public CloudAccountOperationsTest {
public:
    CloudCommerceServiceTest() {
        commerce.offer({FakeCloudCommerce::plan("plan-a", "月度会员", 1990),
                        FakeCloudCommerce::plan("plan-b", "年度会员", 19900)});
    }

    static CloudPlan planNamed(const std::string& id) {
        const Json json = id == "plan-a" ? FakeCloudCommerce::plan("plan-a", "月度会员", 1990)
                                         : FakeCloudCommerce::plan("plan-b", "年度会员", 19900);
        return readCloudPlan(json, CloudJSONForm::reply);
    }
    CloudCapabilities reviewed() const { return json::decodeValue<CloudCapabilities>(capabilities, {}); }

    std::string buy(const std::string& planId, std::optional<CloudPurchaseOrder>* order = nullptr) {
        return buy(planNamed(planId), reviewed(), order);
    }
    std::string buy(const CloudPlan& plan, const CloudCapabilities& review,
                    std::optional<CloudPurchaseOrder>* order = nullptr) {
        return outcomeOf([&] {
            auto made = service->startPurchase(plan, review);
            if (order) *order = made;
        });
    }

    CloudPurchaseStore store() const { return CloudPurchaseStore(purchases()); }
    std::optional<CloudPurchaseIntent> intent() const { return store().load(session.userId, endpoint); }
    // Writes an intent as an earlier run would have left it.
    CloudPurchaseIntent seedIntent(const std::string& planId, const std::string& status,
                                   std::optional<Uuid> orderId = std::nullopt) const {
        CloudPurchaseIntent seeded;
        seeded.key = Uuid::random();
        seeded.userId = session.userId;
        seeded.endpointDigest = sha256Hex(endpoint);
        seeded.plan = planNamed(planId);
        seeded.createdAt = clock.now();
        seeded.orderId = orderId;
        seeded.status = status;
        store().save(seeded, endpoint);
        return seeded;
    }
    // Files in the purchase folder.
    std::vector<std::string> purchaseFiles() const {
        std::vector<std::string> names;
        if (!fs::exists(purchases())) return names;
        for (const auto& entry : fs::directory_iterator(purchases())) names.push_back(entry.path().filename());
        std::sort(names.begin(), names.end());
        return names;
    }
};

TEST_F(CloudCommerceServiceTest, EveryOperationNeedsASessionAndSendsNothingWithout) {
    startSignedOut();
    const CloudPlan plan = planNamed("plan-a");
    const std::vector<std::pair<const char*, std::function<void()>>> operations = {
        {"redeem", [&] { service->redeemInvitation("CODE"); }},
        {"overview", [&] { service->commerceOverview(); }},
        {"recover", [&] { service->recoverPurchase(); }},
        {"purchase", [&] { service->startPurchase(plan, reviewed()); }},
        {"code", [&] { service->requestSecurityCode("13912345678", CloudSecurityPurpose::reauthenticate); }},
        {"verify",
         [&] { service->verifySecurityCode(Uuid::random(), "123456", CloudSecurityPurpose::reauthenticate, {}); }},
        {"revoke", [&] { service->revokeDevice(Uuid::random()); }},
        {"delete", [&] { service->deleteAccount("注销"); }},
    };
    for (const auto& [name, operation] : operations) EXPECT_EQ(outcomeOf(operation), "signedOut") << name;
    EXPECT_EQ(sentTotal(), 0u);
    EXPECT_EQ(posts.load(), 0);
}

TEST_F(CloudCommerceServiceTest, RedemptionSendsTheTrimmedCodeThenRefreshes) {
    start();
    cloud.on("POST", "v1/invitations/redeem", FakeCloudCommerce::receipt(true));
    CloudAccountService::InvitationReceipt receipt;
    EXPECT_EQ(outcomeOf([&] { receipt = service->redeemInvitation("  AMB-2026\t\n"); }), "ok");
    EXPECT_TRUE(receipt.alreadyRedeemed);
    const auto redeemed = sent("POST", "v1/invitations/redeem");
    ASSERT_EQ(redeemed.size(), 1u);
    EXPECT_EQ(parseJSON(redeemed[0].body), (Json{{"code", "AMB-2026"}}));
    EXPECT_EQ(sentCount("GET", "v1/service-capabilities"), 1u);

    // The code is granted, but the account could not be read again: the refresh's error.
    cloud.on("GET", "v1/service-capabilities", FakeCloudService::failure(503, "MAINTENANCE"));
    EXPECT_EQ(outcomeOf([&] { service->redeemInvitation("AMB-2027"); }), "service:MAINTENANCE");
    EXPECT_EQ(sentCount("POST", "v1/invitations/redeem"), 2u);

    // The service's refusal passes unchanged.
    cloud.on("POST", "v1/invitations/redeem", FakeCloudService::failure(409, "INVITATION_UNAVAILABLE"));
    EXPECT_EQ(outcomeOf([&] { service->redeemInvitation("AMB-2028"); }), "service:INVITATION_UNAVAILABLE");
}

TEST_F(CloudCommerceServiceTest, OverviewAssemblesPlansDevicesEntitlementsAndTheOrder) {
    start();
    CloudCommerceOverview overview;
    ASSERT_EQ(outcomeOf([&] { overview = service->commerceOverview(); }), "ok");
    EXPECT_EQ(overview.currentDeviceId, session.deviceId);
    ASSERT_EQ(overview.devices.size(), 1u);
    EXPECT_EQ(overview.devices[0].name, "工作电脑");
    ASSERT_EQ(overview.entitlements.size(), 1u);
    EXPECT_EQ(overview.plans, (std::vector<CloudPlan>{planNamed("plan-a"), planNamed("plan-b")}));
    EXPECT_EQ(overview.order, std::nullopt);
    EXPECT_TRUE(purchaseFiles().empty());

    std::optional<CloudPurchaseOrder> order;
    ASSERT_EQ(buy("plan-a", &order), "ok");
    ASSERT_EQ(outcomeOf([&] { overview = service->commerceOverview(); }), "ok");
    ASSERT_TRUE(overview.order);
    EXPECT_EQ(overview.order->orderId, order->orderId);
}

TEST_F(CloudCommerceServiceTest, PurchaseRefusedBeforeAnythingIsWritten) {
    const struct {
        const char* name;
        std::function<void(Json& current, CloudCapabilities& review)> change;
        bool development;
        const char* outcome;
    } cases[] = {
        {"provider disabled, also as reviewed",
         [](Json& c, CloudCapabilities& r) {
             c["payment_provider"] = "disabled";
             r.paymentProvider = "disabled";
         },
         false, "service:PURCHASE_REVIEW_CHANGED"},
        {"other provider", [](Json& c, CloudCapabilities&) { c["payment_provider"] = "alipay"; }, false,
         "service:PURCHASE_REVIEW_CHANGED"},
        {"privacy version", [](Json& c, CloudCapabilities&) { c["privacy_version"] = "privacy-4"; }, false,
         "service:PURCHASE_REVIEW_CHANGED"},
        {"only the support address",
         [](Json& c, CloudCapabilities&) { c["support_url"] = "https://cloud.example.test/help"; }, false,
         "service:PURCHASE_REVIEW_CHANGED"},
        {"support address gone", [](Json& c, CloudCapabilities&) { c.erase("support_url"); }, false,
         "service:PURCHASE_REVIEW_CHANGED"},
        {"http terms",
         [](Json& c, CloudCapabilities& r) {
             c["terms_url"] = "http://cloud.example.test/terms";
             r.termsUrl = "http://cloud.example.test/terms";
         },
         false, "service:PURCHASE_NOT_READY"},
        {"capital scheme",
         [](Json& c, CloudCapabilities& r) {
             c["privacy_url"] = "HTTPS://cloud.example.test/privacy";
             r.privacyUrl = "HTTPS://cloud.example.test/privacy";
         },
         false, "service:PURCHASE_NOT_READY"},
        {"no host",
         [](Json& c, CloudCapabilities& r) {
             c["terms_url"] = "https:///terms";
             r.termsUrl = "https:///terms";
         },
         false, "service:PURCHASE_NOT_READY"},
        {"no support address",
         [](Json& c, CloudCapabilities& r) {
             c.erase("support_url");
             r.supportUrl.reset();
         },
         false, "service:PURCHASE_NOT_READY"},
        {"plan title changed on the service", [](Json&, CloudCapabilities&) {}, false, "service:PLAN_CHANGED"},
        {"development: addresses not examined",
         [](Json& c, CloudCapabilities& r) {
             c["development_only"] = true;
             c["terms_url"] = "http://cloud.example.test/terms";
             r.developmentOnly = true;
             r.termsUrl = "http://cloud.example.test/terms";
         },
         true, "ok"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        capabilities = defaultCapabilities;
        CloudCapabilities review = reviewed();
        c.change(capabilities, review);
        publish(capabilities);
        CloudPlan plan = planNamed("plan-a");
        if (std::string(c.outcome) == "service:PLAN_CHANGED") plan.title = "旧名称";
        start(Start{.developmentAllowed = c.development});
        const std::size_t ordersBefore = commerce.orderCount();
        EXPECT_EQ(buy(plan, review), c.outcome);
        if (std::string(c.outcome) == "ok") {
            EXPECT_EQ(commerce.orderCount(), ordersBefore + 1);
        } else {
            EXPECT_EQ(sentCount("POST", "v1/orders"), 0u);
            EXPECT_TRUE(purchaseFiles().empty());
        }
    }
}

TEST_F(CloudCommerceServiceTest, AnOpenIntentIsRecoveredOrBlocksAnotherPlan) {
    start();
    std::optional<CloudPurchaseOrder> first;
    ASSERT_EQ(buy("plan-a", &first), "ok");
    EXPECT_EQ(sentCount("POST", "v1/orders"), 1u);
    ASSERT_TRUE(intent());
    EXPECT_EQ(intent()->orderId, first->orderId);
    EXPECT_EQ(intent()->status, "pending");

    // The same plan: the known order, by GET, with no new order.
    std::optional<CloudPurchaseOrder> again;
    ASSERT_EQ(buy("plan-a", &again), "ok");
    EXPECT_EQ(again->orderId, first->orderId);
    EXPECT_EQ(sentCount("POST", "v1/orders"), 1u);
    EXPECT_EQ(sentCount("GET", "v1/orders/" + first->orderId.string()), 1u);

    // Another plan while this one is open.
    const auto before = intent();
    EXPECT_EQ(buy("plan-b"), "service:PENDING_ORDER_EXISTS");
    EXPECT_EQ(intent(), before);

    // "unknown" is open too.
    seedIntent("plan-a", "unknown", first->orderId);
    EXPECT_EQ(buy("plan-b"), "service:PENDING_ORDER_EXISTS");
    EXPECT_EQ(commerce.orderCount(), 1u);
}

TEST_F(CloudCommerceServiceTest, AFinishedIntentGetsANewKey) {
    start();
    commerce.orderStatuses({"paid"});
    const CloudPurchaseIntent paid = seedIntent("plan-a", "paid");
    // The stored intent has no order at the fake: seeded as closed, never sent again.
    std::optional<CloudPurchaseOrder> order;
    ASSERT_EQ(buy("plan-b", &order), "ok");
    const auto posted = sent("POST", "v1/orders");
    ASSERT_EQ(posted.size(), 1u);
    const Json body = parseJSON(posted[0].body);
    EXPECT_EQ(body["plan_id"], "plan-b");
    EXPECT_NE(body["idempotency_key"], paid.key.string());
    EXPECT_EQ(intent()->key.string(), body["idempotency_key"]);
}

TEST_F(CloudCommerceServiceTest, ALostOrderReplyIsRecoveredWithTheSameKeyAfterARestart) {
    start();
    // The order is made, but no reply comes back (nor to the transport's own retry).
    commerce.loseOrderReplies(true);
    EXPECT_EQ(buy("plan-a"), "transport");
    commerce.loseOrderReplies(false);
    ASSERT_TRUE(intent());
    EXPECT_EQ(intent()->status, "creating");
    EXPECT_EQ(intent()->orderId, std::nullopt);
    const std::string key = intent()->key.string();

    restart();
    CloudCommerceOverview overview;
    ASSERT_EQ(outcomeOf([&] { overview = service->commerceOverview(); }), "ok");
    const auto posted = sent("POST", "v1/orders");
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(parseJSON(posted[0].body), (Json{{"plan_id", "plan-a"}, {"idempotency_key", key}}));
    EXPECT_EQ(commerce.orderCount(), 1u);
    ASSERT_TRUE(overview.order);
    EXPECT_EQ(overview.order->orderId.string(), commerce.orderFor(key)["order_id"]);
    EXPECT_EQ(intent()->orderId, overview.order->orderId);
    EXPECT_EQ(intent()->key.string(), key);
}

TEST_F(CloudCommerceServiceTest, AnOrderThatIsNotThePlanReviewedWritesNothing) {
    const struct {
        const char* name;
        std::function<void(Json&)> change;
    } cases[] = {
        {"currency", [](Json& o) { o["currency"] = "USD"; }},
        {"price", [](Json& o) { o["price_fen"] = 1; }},
        {"plan field", [](Json& o) { o["plan"]["quota_units"] = 999; }},
        {"development order", [](Json& o) { o["development_only"] = true; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(purchases());
        start();
        commerce.alterOrders(c.change);
        EXPECT_EQ(buy("plan-a"), "service:ORDER_MISMATCH");
        ASSERT_TRUE(intent());
        EXPECT_EQ(intent()->status, "creating");
        EXPECT_EQ(intent()->orderId, std::nullopt);
        // Every recovery asks again and is refused again.
        EXPECT_EQ(outcomeOf([&] { service->commerceOverview(); }), "service:ORDER_MISMATCH");
        EXPECT_EQ(intent()->orderId, std::nullopt);
        commerce.alterOrders(nullptr);
    }
}

TEST_F(CloudCommerceServiceTest, ADevelopmentOrderIsAcceptedWhereDevelopmentIsAllowed) {
    start(Start{.developmentAllowed = true});
    commerce.alterOrders([](Json& o) { o["development_only"] = true; });
    EXPECT_EQ(buy("plan-a"), "ok");
}

TEST_F(CloudCommerceServiceTest, APaidOrderRefreshesTheEntitlementsAndPosts) {
    start();
    commerce.orderStatuses({"pending", "paid"});
    ASSERT_EQ(buy("plan-a"), "ok");
    const int postsBefore = posts.load();
    const std::size_t meBefore = sentCount("GET", "v1/me");
    serveMe(500);
    ASSERT_EQ(outcomeOf([&] { service->recoverPurchase(); }), "ok");
    EXPECT_EQ(intent()->status, "paid");
    EXPECT_EQ(sentCount("GET", "v1/me"), meBefore + 1);
    EXPECT_EQ(service->snapshot().availableUnits, 500);
    EXPECT_EQ(posts.load(), postsBefore + 1);
    // Every later recovery fetches it again and does both again.
    ASSERT_EQ(outcomeOf([&] { service->recoverPurchase(); }), "ok");
    EXPECT_EQ(sentCount("GET", "v1/me"), meBefore + 2);
    EXPECT_EQ(posts.load(), postsBefore + 2);
}

TEST_F(CloudCommerceServiceTest, ADamagedIntentIsShownWithoutAnOrderThenMovedAsideByAPurchase) {
    start();
    fs::create_directories(purchases());
    const fs::path file = store().fileFor(session.userId, endpoint);
    writeFileAtomically(file, "{not json");

    CloudCommerceOverview overview;
    ASSERT_EQ(outcomeOf([&] { overview = service->commerceOverview(); }), "ok");
    EXPECT_EQ(overview.order, std::nullopt);
    EXPECT_EQ(overview.plans.size(), 2u);
    EXPECT_EQ(overview.devices.size(), 1u);
    EXPECT_EQ(readFile(file), "{not json");
    EXPECT_EQ(outcomeOf([&] { service->recoverPurchase(); }), "decoding");

    std::optional<CloudPurchaseOrder> order;
    ASSERT_EQ(buy("plan-a", &order), "ok");
    const auto files = purchaseFiles();
    ASSERT_EQ(files.size(), 2u);
    const fs::path aside = purchases() / files[1];
    EXPECT_TRUE(files[1].starts_with(file.filename().string() + ".damaged-")) << files[1];
    EXPECT_EQ(readFile(aside), "{not json");
    EXPECT_EQ(intent()->orderId, order->orderId);
}

TEST_F(CloudCommerceServiceTest, AnotherUsersIntentIsStillRefused) {
    start();
    CloudPurchaseIntent foreign = seedIntent("plan-a", "pending");
    foreign.userId = Uuid::random();
    writeFileAtomically(store().fileFor(session.userId, endpoint), encodeJSON(foreign));
    EXPECT_TRUE(refusedAsUnrecoverable([&] { service->commerceOverview(); }));
    EXPECT_TRUE(refusedAsUnrecoverable([&] { service->startPurchase(planNamed("plan-a"), reviewed()); }));
    EXPECT_EQ(purchaseFiles().size(), 1u);
}

TEST_F(CloudCommerceServiceTest, AnAccountChangeWhileTheOrderWaitsStoresNothing) {
    start();
    const std::string outcome = whileHeld(
        "POST", "v1/orders", [&] { service->startPurchase(planNamed("plan-a"), reviewed()); },
        [&] { signInAnotherUser(); });
    EXPECT_EQ(outcome, "authorizationChanged");
    ASSERT_TRUE(intent());
    EXPECT_EQ(intent()->status, "creating");
    EXPECT_EQ(intent()->orderId, std::nullopt);
}

}  // namespace
}  // namespace quenby
