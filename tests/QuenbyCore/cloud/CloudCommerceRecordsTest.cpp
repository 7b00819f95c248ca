// Plans, orders and their payment code, the verification purposes and the
// purchase intent files.

#include <gtest/gtest.h>

#include <clocale>
#include <functional>
#include <filesystem>
#include <sys/stat.h>

#include "QuenbyCore/agents/CloudServiceError.h"
#include "QuenbyCore/cloud/CloudCommerceRecords.h"
#include "QuenbyCore/cloud/CloudDateText.h"
#include "QuenbyCore/cloud/CloudPurchaseStore.h"
#include "QuenbyCore/cloud/CloudRecordTestSupport.h"
#include "QuenbyCore/foundation/FileIO.h"
#include "support/TempDir.h"

namespace quenby {
namespace {

namespace fs = std::filesystem;

Timestamp at(const char* text) {
    return *parseInternetDateTime(text);
}

CloudPlan planA() {
    return CloudPlan{"plan-a", "月度会员", 1990, "CNY", 30, 1000, 3};
}

// A payable order: pending, before its expiry, from the production service.
CloudPurchaseOrder payable() {
    CloudPurchaseOrder order;
    order.orderId = *Uuid::parse("0F1E2D3C-4B5A-4968-8776-A5B4C3D2E1F0");
    order.plan = planA();
    order.status = "pending";
    order.priceFen = 1990;
    order.currency = "CNY";
    order.expiresAt = "2030-01-01T00:00:00Z";
    order.codeUrl = "weixin://wxpay/bizpayurl?pr=AbC123";
    order.pollAfterMs = 5000;
    return order;
}

const Timestamp kBefore = at("2029-12-31T23:59:59Z");

TEST(CloudPlanTest, PriceDescriptionIgnoresTheLocale) {
    // A locale with a decimal comma, when the system has one.
    const std::string previous = std::setlocale(LC_NUMERIC, nullptr);
    std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    const struct {
        int64_t fen;
        const char* text;
    } cases[] = {{1990, "¥19.90"}, {0, "¥0.00"}, {5, "¥0.05"}, {100, "¥1.00"}, {123456, "¥1234.56"}};
    for (const auto& c : cases) {
        CloudPlan plan = planA();
        plan.priceFen = c.fen;
        EXPECT_EQ(plan.priceDescription(), c.text) << c.fen;
    }
    std::setlocale(LC_NUMERIC, previous.c_str());
}

TEST(CloudPlanTest, DecodesTheReplyFormStrictlyAndComparesEveryField) {
    const Json reply = {{"id", "plan-a"}, {"title", "月度会员"}, {"price_fen", 1990}, {"currency", "CNY"},
                        {"days", 30},     {"quota_units", 1000}, {"output_weight", 3}, {"extra", true}};
    EXPECT_EQ(json::decodeValue<CloudPlan>(reply, {}), planA());
    expectEachRequiredKeyStrict<CloudPlan>(
        reply, {"id", "title", "price_fen", "currency", "days", "quota_units", "output_weight"});
    CloudPlan other = planA();
    other.outputWeight = 4;
    EXPECT_NE(other, planA());
}

TEST(CloudPurchaseOrderTest, DecodesTheReplyFormWithItsNestedPlan) {
    const Json reply = {{"order_id", "0f1e2d3c-4b5a-4968-8776-a5b4c3d2e1f0"},
                        {"plan",
                         {{"id", "plan-a"},
                          {"title", "月度会员"},
                          {"price_fen", 1990},
                          {"currency", "CNY"},
                          {"days", 30},
                          {"quota_units", 1000},
                          {"output_weight", 3}}},
                        {"status", "pending"},
                        {"price_fen", 1990},
                        {"currency", "CNY"},
                        {"expires_at", "2030-01-01T00:00:00Z"},
                        {"code_url", "weixin://wxpay/bizpayurl?pr=AbC123"},
                        {"poll_after_ms", 5000},
                        {"development_only", false}};
    EXPECT_EQ(json::decodeValue<CloudPurchaseOrder>(reply, {}), payable());
    expectEachRequiredKeyStrict<CloudPurchaseOrder>(reply, {"order_id", "plan", "status", "price_fen", "currency",
                                                            "expires_at", "poll_after_ms", "development_only"});
    Json badPlan = reply;
    badPlan["plan"].erase("days");
    EXPECT_THROW(json::decodeValue<CloudPurchaseOrder>(badPlan, {}), DecodingError);
}

TEST(CloudPurchaseOrderTest, IsExpired) {
    const struct {
        const char* expiresAt;
        const char* now;
        bool expired;
    } cases[] = {
        {"2030-01-01T00:00:00.500Z", "2030-01-01T00:00:00.499Z", false},
        {"2030-01-01T00:00:00.500Z", "2030-01-01T00:00:00.500Z", true},  // the exact moment
        {"2030-01-01T00:00:00Z", "2029-12-31T23:59:59Z", false},         // no fraction: the second reading
        {"2030-01-01T00:00:00Z", "2030-01-01T00:00:00Z", true},
        {"2030-01-01T08:00:00+08:00", "2029-12-31T23:59:59Z", false},
        {"2030-01-01 00:00:00", "2000-01-01T00:00:00Z", true},  // unreadable counts as expired
        {"", "2000-01-01T00:00:00Z", true},
    };
    for (const auto& c : cases) {
        CloudPurchaseOrder order = payable();
        order.expiresAt = c.expiresAt;
        EXPECT_EQ(order.isExpired(at(c.now)), c.expired) << c.expiresAt << " at " << c.now;
    }
}

TEST(CloudPurchaseOrderTest, StatusDescriptionAndPending) {
    const struct {
        const char* status;
        bool expired;
        const char* text;
        bool pending;
    } cases[] = {
        {"creating", false, "正在确认原订单", true},
        {"creating", true, "正在确认原订单", true},
        {"pending", false, "等待支付", true},
        {"pending", true, "支付码已过期，等待服务端确认", true},
        {"paid", false, "支付成功", false},
        {"closed", false, "订单已关闭", false},
        {"refunding", false, "退款处理中", false},
        {"refunded", false, "已退款", false},
        {"unknown", false, "订单状态待确认", false},
        {"Pending", false, "订单状态待确认", false},
    };
    for (const auto& c : cases) {
        CloudPurchaseOrder order = payable();
        order.status = c.status;
        const Timestamp now = c.expired ? at("2030-01-02T00:00:00Z") : kBefore;
        EXPECT_EQ(order.statusDescription(now), c.text) << c.status << (c.expired ? " expired" : "");
        EXPECT_EQ(order.isPending(), c.pending) << c.status;
    }
}

TEST(CloudPurchaseOrderTest, PaymentQRCode) {
    const std::string good = "weixin://wxpay/bizpayurl?pr=AbC123";
    const struct {
        const char* name;
        std::function<void(CloudPurchaseOrder&)> change;
        bool offered;
    } cases[] = {
        {"query kept", [](CloudPurchaseOrder&) {}, true},
        {"no query", [](CloudPurchaseOrder& o) { o.codeUrl = "weixin://wxpay/bizpayurl"; }, true},
        {"trailing slash", [](CloudPurchaseOrder& o) { o.codeUrl = "weixin://wxpay/bizpayurl/?pr=1"; }, false},
        {"user name", [](CloudPurchaseOrder& o) { o.codeUrl = "weixin://me@wxpay/bizpayurl?pr=1"; }, false},
        {"password", [](CloudPurchaseOrder& o) { o.codeUrl = "weixin://me:pw@wxpay/bizpayurl?pr=1"; }, false},
        {"capital scheme", [](CloudPurchaseOrder& o) { o.codeUrl = "WEIXIN://wxpay/bizpayurl?pr=1"; }, false},
        {"capital host", [](CloudPurchaseOrder& o) { o.codeUrl = "weixin://WXPAY/bizpayurl?pr=1"; }, false},
        {"other host", [](CloudPurchaseOrder& o) { o.codeUrl = "weixin://wxpay.example/bizpayurl"; }, false},
        {"other scheme", [](CloudPurchaseOrder& o) { o.codeUrl = "https://wxpay/bizpayurl?pr=1"; }, false},
        {"dot segment", [](CloudPurchaseOrder& o) { o.codeUrl = "weixin://wxpay/x/../bizpayurl"; }, false},
        {"not a URL", [](CloudPurchaseOrder& o) { o.codeUrl = "bizpayurl"; }, false},
        {"absent", [](CloudPurchaseOrder& o) { o.codeUrl.reset(); }, false},
        {"creating", [](CloudPurchaseOrder& o) { o.status = "creating"; }, false},
        {"paid", [](CloudPurchaseOrder& o) { o.status = "paid"; }, false},
        {"expired", [](CloudPurchaseOrder& o) { o.expiresAt = "2029-12-31T23:59:59Z"; }, false},
        {"development", [](CloudPurchaseOrder& o) { o.developmentOnly = true; }, false},
    };
    for (const auto& c : cases) {
        CloudPurchaseOrder order = payable();
        c.change(order);
        const auto code = order.paymentQRCode(kBefore);
        if (c.offered) {
            EXPECT_EQ(code, order.codeUrl) << c.name;
        } else {
            EXPECT_EQ(code, std::nullopt) << c.name;
        }
    }
}

TEST(CloudSecurityPurposeTest, RawValues) {
    EXPECT_EQ(cloudSecurityPurpose("reauthenticate"), CloudSecurityPurpose::reauthenticate);
    EXPECT_EQ(cloudSecurityPurpose("changePhone"), CloudSecurityPurpose::changePhone);
    for (const char* text : {"reauth", "Reauthenticate", "change-phone", "changephone", ""}) {
        EXPECT_EQ(cloudSecurityPurpose(text), std::nullopt) << text;
    }
    EXPECT_EQ(rawValue(CloudSecurityPurpose::changePhone), "changePhone");
    EXPECT_EQ(rawValue(CloudSecurityPurpose::reauthenticate), "reauthenticate");
}

TEST(CloudCommerceOverviewTest, EmptyHasNothing) {
    const CloudCommerceOverview& empty = CloudCommerceOverview::empty();
    EXPECT_EQ(empty.currentDeviceId, std::nullopt);
    EXPECT_TRUE(empty.devices.empty() && empty.entitlements.empty() && empty.plans.empty());
    EXPECT_EQ(empty.order, std::nullopt);
    EXPECT_EQ(&empty, &CloudCommerceOverview::empty());
}

class CloudPurchaseStoreTest : public ::testing::Test {
protected:
    const std::string endpoint = "https://cloud.example.test/api";
    const Uuid user = *Uuid::parse("6A7B8C9D-0E1F-4A2B-8C3D-4E5F6A7B8C9D");
    testing::TempDir dir;
    CloudPurchaseStore store{dir / "cloud" / "purchases"};

