#include "QuenbyApp/update/UpdateTransfer.h"

#include "QuenbyApp/update/AmbrelUpdateError.h"
#include "QuenbyApp/update/UpdateAddress.h"
#include "QuenbyCore/foundation/HttpClient.h"

namespace quenby::app {

namespace {

constexpr int kMaximumRedirects = 10;

HttpClientPolicy clientPolicy(std::uint64_t maxBytes, const AmbrelUpdateTransferPolicy& policy) {
    HttpClientPolicy client;
    if (policy.extraAuthorityFile) {
        client.caBundlePath = policy.extraAuthorityFile;
        client.caBundleAddsToSystemStore = true;
    }
    client.idleTimeout = policy.idleTimeout;
    client.totalTimeout = policy.totalTimeout;
    client.connectTimeout = policy.idleTimeout;
    client.maxBodyBytes = static_cast<std::size_t>(maxBytes);
    return client;
}

}  // namespace

UpdateTransferResult fetchUpdateResource(const std::string& url, std::uint64_t maxBytes,
                                         const AmbrelUpdateTransferPolicy& policy, std::stop_token stop,
                                         const std::function<bool(std::string_view)>& sink) {
    const HttpClient client(clientPolicy(maxBytes, policy));
    HttpRequest request;
    // The header curl sends of itself, which the client leaves to its callers.
    request.headers = {{"Accept", "*/*"}};
    request.bodySink = sink;

    std::string current = url;
    for (int hop = 0;; ++hop) {
        if (stop.stop_requested()) throw AmbrelUpdateCancelled();
        const auto address = UpdateAddress::parse(current);
        if (!address || address->scheme != "https") {
            throw HttpTransportError(HttpTransportError::Kind::refused, "the address is not https");
        }
        request.url = address->url;
        HttpResponse response;
        try {
            response = client.perform(request, stop);
        } catch (const HttpTransportError& error) {
            if (error.kind() == HttpTransportError::Kind::cancelled || stop.stop_requested()) {
                throw AmbrelUpdateCancelled();
            }
            throw;
        }
        if (stop.stop_requested()) throw AmbrelUpdateCancelled();
        UpdateTransferResult outcome;
        outcome.status = response.status;
        outcome.finalURL = address->url;
        outcome.overLimit = response.bodyOverLimit;
        if (outcome.overLimit) return outcome;
        // Redirects are followed here, to https only.
        if (outcome.status >= 300 && outcome.status < 400 && hop < kMaximumRedirects) {
            const auto next = response.redirectUrl ? UpdateAddress::parse(*response.redirectUrl) : std::nullopt;
            if (next && next->scheme == "https") {
                current = next->url;
                continue;
            }
        }
        return outcome;
    }
}

}  // namespace quenby::app
