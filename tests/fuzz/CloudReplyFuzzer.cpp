// libFuzzer target over what the cloud client reads: the service's replies,
// its date texts, and the records it keeps on this computer (the settings
// file, the session item, the request journal and a purchase in progress).
// The first byte picks the reader, the rest is its text.
// - A date text read gives an instant the stored text can hold, written and
//   read back to the same whole second.
// - A reply read is used as the client uses it (units, expiry, codes) without
//   failing; a model job written in the reply form reads back the same.
// - A kept record read writes and reads back the same.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "QuenbyCore/cloud/CloudCommerceRecords.h"
#include "QuenbyCore/cloud/CloudDateText.h"
#include "QuenbyCore/cloud/CloudJournalRecord.h"
#include "QuenbyCore/cloud/CloudLocalRecords.h"
#include "QuenbyCore/cloud/CloudModelJobRecords.h"
#include "QuenbyCore/cloud/CloudReplyRecords.h"
#include "tests/fuzz/FuzzRoundTrip.h"

namespace {

using namespace quenby;
using fuzz::check;

const ManualClock& clock() {
    static const ManualClock c(Timestamp::fromWholeUnixSeconds(1'800'000'000));
    return c;
}

void dateText(std::string_view text) {
    const auto at = parseInternetDateTime(text);
    if (!at) return;
    check(isISO8601Writable(*at));
    const std::string written = formatISO8601(*at);
    check(parseISO8601(written) == at->truncatedToSeconds());
    check(parseInternetDateTime(written) == at->truncatedToSeconds());
}

void readableDate(const std::string& text) {
    if (const auto at = parseInternetDateTime(text)) check(isISO8601Writable(*at));
}

template <class T>
std::optional<T> reply(std::string_view text) {
    try {
        return decodeJSON<T>(text);
    } catch (const DecodingError&) {
        return std::nullopt;
    }
}

void me(std::string_view text) {
    const auto me = reply<CloudMe>(text);
    if (!me) return;
    for (const CloudEntitlement& e : me->entitlements) {
        check(e.available(clock()) >= 0);
        (void)e.sourceDescription();
        readableDate(e.startsAt);
        readableDate(e.endsAt);
    }
    for (const CloudDevice& d : me->devices) {
        readableDate(d.createdAt);
        readableDate(d.lastSeenAt);
    }
    check(totalAvailableUnits(me->entitlements, clock()) >= 0);
}

void order(std::string_view text) {
    const auto order = reply<CloudPurchaseOrder>(text);
    if (!order) return;
    readableDate(order->expiresAt);
    (void)order->isExpired(clock().now());
    (void)order->statusDescription(clock().now());
    (void)order->paymentQRCode(clock().now());
    (void)order->plan.priceDescription();
}

template <class T>
void replyRoundTrip(std::string_view text) {
    const auto value = reply<T>(text);
    if (!value) return;
    const std::string written = encodeJSON(*value);
    check(decodeJSON<T>(written) == *value);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const fuzz::Input in = fuzz::split(data, size);
    switch (in.mode % 12) {
        case 0:
            dateText(in.text);
            break;
        case 1:
            if (const auto c = reply<CloudCapabilities>(in.text)) (void)c->scopeDescription();
            break;
        case 2:
            me(in.text);
            break;
        case 3:
            (void)reply<CloudTokenResponse>(in.text);
            break;
        case 4:
            order(in.text);
            break;
        case 5:
            (void)reply<CloudInvitationReceipt>(in.text);
            break;
        case 6:
            replyRoundTrip<CloudJob>(in.text);
            break;
        case 7:
            replyRoundTrip<CloudJobPayload>(in.text);
            break;
        case 8:
            fuzz::storedFileRoundTrip<CloudLocalSettings>(in.text);
            break;
        case 9:
            fuzz::storedFileRoundTrip<CloudJournalRecord>(in.text);
            break;
        case 10:
            fuzz::storedFileRoundTrip<CloudPurchaseIntent>(in.text);
            break;
        default:
            try {
                const CloudCredentials session = decodeCloudCredentials(in.text);
                check(decodeCloudCredentials(encodeJSON(session)) == session);
            } catch (const DecodingError&) {
            }
            break;
    }
    return 0;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const Uuid id = *Uuid::parse("6BA7B810-9DAD-11D1-80B4-00C04FD430C8");
    const Timestamp at = Timestamp::fromWholeUnixSeconds(1'800'000'000);
    CloudLocalSettings settings = CloudLocalSettings::fresh();
    settings.endpoint = "https://cloud.example.com/";
    settings.consent = CloudConsent{id, id, id, "2026-01", "cn-mainland"};
    settings.verifiedAt = at.addingSeconds(0.25);
    CloudJournalRecord journal;
    journal.key = std::string(64, 'a');
    journal.createdAt = at;
    journal.prompt = "提示";
    journal.jobId = id;
    CloudPurchaseIntent intent;
    intent.plan = CloudPlan{"plan", "月度", 1900, "CNY", 30, 1000, 1};
    intent.createdAt = at;
    CloudJob job;
    job.status = "succeeded";
    job.content = "{}";
    CloudCredentials session{"access", "refresh", at, at.addingSeconds(86400.5), id, id, "账号"};
    const std::string uuid = "\"6ba7b810-9dad-11d1-80b4-00c04fd430c8\"";
    fuzz::writeSeedsIfAsked({
        {0, "2026-03-01T00:00:00.25+08:00"},
        {0, "9999-12-31T23:59:59.999999Z"},
        {1, R"({"privacy_version":"1","inference_scope":"cn-mainland","destination":"d","model":"m",)"
            R"("dispatch_enabled":true,"worker_available":true,"development_only":false,)"
            R"("max_prompt_utf8_bytes":100000,"payment_provider":"disabled","terms_url":"https://x"})"},
        {2, R"({"user_id":)" + uuid + R"(,"device_id":)" + uuid + R"(,"entitlements":[{"id":)" + uuid +
                R"(,"source":"trial","starts_at":"2026-01-01T00:00:00Z","ends_at":"2027-01-01T00:00:00.5+08:00",)"
                R"("granted_units":100,"spent_units":1,"reserved_units":2,"status":"active","available_units":50}],)"
                R"("devices":[{"id":)" +
                uuid + R"(,"name":"pc","created_at":"2026-01-01T00:00:00Z","last_seen_at":"2026-02-01T00:00:00Z"}]})"},
        {3, R"({"access_token":"a","refresh_token":"r","expires_in":3600,"refresh_expires_in":86400,"user_id":)" +
                uuid + "}"},
        {4, R"({"order_id":)" + uuid +
                R"(,"plan":{"id":"p","title":"t","price_fen":100,"currency":"CNY","days":30,"quota_units":10,)"
                R"("output_weight":1},"status":"pending","price_fen":100,"currency":"CNY",)"
                R"("expires_at":"2026-03-01T00:00:00Z","code_url":"weixin://wxpay/x","poll_after_ms":1000,)"
                R"("development_only":false})"},
        {5, R"({"redemption_id":)" + uuid + R"(,"period_id":)" + uuid + R"(,"already_redeemed":false})"},
        {6, encodeJSON(job)},
        {7, encodeJSON(CloudJobPayload{})},
        {8, encodeJSON(settings, {.pretty = true})},
        {9, encodeJSON(journal, {.pretty = true})},
        {10, encodeJSON(intent, {.pretty = true})},
        {11, encodeJSON(session)},
    });
    return 0;
}
