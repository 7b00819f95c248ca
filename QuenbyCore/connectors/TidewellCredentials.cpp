#include "QuenbyCore/connectors/TidewellCredentials.h"

#include "QuenbyCore/foundation/Json.h"

namespace quenby {

namespace {

Json referenceSeconds(Timestamp t) { return t.referenceSeconds(); }

Timestamp dateAt(const Json& j, std::string_view key) {
    return Timestamp::fromReferenceSeconds(json::decodeValue<double>(j, key));
}

}  // namespace

std::string encodeTidewellCredentials(const TidewellCredentials& c) {
    Json j = Json::object();
    json::putOptional(j, "accountID", c.accountID);
    json::put(j, "appID", c.appID);
    json::put(j, "appSecret", c.appSecret);
    json::put(j, "accessToken", c.accessToken);
    json::putOptional(j, "refreshToken", c.refreshToken);
    j["expiresAt"] = referenceSeconds(c.expiresAt);
    if (c.refreshExpiresAt) j["refreshExpiresAt"] = referenceSeconds(*c.refreshExpiresAt);
    json::put(j, "scopes", c.scopes);
    return encodeCompact(j);
}

TidewellCredentials decodeTidewellCredentials(std::string_view payload) {
    const Json j = json::requireObject(parseJSON(payload), {});
    TidewellCredentials c;
    c.accountID = json::optional<std::string>(j, "accountID");
    c.appID = json::require<std::string>(j, "appID");
    c.appSecret = json::require<std::string>(j, "appSecret");
    c.accessToken = json::require<std::string>(j, "accessToken");
    c.refreshToken = json::optional<std::string>(j, "refreshToken");
    c.expiresAt = dateAt(json::require<Json>(j, "expiresAt"), "expiresAt");
    if (auto refresh = json::optional<Json>(j, "refreshExpiresAt")) c.refreshExpiresAt = dateAt(*refresh, "refreshExpiresAt");
    c.scopes = json::require<std::vector<std::string>>(j, "scopes");
    return c;
}

}  // namespace quenby
