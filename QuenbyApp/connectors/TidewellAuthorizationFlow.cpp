#include "QuenbyApp/connectors/TidewellAuthorizationFlow.h"

#include <condition_variable>
#include <mutex>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/sha.h>
#include <optional>
#include <stdexcept>

#include "QuenbyCore/capture/BackgroundWorkPolicy.h"
#include "QuenbyCore/connectors/ConnectorState.h"
#include "QuenbyCore/connectors/TidewellConnectorClient.h"
#include "QuenbyCore/foundation/LoopbackHttpListener.h"
#include "QuenbyCore/foundation/PercentEncoding.h"
#include "QuenbyCore/foundation/Scheduler.h"
#include "QuenbyCore/foundation/UnicodeText.h"
#include "QuenbyCore/platform/DesktopOpener.h"

namespace quenby::app {

namespace {

constexpr std::string_view acceptedBody = "授权结果已返回Ambrel，请回到应用查看连接状态。";
constexpr std::string_view rejectedBody = "无效的授权回调，请从Ambrel重新发起连接。";
constexpr std::size_t randomInputBytes = 32;

std::string base64URL(const unsigned char* bytes, std::size_t count) {
    std::string encoded(4 * ((count + 2) / 3) + 1, '\0');
    const int length = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(encoded.data()), bytes, static_cast<int>(count));
    encoded.resize(static_cast<std::size_t>(length));
    for (char& c : encoded) {
        if (c == '+') c = '-';
        if (c == '/') c = '_';
    }
    while (!encoded.empty() && encoded.back() == '=') encoded.pop_back();
    return encoded;
}

std::string randomString() {
    unsigned char bytes[randomInputBytes];
    if (RAND_bytes(bytes, sizeof bytes) != 1) throw ConnectorError::message("无法安全生成授权请求，请重试。");
    std::string text = base64URL(bytes, sizeof bytes);
    OPENSSL_cleanse(bytes, sizeof bytes);
    return text;
}

void overwrite(std::string& secret) {
    if (!secret.empty()) OPENSSL_cleanse(secret.data(), secret.size());
    secret.clear();
}

LoopbackHttpReply page(bool accepted) {
    const std::string_view body = accepted ? acceptedBody : rejectedBody;
    return LoopbackHttpReply::make(accepted ? "200 OK" : "400 Bad Request",
                                   {{"Content-Type", "text/plain; charset=utf-8"},
                                    {"Content-Length", std::to_string(body.size())},
                                    {"Cache-Control", "no-store"},
                                    {"Referrer-Policy", "no-referrer"},
                                    {"Connection", "close"}},
                                   body);
}

std::exception_ptr messageError(const char* text) { return std::make_exception_ptr(ConnectorError::message(text)); }

}  // namespace

struct TidewellAuthorizationFlow::Core {
    std::mutex mutex;
    std::condition_variable changed;
    uint64_t generation = 0;  // of the latest attempt
    bool authorizing = false;  // an authorize call has not returned yet
    bool waiting = false;
    std::optional<Result> result;
    std::string state;
    std::string verifier;
    std::optional<TaskId> timeout;
    Scheduler* scheduler = nullptr;

    // Ends attempt `attempt` (0: whichever waits) with a result made under the lock.
    template <typename Make>
    void finish(uint64_t attempt, Make make) {
        std::optional<TaskId> timeoutTask;
        {
            std::lock_guard lock(mutex);
            if (!waiting || (attempt != 0 && attempt != generation)) return;
            waiting = false;
            result = make();
            overwrite(state);
            overwrite(verifier);
            timeoutTask = std::exchange(timeout, std::nullopt);
        }
        if (timeoutTask) scheduler->cancel(*timeoutTask);
        changed.notify_all();
    }
    void fail(uint64_t attempt, std::exception_ptr error) {
        finish(attempt, [&] { return Result(std::move(error)); });
    }

    // The callback server's answer to one request head.
    std::optional<LoopbackHttpReply> handle(uint64_t attempt, const LoopbackHttpRequest& request) {
        std::lock_guard lock(mutex);
        if (!waiting || attempt != generation) return std::nullopt;
        if (request.method != "GET" || request.path != std::string(callbackPath)) return page(false);
        const auto states = request.queryItems("state");
        if (states.size() != 1 || states[0]->value != state) return page(false);
        const auto errors = request.queryItems("error");
        if (errors.size() == 1 && errors[0]->value) {
            auto reply = page(true);
            reply.afterSent = [this, attempt] { fail(attempt, messageError("你取消了Tidewell授权，尚未建立新连接。")); };
            return reply;
        }
        const auto codes = request.queryItems("code");
        if (codes.size() == 1 && codes[0]->value && !codes[0]->value->empty() &&
            text::characterCount(*codes[0]->value) <= codeLimit) {
            auto reply = page(true);
            reply.afterSent = [this, attempt, code = *codes[0]->value] {
                finish(attempt, [&] { return Result(TidewellAuthorizationGrant{code, verifier}); });
            };
            return reply;
        }
        return page(false);
    }
};

TidewellAuthorizationFlow::TidewellAuthorizationFlow(DesktopOpener& opener, Scheduler& scheduler,
                                                     Configuration configuration)
    : opener_(opener),
      scheduler_(scheduler),
      accountsHost_(configuration.accountsHost.empty() ? TidewellClientConfiguration::production().accountsHost
                                                       : std::move(configuration.accountsHost)),
      port_(configuration.port),
      core_(std::make_shared<Core>()) {
    core_->scheduler = &scheduler_;
}

