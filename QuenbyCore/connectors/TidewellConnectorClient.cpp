#include "QuenbyCore/connectors/TidewellConnectorClient.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "QuenbyCore/connectors/ConnectorStore.h"
#include "QuenbyCore/connectors/TidewellReplyFields.h"
#include "QuenbyCore/foundation/PercentEncoding.h"
#include "QuenbyCore/foundation/UnicodeText.h"

#ifndef QUENBY_TIDEWELL_ACCOUNTS_HOST
#define QUENBY_TIDEWELL_ACCOUNTS_HOST "accounts.tidewell.example"
#endif
#ifndef QUENBY_TIDEWELL_OPEN_PLATFORM_HOST
#define QUENBY_TIDEWELL_OPEN_PLATFORM_HOST "open.tidewell.example"
#endif

namespace quenby {

namespace {

constexpr std::array<int64_t, 16> kAuthorizationCodes = {20002,    20003,    20004,    20005,    20008,   20009,
                                                         20010,    20026,    20037,    20048,    20069,   99991663,
                                                         99991664, 99991668, 99991671, 99991679};

// A JSON integer (as the suite's result codes are); a fraction or a string is not one.
std::optional<int64_t> integerMember(const Json& object, const char* name) {
    const auto found = object.find(name);
    if (found == object.end()) return std::nullopt;
    if (found->is_number_unsigned()) {
        const auto value = found->get<uint64_t>();
        if (value > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) return std::nullopt;
        return static_cast<int64_t>(value);
    }
    if (found->is_number_integer()) return found->get<int64_t>();
    return std::nullopt;
}

std::optional<double> numberMember(const Json& object, const char* name) {
    const Json& value = tidewell::member(object, name);
    if (!value.is_number()) return std::nullopt;
    return value.get<double>();
}

}  // namespace

TidewellClientConfiguration TidewellClientConfiguration::production() {
    TidewellClientConfiguration configuration;
    configuration.accountsHost = QUENBY_TIDEWELL_ACCOUNTS_HOST;
    configuration.openPlatformHost = QUENBY_TIDEWELL_OPEN_PLATFORM_HOST;
    return configuration;
}

const std::vector<std::string>& TidewellConnectorClient::calendarScopes() {
    static const std::vector<std::string> scopes = {"calendar:calendar:read", "calendar:calendar.event:read"};
    return scopes;
}

namespace {

HttpClientPolicy clientPolicy(const TidewellClientConfiguration& configuration) {
    HttpClientPolicy policy;
    policy.caBundlePath = configuration.caBundlePath;
    policy.idleTimeout = configuration.idleTimeout;
    policy.totalTimeout = configuration.totalTimeout;
    policy.maxBodyBytes = TidewellConnectorClient::maxReplyBytes;
    policy.allowsLoopbackHttp = false;
    return policy;
}

}  // namespace

TidewellConnectorClient::TidewellConnectorClient(TidewellClientConfiguration configuration)
    : configuration_(std::move(configuration)), http_(clientPolicy(configuration_)) {}

Timestamp TidewellConnectorClient::now() const {
    return configuration_.clock != nullptr ? configuration_.clock->now() : SystemClock::shared().now();
}

TidewellCredentials TidewellConnectorClient::exchange(const std::string& code, const std::string& verifier,
                                                      const TidewellCredentials& credentials,
                                                      const std::vector<std::string>& scopes,
                                                      std::stop_token stop) const {
    std::string scope;
    for (size_t i = 0; i < scopes.size(); ++i) {
        if (i > 0) scope += ' ';
        scope += scopes[i];
    }
    return tokenRequest(credentials,
                        {{"grant_type", "authorization_code"},
                         {"code", code},
                         {"redirect_uri", std::string(redirectURI)},
                         {"code_verifier", verifier},
                         {"scope", scope}},
                        std::move(stop));
}

TidewellCredentials TidewellConnectorClient::refresh(const TidewellCredentials& credentials,
                                                     std::stop_token stop) const {
    if (!credentials.refreshToken) throw ConnectorError::authorization();
    if (credentials.refreshExpiresAt && !(*credentials.refreshExpiresAt > now())) {
        throw ConnectorError::authorization();
    }
    return tokenRequest(credentials, {{"grant_type", "refresh_token"}, {"refresh_token", *credentials.refreshToken}},
                        std::move(stop));
}

TidewellCredentials TidewellConnectorClient::tokenRequest(const TidewellCredentials& credentials,
                                                          std::map<std::string, std::string> fields,
                                                          std::stop_token stop) const {
    fields["client_id"] = credentials.appID;
    fields["client_secret"] = credentials.appSecret;
    Json body = Json::object();
    for (const auto& [name, value] : fields) body[name] = value;

    HttpRequest request;
    request.method = "POST";
    request.url = "https://" + configuration_.accountsHost + "/oauth/v3/token";
    request.headers = {{"Content-Type", "application/json"}};
    request.body = encodeCompact(body);
    request.timeout = requestTimeout;
    const Json reply = send(request, std::move(stop));

    const std::string* accessToken = tidewell::stringMember(reply, "access_token");
    const std::optional<double> expiresIn = numberMember(reply, "expires_in");
    const std::string* scope = tidewell::stringMember(reply, "scope");
    if (accessToken == nullptr || accessToken->empty() || !expiresIn || !(*expiresIn > 0) || scope == nullptr) {
        throw ConnectorError::invalidResponse();
    }

    const Timestamp at = now();
    TidewellCredentials out = credentials;
    out.accessToken = *accessToken;
    out.expiresAt = credentialExpiry(at, *expiresIn);
    const std::string* refreshToken = tidewell::stringMember(reply, "refresh_token");
    out.refreshToken = refreshToken ? std::optional<std::string>(*refreshToken) : std::nullopt;
    const std::optional<double> refreshExpiresIn = numberMember(reply, "refresh_token_expires_in");
    out.refreshExpiresAt =
        refreshExpiresIn ? std::optional<Timestamp>(credentialExpiry(at, *refreshExpiresIn)) : std::nullopt;
    out.scopes.clear();
    size_t start = 0;
    while (start <= scope->size()) {
        const size_t space = scope->find(' ', start);
        const size_t end = space == std::string::npos ? scope->size() : space;
        if (end > start) out.scopes.push_back(scope->substr(start, end - start));
        start = end + 1;
    }
    return out;
}

Json TidewellConnectorClient::send(const HttpRequest& request, std::stop_token stop) const {
    tidewell::throwIfStopped(stop);
    const HttpResponse response = http_.perform(request, stop);

    if (response.status == 401 || response.status == 403) throw ConnectorError::authorization();
    if (response.status == 429) throw ConnectorError::message("Tidewell暂时限制了读取频率，请稍后重试。");
    if (response.bodyOverLimit) throw ConnectorError::invalidResponse();

    const Json reply = parseJSON(response.body);
    if (!reply.is_object()) throw ConnectorError::invalidResponse();
    const std::optional<int64_t> code = integerMember(reply, "code");
    if (!code) throw ConnectorError::invalidResponse();
    if (*code != 0) {
        if (std::find(kAuthorizationCodes.begin(), kAuthorizationCodes.end(), *code) != kAuthorizationCodes.end()) {
            throw ConnectorError::authorization();
        }
        throw ConnectorError::message("Tidewell请求未完成（错误码 " + std::to_string(*code) +
                                      "），请检查应用权限后重试。");
    }
    if (response.status < 200 || response.status > 299) throw ConnectorError::invalidResponse();
    return reply;
}

Json TidewellConnectorClient::get(const std::vector<std::string>& path, const std::string& token,
                                  const std::map<std::string, std::string>& query, std::stop_token stop) const {
    std::string url = "https://" + configuration_.openPlatformHost + "/open-apis/";
    for (size_t i = 0; i < path.size(); ++i) {
        if (i > 0) url += '/';
        url += percentEncode(path[i]);
    }
    // std::map keeps the names in ascending order, which is the order on the wire.
    const std::vector<std::pair<std::string_view, std::string_view>> items(query.begin(), query.end());
    if (!items.empty()) url += "?" + percentEncodedQuery(items);

    HttpRequest request;
    request.method = "GET";
    request.url = url;
    request.headers = {{"Authorization", "Bearer " + token}};
    request.timeout = requestTimeout;
    const Json reply = send(request, std::move(stop));
    const auto data = reply.find("data");
    if (data == reply.end() || !data->is_object()) throw ConnectorError::invalidResponse();
    return *data;
}

ConnectorAccount TidewellConnectorClient::account(const TidewellCredentials& credentials,
                                                  std::stop_token stop) const {
    const Json data = get({"authen", "v1", "user_info"}, credentials.accessToken, {}, std::move(stop));
    const std::string* openID = tidewell::stringMember(data, "open_id");
    const std::string* tenantKey = tidewell::stringMember(data, "tenant_key");
    if (openID == nullptr || openID->empty() || tenantKey == nullptr || tenantKey->empty()) {
        throw ConnectorError::invalidResponse();
    }
    const std::string* name = tidewell::stringMember(data, "name");
    ConnectorAccount account;
    account.id = ConnectorStore::identity({"tidewell", credentials.appID, *tenantKey, *openID});
    account.name = text::characterPrefix(name ? *name : std::string("Tidewell用户"), 120);
    account.tenantID = *tenantKey;
    account.appID = credentials.appID;
    return account;
}

}  // namespace quenby
