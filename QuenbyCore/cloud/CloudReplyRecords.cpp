#include "QuenbyCore/cloud/CloudReplyRecords.h"

#include <algorithm>
#include <limits>

#include "QuenbyCore/cloud/CloudDateText.h"
#include "QuenbyCore/cloud/CloudJSON.h"
#include "QuenbyCore/foundation/CredentialExpiry.h"

namespace quenby {

namespace {

constexpr int64_t kMaxUnits = std::numeric_limits<int64_t>::max();
constexpr int64_t kMinUnits = std::numeric_limits<int64_t>::min();

// granted - spent - reserved, exact then clamped to the 64-bit range: the
// service's counts are not trusted to stay small.
int64_t remainingUnits(int64_t granted, int64_t spent, int64_t reserved) {
    __extension__ using Wide = __int128;
    const Wide exact = static_cast<Wide>(granted) - spent - reserved;
    return static_cast<int64_t>(std::clamp<Wide>(exact, kMinUnits, kMaxUnits));
}

}  // namespace

Timestamp cloudTokenExpiry(Timestamp receivedAt, int64_t lifetimeSeconds) {
    return credentialExpiry(receivedAt, std::max(static_cast<double>(lifetimeSeconds), 0.0));
}

std::string CloudCapabilities::scopeDescription() const {
    if (inferenceScope == "cn-mainland") return "中国大陆";
    if (inferenceScope == "china-elastic") return "中国弹性范围（不等同于仅中国大陆）";
    if (inferenceScope == "local-stub") return "本地模拟";
    return "未识别的处理范围，暂不能授权";
}

int64_t CloudEntitlement::available(const Clock& clock) const {
    if (status != "active") return 0;
    const int64_t local = std::max<int64_t>(remainingUnits(grantedUnits, spentUnits, reservedUnits), 0);
    if (availableUnits) return std::min(local, std::max<int64_t>(*availableUnits, 0));

    const auto start = parseInternetDateTime(startsAt);
    const auto end = parseInternetDateTime(endsAt);
    if (!start || !end) return 0;
    const Timestamp now = clock.now();
    return now >= *start && now < *end ? local : 0;
}

std::string CloudEntitlement::sourceDescription() const {
    if (source == "trial") return "试用权益";
    if (source == "invitation") return "邀请码内测权益";
    if (source == "purchase") return "已购权益";
    return "赠送权益";
}

int64_t totalAvailableUnits(const std::vector<CloudEntitlement>& entitlements, const Clock& clock) {
    int64_t total = 0;
    for (const auto& entitlement : entitlements) {
        // Each term is at least 0, so only the upper end can overflow.
        const int64_t units = entitlement.available(clock);
        total = units > kMaxUnits - total ? kMaxUnits : total + units;
    }
    return total;
}

void from_json(const Json& j, CloudCapabilities& v) {
    const CloudJSONReader r(j, CloudJSONForm::reply);
    v.privacyVersion = r.require<std::string>("privacyVersion");
    v.inferenceScope = r.require<std::string>("inferenceScope");
    v.destination = r.require<std::string>("destination");
    v.model = r.require<std::string>("model");
    v.dispatchEnabled = r.require<bool>("dispatchEnabled");
    v.workerAvailable = r.require<bool>("workerAvailable");
    v.developmentOnly = r.require<bool>("developmentOnly");
    v.maxPromptUtf8Bytes = r.require<int64_t>("maxPromptUtf8Bytes");
    v.paymentProvider = r.require<std::string>("paymentProvider");
    v.invitationRedemptionEnabled = r.optional<bool>("invitationRedemptionEnabled");
    v.termsUrl = r.optional<std::string>("termsUrl");
    v.privacyUrl = r.optional<std::string>("privacyUrl");
    v.supportUrl = r.optional<std::string>("supportUrl");
}

void from_json(const Json& j, CloudEntitlement& v) {
    const CloudJSONReader r(j, CloudJSONForm::reply);
    v.id = r.require<Uuid>("id");
    v.source = r.require<std::string>("source");
    v.startsAt = r.require<std::string>("startsAt");
    v.endsAt = r.require<std::string>("endsAt");
    v.grantedUnits = r.require<int64_t>("grantedUnits");
    v.spentUnits = r.require<int64_t>("spentUnits");
    v.reservedUnits = r.require<int64_t>("reservedUnits");
    v.status = r.require<std::string>("status");
    v.availableUnits = r.optional<int64_t>("availableUnits");
}

void from_json(const Json& j, CloudDevice& v) {
    const CloudJSONReader r(j, CloudJSONForm::reply);
    v.id = r.require<Uuid>("id");
    v.name = r.require<std::string>("name");
    v.createdAt = r.require<std::string>("createdAt");
    v.lastSeenAt = r.require<std::string>("lastSeenAt");
    v.revokedAt = r.optional<std::string>("revokedAt");
}

void from_json(const Json& j, CloudMe& v) {
    const CloudJSONReader r(j, CloudJSONForm::reply);
    v.userId = r.require<Uuid>("userId");
    v.deviceId = r.require<Uuid>("deviceId");
    v.entitlements = r.require<std::vector<CloudEntitlement>>("entitlements");
    v.devices = r.require<std::vector<CloudDevice>>("devices");
}

void from_json(const Json& j, CloudTokenResponse& v) {
    const CloudJSONReader r(j, CloudJSONForm::reply);
    v.accessToken = r.require<std::string>("accessToken");
    v.refreshToken = r.require<std::string>("refreshToken");
    v.expiresIn = r.require<int64_t>("expiresIn");
    v.refreshExpiresIn = r.require<int64_t>("refreshExpiresIn");
    v.userId = r.optional<Uuid>("userId");
    v.deviceId = r.optional<Uuid>("deviceId");
}

}  // namespace quenby