    CloudPurchaseIntent intent(const std::string& forEndpoint) const {
        CloudPurchaseIntent v;
        v.key = Uuid::random();
        v.userId = user;
        v.endpointDigest = sha256Hex(forEndpoint);
        v.plan = planA();
        v.createdAt = Timestamp::fromReferenceSeconds(800000000.25);
        v.status = "creating";
        return v;
    }
    static mode_t modeOf(const fs::path& path) {
        struct stat info {};
        EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
        return info.st_mode & 07777;
    }
};

TEST_F(CloudPurchaseStoreTest, FileNameModesAndLocalForm) {
    const CloudPurchaseIntent saved = intent(endpoint);
    store.save(saved, endpoint);
    const fs::path file = dir / "cloud" / "purchases" / (sha256Hex(user.string() + "\n" + endpoint) + ".json");
    EXPECT_EQ(store.fileFor(user, endpoint), file);
    ASSERT_TRUE(fs::exists(file));
    EXPECT_EQ(modeOf(dir / "cloud" / "purchases"), 0700u);
    EXPECT_EQ(modeOf(file), 0600u);

    const Json written = parseJSON(readFile(file));
    EXPECT_EQ(written["key"], saved.key.string());
    EXPECT_EQ(written["userId"], user.string());
    EXPECT_EQ(written["endpointDigest"], sha256Hex(endpoint));
    EXPECT_EQ(written["plan"], (Json{{"id", "plan-a"}, {"title", "月度会员"}, {"priceFen", 1990}, {"currency", "CNY"},
                                     {"days", 30}, {"quotaUnits", 1000}, {"outputWeight", 3}}));
    EXPECT_DOUBLE_EQ(written["createdAt"].get<double>(), 800000000.25);
    EXPECT_EQ(written["status"], "creating");
    EXPECT_FALSE(written.contains("orderId"));  // left out while absent
    EXPECT_EQ(store.load(user, endpoint), saved);
}

TEST_F(CloudPurchaseStoreTest, LoadCases) {
    EXPECT_EQ(store.load(user, endpoint), std::nullopt);  // no file

    // A file whose content names another user (or endpoint) under this user's name.
    CloudPurchaseIntent foreign = intent(endpoint);
    foreign.userId = Uuid::random();
    fs::create_directories(store.root());
    writeFileAtomically(store.fileFor(user, endpoint), encodeJSON(foreign));
    try {
        store.load(user, endpoint);
        ADD_FAILURE() << "another user's intent loaded";
    } catch (const CloudServiceError& error) {
        EXPECT_EQ(error.errorCase(), CloudServiceError::Case::recoveryUnavailable);
    }
    store.save(intent("https://other.example.test"), endpoint);  // digest of another endpoint
    EXPECT_THROW(store.load(user, endpoint), CloudServiceError);

    // Invalid JSON throws the decoding error and is left exactly as it was.
    writeFileAtomically(store.fileFor(user, endpoint), "{\"key\": ");
    EXPECT_THROW(store.load(user, endpoint), DecodingError);
    EXPECT_EQ(readFile(store.fileFor(user, endpoint)), "{\"key\": ");
    const auto aside = store.moveAside(user, endpoint, at("2030-01-01T00:00:00Z"));
    ASSERT_TRUE(aside);
    EXPECT_EQ(aside->filename().string(), store.fileFor(user, endpoint).filename().string() + ".damaged-1893456000");
    EXPECT_EQ(readFile(*aside), "{\"key\": ");
    EXPECT_EQ(store.load(user, endpoint), std::nullopt);
    EXPECT_EQ(store.moveAside(user, endpoint, at("2030-01-01T00:00:00Z")), std::nullopt);
}

TEST_F(CloudPurchaseStoreTest, ReplacesPerEndpointAndKeepsTheOrder) {
    const CloudPurchaseIntent first = intent(endpoint);
    store.save(first, endpoint);
    CloudPurchaseIntent second = intent(endpoint);
    second.orderId = Uuid::random();
    second.status = "pending";
    store.save(second, endpoint);
    EXPECT_EQ(store.load(user, endpoint), second);

    const std::string other = "https://cloud.example.test/other";
    const CloudPurchaseIntent elsewhere = intent(other);
    store.save(elsewhere, other);
    EXPECT_EQ(store.load(user, other), elsewhere);
    EXPECT_EQ(store.load(user, endpoint), second);
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(store.root())) ++files;
    EXPECT_EQ(files, 2u);
}

}  // namespace
}  // namespace quenby
