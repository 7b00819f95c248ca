#pragma once

// A stand-in for the cloud service on the loopback HTTPS test server: replies
// by method and path (relative to the endpoint, "v1/me"), each route a queue of
// replies of which the last repeats, every request recorded with its headers
// and body, and latches that hold a route's next reply until the test lets it
// go, so a test can line up what the client does while a request waits.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "QuenbyCore/foundation/HttpClient.h"
#include "support/TestHttpsServer.h"

namespace quenby::testing {

// Holds one request's reply until released. Thread-safe.
class ReplyLatch {
public:
    // Waits until a request reached the latch; false when `limit` passed first.
    bool waitUntilReached(std::chrono::milliseconds limit = std::chrono::seconds(10)) const;
    bool reached() const;
    // Lets the held reply go (also before it was reached).
    void release();

private:
    friend class FakeCloudService;
    void arrive();
    void waitForRelease();

    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    bool reached_ = false;
    bool released_ = false;
};

class FakeCloudService {
public:
    // `mode` plain serves "http://127.0.0.1:<port>", as a development service does.
    explicit FakeCloudService(TestHttpsServer::Mode mode = TestHttpsServer::Mode::tls);
    // Lets every held reply go before the server ends.
    ~FakeCloudService();
    FakeCloudService(const FakeCloudService&) = delete;
    FakeCloudService& operator=(const FakeCloudService&) = delete;

    // "https://127.0.0.1:<port>" (or http), the address to configure as the endpoint.
    std::string endpoint() const;
    // An HTTP client policy that trusts the server's test authority.
    static HttpClientPolicy clientPolicy();

    // The replies of `method` on `path` from now on, in order; the last one
    // answers every later request. A route without replies answers 404
    // "NOT_FOUND".
    void on(const std::string& method, const std::string& path, std::vector<ScriptedReply> replies);
    void on(const std::string& method, const std::string& path, ScriptedReply reply);
    // Answers `method` on `path` by calling `handler` with each request (for
    // replies that depend on the request, such as an idempotency key); called
    // without the fake's lock, after any latch. Replaces queued replies.
    using Handler = std::function<ScriptedReply(const RecordedRequest&)>;
    void handle(const std::string& method, const std::string& path, Handler handler);
    // Holds the reply to the next request of `method` on `path`; each call
    // holds one more request.
    std::shared_ptr<ReplyLatch> holdNext(const std::string& method, const std::string& path);

    // Every request received, in order of arrival.
    std::vector<RecordedRequest> requests() const;
    // Those of one route.
    std::vector<RecordedRequest> requests(const std::string& method, const std::string& path) const;
    std::size_t count(const std::string& method, const std::string& path) const;
    // Waits until `count` requests of the route arrived.
    bool waitForRequests(const std::string& method, const std::string& path, std::size_t count,
                         std::chrono::milliseconds limit = std::chrono::seconds(10)) const;

    // Canned bodies and replies of the service's conventions.
    static ScriptedReply ok(const std::string& jsonBody);
    // A refusal with the service's error envelope {"error":{"code":...}}.
    static ScriptedReply failure(int status, const std::string& code);
    // A token reply as the refresh and sign-in endpoints send it.
    static ScriptedReply tokens(const std::string& accessToken, const std::string& refreshToken,
                                int64_t expiresIn = 900, int64_t refreshExpiresIn = 2'592'000);
    // The connection closes once the request is read: the client sees a network failure.
    static ScriptedReply dropped();

private:
    struct Route {
        std::deque<ScriptedReply> replies;  // the front answers next; the last one stays
        std::deque<std::shared_ptr<ReplyLatch>> latches;
        Handler handler;
    };
    using Key = std::pair<std::string, std::string>;
    static Key key(const std::string& method, const std::string& path);
    ScriptedReply answer(const RecordedRequest& request);

    mutable std::mutex mutex_;
    std::map<Key, Route> routes_;
    std::vector<std::shared_ptr<ReplyLatch>> latches_;
    TestHttpsServer server_;
};

}  // namespace quenby::testing
