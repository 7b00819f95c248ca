#include "support/FakeCloudService.h"

#include "QuenbyCore/foundation/Json.h"

namespace quenby::testing {

bool ReplyLatch::waitUntilReached(std::chrono::milliseconds limit) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, limit, [&] { return reached_; });
}

bool ReplyLatch::reached() const {
    std::lock_guard lock(mutex_);
    return reached_;
}

void ReplyLatch::release() {
    {
        std::lock_guard lock(mutex_);
        released_ = true;
    }
    changed_.notify_all();
}

void ReplyLatch::arrive() {
    {
        std::lock_guard lock(mutex_);
        reached_ = true;
    }
    changed_.notify_all();
}

void ReplyLatch::waitForRelease() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return released_; });
}

FakeCloudService::FakeCloudService(TestHttpsServer::Mode mode) : server_(mode) {
    server_.respond([this](const RecordedRequest& request) { return answer(request); });
}

FakeCloudService::~FakeCloudService() {
    std::vector<std::shared_ptr<ReplyLatch>> latches;
    {
        std::lock_guard lock(mutex_);
        latches = latches_;
    }
    for (const auto& latch : latches) latch->release();
}

std::string FakeCloudService::endpoint() const { return server_.baseUrl(); }

HttpClientPolicy FakeCloudService::clientPolicy() {
    HttpClientPolicy policy;
    policy.caBundlePath = testCertificateFiles().authority.string();
    return policy;
}

FakeCloudService::Key FakeCloudService::key(const std::string& method, const std::string& path) {
    return {method, path.starts_with('/') ? path.substr(1) : path};
}

void FakeCloudService::on(const std::string& method, const std::string& path, std::vector<ScriptedReply> replies) {
    std::lock_guard lock(mutex_);
    auto& route = routes_[key(method, path)];
    route.replies.assign(replies.begin(), replies.end());
    route.handler = nullptr;
}

void FakeCloudService::handle(const std::string& method, const std::string& path, Handler handler) {
    std::lock_guard lock(mutex_);
    auto& route = routes_[key(method, path)];
    route.replies.clear();
    route.handler = std::move(handler);
}

void FakeCloudService::on(const std::string& method, const std::string& path, ScriptedReply reply) {
    on(method, path, std::vector<ScriptedReply>{std::move(reply)});
}

std::shared_ptr<ReplyLatch> FakeCloudService::holdNext(const std::string& method, const std::string& path) {
    auto latch = std::make_shared<ReplyLatch>();
    std::lock_guard lock(mutex_);
    routes_[key(method, path)].latches.push_back(latch);
    latches_.push_back(latch);
    return latch;
}

ScriptedReply FakeCloudService::answer(const RecordedRequest& request) {
    std::shared_ptr<ReplyLatch> latch;
    const Key routeKey = key(request.method, request.target);
    {
        std::lock_guard lock(mutex_);
        auto& route = routes_[routeKey];
        if (!route.latches.empty()) {
            latch = route.latches.front();
            route.latches.pop_front();
        }
    }
    if (latch) {
        latch->arrive();
        latch->waitForRelease();
    }
    // The reply is chosen once the hold ends, so a test may script it while the request waits.
    Handler handler;
    {
        std::lock_guard lock(mutex_);
        handler = routes_[routeKey].handler;
    }
    if (handler) return handler(request);
    std::lock_guard lock(mutex_);
    auto& replies = routes_[routeKey].replies;
    if (replies.empty()) return failure(404, "NOT_FOUND");
    ScriptedReply reply = replies.front();
    if (replies.size() > 1) replies.pop_front();
    return reply;
}

std::vector<RecordedRequest> FakeCloudService::requests() const { return server_.requests(); }

std::vector<RecordedRequest> FakeCloudService::requests(const std::string& method, const std::string& path) const {
    const Key wanted = key(method, path);
    std::vector<RecordedRequest> found;
    for (auto& request : server_.requests()) {
        if (key(request.method, request.target) == wanted) found.push_back(std::move(request));
    }
    return found;
}

std::size_t FakeCloudService::count(const std::string& method, const std::string& path) const {
    return requests(method, path).size();
}

bool FakeCloudService::waitForRequests(const std::string& method, const std::string& path, std::size_t count,
                                       std::chrono::milliseconds limit) const {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // Every request wakes the server's wait, so waiting for one more than seen so far follows them all.
    for (;;) {
        const auto seen = server_.requests().size();
        if (this->count(method, path) >= count) return true;
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) return false;
        server_.waitForRequests(seen + 1, std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now));
    }
}

ScriptedReply FakeCloudService::ok(const std::string& jsonBody) { return ScriptedReply::json(200, jsonBody); }

ScriptedReply FakeCloudService::failure(int status, const std::string& code) {
    return ScriptedReply::json(status, Json{{"error", {{"code", code}}}}.dump());
}

ScriptedReply FakeCloudService::tokens(const std::string& accessToken, const std::string& refreshToken,
                                       int64_t expiresIn, int64_t refreshExpiresIn) {
    return ok(Json{{"access_token", accessToken},
                   {"refresh_token", refreshToken},
                   {"expires_in", expiresIn},
                   {"refresh_expires_in", refreshExpiresIn}}
                  .dump());
}

ScriptedReply FakeCloudService::dropped() {
    ScriptedReply reply;
    reply.closeAfterRequest = true;
    return reply;
}

}  // namespace quenby::testing