TidewellAuthorizationFlow::TidewellAuthorizationFlow(DesktopOpener& opener, Scheduler& scheduler)
    : TidewellAuthorizationFlow(opener, scheduler, Configuration{}) {}

TidewellAuthorizationFlow::~TidewellAuthorizationFlow() {
    core_->fail(0, std::make_exception_ptr(CancellationError()));
    std::unique_lock lock(core_->mutex);
    core_->changed.wait(lock, [&] { return !core_->authorizing; });
}

std::string TidewellAuthorizationFlow::challengeFor(std::string_view verifier) {
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(verifier.data()), verifier.size(), digest);
    return base64URL(digest, sizeof digest);
}

std::string TidewellAuthorizationFlow::redirectURI(uint16_t port) {
    return "http://127.0.0.1:" + std::to_string(port) + std::string(callbackPath);
}

std::string TidewellAuthorizationFlow::authorizationURL(std::string_view accountsHost, std::string_view appID,
                                                        const std::vector<std::string>& scopes,
                                                        std::string_view redirect, std::string_view state,
                                                        std::string_view challenge) {
    std::string scope;
    for (const auto& name : scopes) {
        if (!scope.empty()) scope += ' ';
        scope += name;
    }
    const std::pair<std::string_view, std::string_view> items[] = {
        {"client_id", appID},
        {"response_type", "code"},
        {"redirect_uri", redirect},
        {"scope", scope},
        {"state", state},
        {"code_challenge", challenge},
        {"code_challenge_method", "S256"},
        {"prompt", "consent"},
    };
    return "https://" + std::string(accountsHost) + "/open-apis/authen/v1/authorize?" + percentEncodedQuery(items);
}

TidewellAuthorizationGrant TidewellAuthorizationFlow::authorize(const std::string& appID,
                                                                const std::vector<std::string>& scopes,
                                                                std::stop_token stop) {
    if (stop.stop_requested()) throw CancellationError();
    std::string state = randomString();
    std::string verifier = randomString();
    const std::string challenge = challengeFor(verifier);

    Core& core = *core_;
    uint64_t attempt = 0;
    {
        std::lock_guard lock(core.mutex);
        if (core.authorizing) throw std::logic_error("an authorisation attempt is already running");
        core.authorizing = true;
        attempt = ++core.generation;
        core.waiting = true;
        core.result.reset();
        core.state = state;
        core.verifier = verifier;
    }
    overwrite(verifier);
    // Whatever happens below, the call leaves no attempt behind.
    struct Leave {
        Core& core;
        uint64_t attempt;
        ~Leave() {
            core.fail(attempt, std::make_exception_ptr(CancellationError()));
            {
                std::lock_guard lock(core.mutex);
                core.result.reset();
                core.authorizing = false;
            }
            core.changed.notify_all();
        }
    } leave{core, attempt};

    std::unique_ptr<LoopbackHttpListener> listener;
    try {
        listener = std::make_unique<LoopbackHttpListener>(
            LoopbackHttpListener::Limits{.headLimit = headLimit,
                                         .openLimit = openConnectionLimit,
                                         .deadline = connectionDeadline},
            [&core, attempt](const LoopbackHttpRequest& request) { return core.handle(attempt, request); });
    } catch (...) {
        core.fail(attempt, std::current_exception());
    }
    if (listener) {
        try {
            listener->listen(port_);
        } catch (const LoopbackListenerError&) {
            core.fail(attempt, messageError("本机授权回调端口不可用，请关闭其他连接操作后重试。"));
        }
    }
    {
        const TaskId timeout = scheduler_.postAfter(
            waitSeconds,
            [weak = std::weak_ptr<Core>(core_), attempt] {
                if (auto alive = weak.lock()) alive->fail(attempt, messageError("授权等待已超时，请重新连接。"));
            },
            TimerClock::uptime);
        std::unique_lock lock(core.mutex);
        if (core.waiting && core.generation == attempt) {
            core.timeout = timeout;
        } else {
            lock.unlock();
            scheduler_.cancel(timeout);
        }
    }
    std::stop_callback onStop(stop, [&core, attempt] {
        core.fail(attempt, std::make_exception_ptr(CancellationError()));
    });
    // The address is made once the port is known (the system's choice when none is configured).
    std::string url;
    if (listener && isWaiting())
        url = authorizationURL(accountsHost_, appID, scopes, redirectURI(listener->port()), state, challenge);
    overwrite(state);
    if (!url.empty() && !opener_.openURL(url)) core.fail(attempt, messageError("无法打开浏览器，请稍后重试。"));
    overwrite(url);

    Result result;
    {
        std::unique_lock lock(core.mutex);
        core.changed.wait(lock, [&] { return core.result.has_value(); });
        result = std::move(*core.result);
        core.result.reset();
    }
    // The port is closed and every connection of the attempt with it before
    // the caller hears the outcome, so a second callback finds nothing.
    listener.reset();
    if (auto* error = std::get_if<std::exception_ptr>(&result)) std::rethrow_exception(*error);
    return std::get<TidewellAuthorizationGrant>(std::move(result));
}

void TidewellAuthorizationFlow::finish(Result result) {
    core_->finish(0, [&] { return std::move(result); });
}

bool TidewellAuthorizationFlow::isWaiting() const {
    std::lock_guard lock(core_->mutex);
    return core_->waiting;
}

std::string TidewellAuthorizationFlow::currentState() const {
    std::lock_guard lock(core_->mutex);
    return core_->state;
}

std::string TidewellAuthorizationFlow::currentVerifier() const {
    std::lock_guard lock(core_->mutex);
    return core_->verifier;
}

}  // namespace quenby::app
