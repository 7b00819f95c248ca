#include "QuenbyCore/cloud/CloudTransport.h"

#include <algorithm>

#include "QuenbyCore/agents/CloudServiceError.h"
#include "QuenbyCore/cloud/CloudHTTPFailure.h"
#include "QuenbyCore/foundation/UnicodeText.h"

namespace quenby {

namespace {

const char* const serviceUnavailable = "SERVICE_UNAVAILABLE";

HttpClientPolicy withTransportRules(HttpClientPolicy policy, bool allowsLoopback) {
    policy.maxBodyBytes = CloudTransport::maxReplyBytes;
    policy.allowsLoopbackHttp = allowsLoopback;
    return policy;
}

bool isServiceCode(const std::string& code) {
    if (code.empty() || code.size() > 100) return false;
    return std::all_of(code.begin(), code.end(),
                       [](char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'; });
}

}  // namespace

CloudTransport::CloudTransport(bool allowsLoopback) : CloudTransport(allowsLoopback, HttpClientPolicy{}) {}

CloudTransport::CloudTransport(bool allowsLoopback, HttpClientPolicy policy)
    : allowsLoopback_(allowsLoopback), client_(withTransportRules(std::move(policy), allowsLoopback)) {}

std::string CloudTransport::validated(const std::string& endpoint, bool allowsLoopback) {
    const std::string address = text::trimmed(endpoint);
    if (address.empty()) throw CloudServiceError::insecureEndpoint();
    const auto url = HttpClient::parseUrl(address);
    if (!url || url->host.empty()) throw CloudServiceError::insecureEndpoint();
    if (url->user || url->password || url->query || url->fragment) throw CloudServiceError::insecureEndpoint();
    const bool accepted =
        url->scheme == "https" || (allowsLoopback && url->scheme == "http" && HttpClient::isLoopbackHost(url->host));
    if (!accepted) throw CloudServiceError::insecureEndpoint();
    return url->url;
}

std::string CloudTransport::joined(const std::string& validatedEndpoint, const std::string& path) {
    std::string base = validatedEndpoint;
    while (!base.empty() && base.back() == '/') base.pop_back();
    const auto start = path.find_first_not_of('/');
    return base + "/" + (start == std::string::npos ? std::string() : path.substr(start));
}

std::string CloudTransport::failureCode(const std::string& body) {
    const std::optional<Json> envelope = parseJSONIfWellFormed(body);
    if (!envelope || !envelope->is_object()) return serviceUnavailable;
    const auto detail = envelope->find("error");
    if (detail == envelope->end() || !detail->is_object()) return serviceUnavailable;
    const auto code = detail->find("code");
    if (code == detail->end() || !code->is_string()) return serviceUnavailable;
    const std::string& text = code->get_ref<const std::string&>();
    return isServiceCode(text) ? text : serviceUnavailable;
}

Json CloudTransport::request(const std::string& endpoint, const std::string& path, const std::string& method,
                             const std::optional<std::string>& body, const std::optional<std::string>& token,
                             std::stop_token stop) const {
    HttpRequest request;
    request.url = joined(validated(endpoint, allowsLoopback_), path);
    request.method = method;
    request.body = body;
    request.timeout = requestTimeout;
    if (body) request.headers.emplace_back("Content-Type", "application/json");
    if (token) request.headers.emplace_back("Authorization", "Bearer " + *token);

    const HttpResponse reply = client_.perform(request, std::move(stop));
    if (reply.bodyOverLimit) throw CloudServiceError::recoveryUnavailable();
    if (reply.status < 200 || reply.status > 299) {
        throw CloudHTTPFailure(static_cast<int>(reply.status), failureCode(reply.body));
    }
    return parseJSON(reply.body);
}

}  // namespace quenby
