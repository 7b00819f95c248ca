#include "QuenbyCore/foundation/HttpClient.h"

#include <curl/curl.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cstdint>
#include <mutex>

namespace quenby {

namespace {

void initialiseCurlOnce() {
    static std::once_flag once;
    std::call_once(once, [] {
        if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
            throw HttpTransportError(HttpTransportError::Kind::other, "libcurl could not be initialised");
        }
    });
}

template <class Handle, void (*Free)(Handle*)>
struct CurlDeleter {
    void operator()(Handle* h) const { Free(h); }
};
void freeEasy(CURL* h) { curl_easy_cleanup(h); }
void freeMulti(CURLM* h) { curl_multi_cleanup(h); }
void freeUrl(CURLU* h) { curl_url_cleanup(h); }
void freeList(curl_slist* h) { curl_slist_free_all(h); }
using EasyPtr = std::unique_ptr<CURL, CurlDeleter<CURL, freeEasy>>;
using MultiPtr = std::unique_ptr<CURLM, CurlDeleter<CURLM, freeMulti>>;
using UrlPtr = std::unique_ptr<CURLU, CurlDeleter<CURLU, freeUrl>>;
using ListPtr = std::unique_ptr<curl_slist, CurlDeleter<curl_slist, freeList>>;

bool sameName(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// Where a reply's body goes, and what its head announced of it.
struct BodySink {
    CURL* handle = nullptr;
    const std::function<bool(std::string_view)>* stream = nullptr;  // none: held in `body`
    std::string body;
    std::uint64_t limit = 0;
    std::uint64_t received = 0;
    std::optional<std::uint64_t> announced;  // the current head's Content-Length
    bool chunked = false;                    // which makes that length void
    bool over = false;
    bool refused = false;

    long status() const {
        long code = 0;
        curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &code);
        return code;
    }
    // A held exchange keeps every reply's body; a streamed one only a 200's.
    bool keepsBody() const { return stream == nullptr || status() == 200; }
    bool take(const char* data, size_t n) {
        received += n;
        if (stream == nullptr) {
            body.append(data, n);
            return true;
        }
        if (!(*stream)(std::string_view(data, n))) refused = true;
        return !refused;
    }
};

size_t writeBody(char* data, size_t size, size_t count, void* user) {
    auto* sink = static_cast<BodySink*>(user);
    const size_t n = size * count;
    if (!sink->keepsBody()) return n;  // dropped unread
    const std::uint64_t room = sink->limit - sink->received;
    if (n > room) {
        if (room > 0 && !sink->take(data, static_cast<size_t>(room))) return 0;
        sink->over = true;
        return 0;  // aborts the transfer
    }
    return sink->take(data, n) ? n : 0;
}

// A header's decimal value; one too large to hold reads as the largest.
std::optional<std::uint64_t> decimal(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (end != text.data() + text.size() || text.empty()) return std::nullopt;
    if (error == std::errc::result_out_of_range) return UINT64_MAX;
    if (error != std::errc()) return std::nullopt;
    return value;
}

// Reads the lengths each head announces; at the end of a head whose body is
// kept, a length over the bound ends the transfer before any of the body.
size_t readHeader(char* data, size_t size, size_t count, void* user) {
    auto* sink = static_cast<BodySink*>(user);
    const size_t n = size * count;
    const std::string_view line(data, n);
    if (line.starts_with("HTTP/")) {
        sink->announced.reset();
        sink->chunked = false;
        return n;
    }
    if (line == "\r\n" || line == "\n") {
        // Interim (1xx) heads have no body.
        if (sink->announced && !sink->chunked && *sink->announced > sink->limit && sink->status() >= 200 &&
            sink->keepsBody()) {
            sink->over = true;
            return 0;  // aborts the transfer
        }
        return n;
    }
    const size_t colon = line.find(':');
    if (colon == std::string_view::npos) return n;
    const std::string_view name = line.substr(0, colon);
    const std::string_view value = line.substr(colon + 1);
    if (sameName(name, "Content-Length")) {
        sink->announced = decimal(value);
    } else if (sameName(name, "Transfer-Encoding")) {
        std::string lowered(value);
        std::transform(lowered.begin(), lowered.end(), lowered.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        sink->chunked = lowered.find("chunked") != std::string::npos;
    }
    return n;
}

std::optional<std::string> urlPart(CURLU* url, CURLUPart part) {
    char* value = nullptr;
    if (curl_url_get(url, part, &value, 0) != CURLUE_OK || value == nullptr) return std::nullopt;
    std::string out(value);
    curl_free(value);
    return out;
}

HttpTransportError::Kind kindOf(CURLcode code) {
    using Kind = HttpTransportError::Kind;
    switch (code) {
    case CURLE_OPERATION_TIMEDOUT:
        return Kind::timeout;
    case CURLE_ABORTED_BY_CALLBACK:
        return Kind::cancelled;
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_SSL_ENGINE_INITFAILED:
    case CURLE_SSL_SHUTDOWN_FAILED:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_CLIENTCERT:
        return Kind::tls;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_CONNECT:
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
    case CURLE_WEIRD_SERVER_REPLY:
        return Kind::network;
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_URL_MALFORMAT:
        return Kind::refused;
    default:
        return Kind::other;
    }
}

}  // namespace

struct HttpClient::Shared {
    HttpClientPolicy policy;
    CURLSH* share = nullptr;
    std::array<std::mutex, CURL_LOCK_DATA_LAST> locks;

