#include "QuenbyApp/update/UpdateTransfer.h"

#include <curl/curl.h>

#include <memory>
#include <mutex>

#include "QuenbyApp/update/AmbrelUpdateError.h"
#include "QuenbyApp/update/UpdateAddress.h"
#include "QuenbyCore/foundation/HttpClient.h"

namespace quenby::app {

namespace {

constexpr int kMaximumRedirects = 10;

struct TransferState {
    CURL* handle = nullptr;
    std::uint64_t maxBytes = 0;
    std::uint64_t received = 0;
    std::stop_token stop;
    const std::function<bool(std::string_view)>* sink = nullptr;
    bool overLimit = false;
    bool cancelled = false;
    bool sinkRefused = false;
};

long responseCode(CURL* handle) {
    long code = 0;
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &code);
    return code;
}

size_t receiveBody(char* data, size_t size, size_t count, void* user) {
    auto* state = static_cast<TransferState*>(user);
    const size_t n = size * count;
    // Redirects and error pages are read and dropped.
    if (responseCode(state->handle) != 200) return n;
    if (n > state->maxBytes - state->received) {
        state->overLimit = true;
        return 0;
    }
    state->received += n;
    if (!(*state->sink)(std::string_view(data, n))) {
        state->sinkRefused = true;
        return 0;
    }
    return n;
}

int watchProgress(void* user, curl_off_t expected, curl_off_t, curl_off_t, curl_off_t) {
    auto* state = static_cast<TransferState*>(user);
    if (state->stop.stop_requested()) {
        state->cancelled = true;
        return 1;
    }
    // An expected total the server does not announce never stops the transfer.
    if (expected > 0 && static_cast<std::uint64_t>(expected) > state->maxBytes &&
        responseCode(state->handle) == 200) {
        state->overLimit = true;
        return 1;
    }
    return 0;
}

HttpTransportError transportError(CURLcode code, const char* text) {
    using Kind = HttpTransportError::Kind;
    Kind kind = Kind::other;
    switch (code) {
    case CURLE_OPERATION_TIMEDOUT: kind = Kind::timeout; break;
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_CERTPROBLEM: kind = Kind::tls; break;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE: kind = Kind::network; break;
    default: break;
    }
    return HttpTransportError(kind, text[0] != '\0' ? std::string(text) : curl_easy_strerror(code));
}

}  // namespace

UpdateTransferResult fetchUpdateResource(const std::string& url, std::uint64_t maxBytes,
                                         const AmbrelUpdateTransferPolicy& policy, std::stop_token stop,
                                         const std::function<bool(std::string_view)>& sink) {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });

    std::string current = url;
    for (int hop = 0;; ++hop) {
        if (stop.stop_requested()) throw AmbrelUpdateCancelled();
        const auto address = UpdateAddress::parse(current);
        if (!address || address->scheme != "https") {
            throw HttpTransportError(HttpTransportError::Kind::refused, "the address is not https");
        }
        std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> easy(curl_easy_init(), &curl_easy_cleanup);
        if (!easy) throw HttpTransportError(HttpTransportError::Kind::other, "out of memory");
        CURL* h = easy.get();
        char errorText[CURL_ERROR_SIZE] = {};
        TransferState state;
        state.handle = h;
        state.maxBytes = maxBytes;
        state.stop = stop;
        state.sink = &sink;

        curl_easy_setopt(h, CURLOPT_URL, address->url.c_str());
        curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errorText);
        curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "https");
        curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);  // followed below, https only
        curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
        if (policy.extraAuthorityFile) {
            // The extra file beside the system's folder of authorities, not instead of it.
            curl_easy_setopt(h, CURLOPT_CAINFO, policy.extraAuthorityFile->c_str());
            curl_easy_setopt(h, CURLOPT_CAPATH, "/etc/ssl/certs");
        }
        curl_easy_setopt(h, CURLOPT_NOPROXY, "localhost,127.0.0.1,::1");
        curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
        curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(policy.totalTimeout.count()));
        curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(policy.idleTimeout.count()));
        curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME,
                         std::max<long>(1, static_cast<long>((policy.idleTimeout.count() + 999) / 1000)));
        curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &receiveBody);
        curl_easy_setopt(h, CURLOPT_WRITEDATA, &state);
        curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &watchProgress);
        curl_easy_setopt(h, CURLOPT_XFERINFODATA, &state);

        const CURLcode result = curl_easy_perform(h);
        if (state.cancelled || stop.stop_requested()) throw AmbrelUpdateCancelled();
        UpdateTransferResult outcome;
        outcome.status = responseCode(h);
        outcome.finalURL = address->url;
        if (state.overLimit) {
            outcome.overLimit = true;
            return outcome;
        }
        if (state.sinkRefused) throw HttpTransportError(HttpTransportError::Kind::other, "the body could not be kept");
        if (result != CURLE_OK) throw transportError(result, errorText);
        if (outcome.status >= 300 && outcome.status < 400 && hop < kMaximumRedirects) {
            char* location = nullptr;
            curl_easy_getinfo(h, CURLINFO_REDIRECT_URL, &location);
            const auto next = location ? UpdateAddress::parse(location) : std::nullopt;
            if (next && next->scheme == "https") {
                current = next->url;
                continue;
            }
        }
        return outcome;
    }
}

}  // namespace quenby::app