    static void lock(CURL*, curl_lock_data data, curl_lock_access, void* user) {
        static_cast<Shared*>(user)->locks.at(static_cast<size_t>(data)).lock();
    }
    static void unlock(CURL*, curl_lock_data data, void* user) {
        static_cast<Shared*>(user)->locks.at(static_cast<size_t>(data)).unlock();
    }
};

HttpClient::HttpClient(HttpClientPolicy policy) : shared_(std::make_unique<Shared>()) {
    initialiseCurlOnce();
    shared_->policy = std::move(policy);
    shared_->share = curl_share_init();
    if (shared_->share == nullptr) throw HttpTransportError(HttpTransportError::Kind::other, "out of memory");
    // Connections, name look-ups and TLS sessions are reused across calls;
    // cookies are not shared, and no cookie engine is ever switched on.
    curl_share_setopt(shared_->share, CURLSHOPT_LOCKFUNC, &Shared::lock);
    curl_share_setopt(shared_->share, CURLSHOPT_UNLOCKFUNC, &Shared::unlock);
    curl_share_setopt(shared_->share, CURLSHOPT_USERDATA, shared_.get());
    curl_share_setopt(shared_->share, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT);
    curl_share_setopt(shared_->share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
    curl_share_setopt(shared_->share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
}

HttpClient::~HttpClient() {
    if (shared_ && shared_->share != nullptr) curl_share_cleanup(shared_->share);
}

const HttpClientPolicy& HttpClient::policy() const noexcept { return shared_->policy; }

std::optional<UrlParts> HttpClient::parseUrl(const std::string& text, bool anyScheme) {
    initialiseCurlOnce();
    UrlPtr url(curl_url());
    const unsigned int flags = anyScheme ? CURLU_NON_SUPPORT_SCHEME : 0;
    if (!url || curl_url_set(url.get(), CURLUPART_URL, text.c_str(), flags) != CURLUE_OK) return std::nullopt;
    UrlParts parts;
    parts.url = urlPart(url.get(), CURLUPART_URL).value_or("");
    parts.scheme = urlPart(url.get(), CURLUPART_SCHEME).value_or("");
    parts.host = urlPart(url.get(), CURLUPART_HOST).value_or("");
    parts.user = urlPart(url.get(), CURLUPART_USER);
    parts.password = urlPart(url.get(), CURLUPART_PASSWORD);
    parts.query = urlPart(url.get(), CURLUPART_QUERY);
    parts.fragment = urlPart(url.get(), CURLUPART_FRAGMENT);
    return parts;
}

bool HttpClient::isLoopbackHost(const std::string& host) {
    return host == "localhost" || host == "127.0.0.1" || host == "::1" || host == "[::1]";
}

HttpResponse HttpClient::perform(const HttpRequest& request, std::stop_token stop) const {
    using Kind = HttpTransportError::Kind;
    const HttpClientPolicy& policy = shared_->policy;

    const auto url = parseUrl(request.url);
    if (!url) throw HttpTransportError(Kind::refused, "the address does not parse");
    const bool plainAllowed = policy.allowsLoopbackHttp && isLoopbackHost(url->host);
    if (url->scheme != "https" && !(url->scheme == "http" && plainAllowed)) {
        throw HttpTransportError(Kind::refused, "the address's scheme is not allowed");
    }

    EasyPtr easy(curl_easy_init());
    MultiPtr multi(curl_multi_init());
    if (!easy || !multi) throw HttpTransportError(Kind::other, "out of memory");
    CURL* h = easy.get();

    char errorText[CURL_ERROR_SIZE] = {};
    BodySink sink;
    sink.handle = h;
    sink.stream = request.bodySink ? &request.bodySink : nullptr;
    sink.limit = policy.maxBodyBytes;

    curl_easy_setopt(h, CURLOPT_URL, url->url.c_str());
    curl_easy_setopt(h, CURLOPT_SHARE, shared_->share);
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errorText);
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, plainAllowed ? "http,https" : "https");
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    if (policy.caBundlePath) {
        curl_easy_setopt(h, CURLOPT_CAINFO, policy.caBundlePath->c_str());
        // The system's folder of authorities stays beside the file when asked.
        curl_easy_setopt(h, CURLOPT_CAPATH, policy.caBundleAddsToSystemStore ? "/etc/ssl/certs" : nullptr);
    }
    curl_easy_setopt(h, CURLOPT_NOPROXY, "localhost,127.0.0.1,::1");

    auto total = policy.totalTimeout;
    if (request.timeout) total = std::min(total, *request.timeout);
    const long totalMs = std::max<long>(1, static_cast<long>(total.count()));
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, totalMs);
    const long connectMs =
        policy.connectTimeout ? std::max<long>(1, static_cast<long>(policy.connectTimeout->count())) : totalMs;
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, connectMs);
    const long idleSeconds =
        std::max<long>(1, static_cast<long>((policy.idleTimeout.count() + 999) / 1000));
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, idleSeconds);

    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &writeBody);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &sink);
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &readHeader);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &sink);

    static const std::string empty;
    const std::string& body = request.body ? *request.body : empty;
    if (request.body || request.method == "POST") {
        curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
        curl_easy_setopt(h, CURLOPT_POSTFIELDS, body.data());
        if (request.method != "POST") curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    } else if (request.method == "GET") {
        curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
    } else {
        curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    }

    // Exactly the caller's headers: curl's own Accept, Expect and form content
    // type are removed unless the caller sets them.
    ListPtr headers;
    auto append = [&](const std::string& line) {
        // The list's head stays the same once it has one entry.
        curl_slist* head = curl_slist_append(headers.get(), line.c_str());
        if (head == nullptr) throw HttpTransportError(Kind::other, "out of memory");
        (void)headers.release();
        headers.reset(head);
    };
    auto callerSets = [&](const char* name) {
        return std::any_of(request.headers.begin(), request.headers.end(),
                           [&](const auto& header) { return sameName(header.first, name); });
    };
    for (const auto& [name, value] : request.headers) {
        append(value.empty() ? name + ";" : name + ": " + value);
    }
    for (const char* name : {"Accept", "Expect", "Content-Type"}) {
        if (!callerSets(name)) append(std::string(name) + ":");
    }
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());

    if (curl_multi_add_handle(multi.get(), h) != CURLM_OK) throw HttpTransportError(Kind::other, "out of memory");
    // A stop wakes the wait below at once.
    std::stop_callback wake(stop, [m = multi.get()] { curl_multi_wakeup(m); });
    CURLcode result = CURLE_OK;
    bool done = false;
    while (!done) {
        if (stop.stop_requested()) {
            result = CURLE_ABORTED_BY_CALLBACK;
            break;
        }
        int running = 0;
        CURLMcode mc = curl_multi_perform(multi.get(), &running);
        if (mc != CURLM_OK) {
            result = CURLE_OUT_OF_MEMORY;
            break;
        }
        int queued = 0;
        while (CURLMsg* message = curl_multi_info_read(multi.get(), &queued)) {
            if (message->msg == CURLMSG_DONE && message->easy_handle == h) {
                result = message->data.result;
                done = true;
            }
        }
        if (done) break;
        if (curl_multi_poll(multi.get(), nullptr, 0, 1000, nullptr) != CURLM_OK) {
            result = CURLE_OUT_OF_MEMORY;
            break;
        }
    }
    curl_multi_remove_handle(multi.get(), h);

    HttpResponse response;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &response.status);
    char* location = nullptr;
    if (curl_easy_getinfo(h, CURLINFO_REDIRECT_URL, &location) == CURLE_OK && location != nullptr) {
        response.redirectUrl = std::string(location);
    }
    if (sink.over) {
        response.body = std::move(sink.body);
        response.bodyOverLimit = true;
        return response;
    }
    if (stop.stop_requested()) throw HttpTransportError(Kind::cancelled, "the transfer was stopped");
    if (sink.refused) throw HttpTransportError(Kind::other, "the body could not be kept");
    if (result != CURLE_OK) {
        std::string message = errorText[0] != '\0' ? std::string(errorText) : curl_easy_strerror(result);
        throw HttpTransportError(kindOf(result), message);
    }
    response.body = std::move(sink.body);
    return response;
}

}  // namespace quenby
