#include "QuenbyCore/agents/ModelExecutionRouter.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "QuenbyCore/agents/CLIModelProviderAdapter.h"
#include "QuenbyCore/agents/CloudModelProvider.h"
#include "QuenbyCore/agents/LocalAgentError.h"
#include "QuenbyCore/agents/ModelRoutingError.h"

namespace quenby {
namespace {

using ::testing::ElementsAre;

// A cloud account service that records its calls and fails where told to.
class FakeCloud final : public CloudModelAccount {
public:
    std::shared_ptr<CloudAuthorizationGuard> guard = std::make_shared<CloudAuthorizationGuard>();
    ModelExecutionMode mode = ModelExecutionMode::local;
    std::optional<std::exception_ptr> loadError, refreshError, bindingError;
    std::vector<std::string> calls;
    std::vector<std::pair<CloudResultTicket, bool>> acknowledged;

    bool isCloudSelected() override {
        calls.push_back("load");
        if (loadError) std::rethrow_exception(*loadError);
        return mode == ModelExecutionMode::cloud;
    }
    void refreshAccount(std::stop_token) override {
        calls.push_back("refresh");
        if (refreshError) std::rethrow_exception(*refreshError);
        guard->adopt("ambrel-cloud:u1:d1");
    }
    CloudBinding binding(bool requireVerified) override {
        calls.push_back(requireVerified ? "binding(verified)" : "binding");
        if (bindingError) std::rethrow_exception(*bindingError);
        return CloudBinding{"u1", "d1", "w1", "consent-1",
                            ModelCommitAuthorization{guard, guard->generation(), *guard->identity(), std::nullopt}, 4096};
    }
    ModelExecutionResult complete(const ModelRequest& request, const CloudBinding& binding,
                                  std::stop_token) override {
        calls.push_back("submit:" + request.prompt);
        ModelExecutionResult result;
        result.response = LocalAgentResponse{"cloud answer", 1, kind(), std::nullopt};
        result.authorization = binding.authorization;
        result.authorization->resultKey = "key-" + request.operationID;
        result.ticket = CloudResultTicket{*result.authorization->resultKey, "job-1", binding};
        return result;
    }
    void cancel(const ModelRequest& request, const CloudBinding&) noexcept override {
        calls.push_back("cancel:" + request.prompt);
    }
    void acknowledge(const CloudResultTicket& ticket, bool applied) noexcept override {
        acknowledged.emplace_back(ticket, applied);
    }
    static std::string kind() { return CloudModelProvider::kProviderLabel; }
};

class FakeProvider final : public LocalAgentProvider {
public:
    explicit FakeProvider(LocalAgentConfiguration c) : configuration_(std::move(c)) {}
    const LocalAgentConfiguration& configuration() const override { return configuration_; }
    LocalAgentProbeResult probe(std::stop_token) const override { return {true, "ok"}; }
    LocalAgentResponse complete(const std::string& prompt, std::stop_token) const override {
        return {"echo:" + prompt, 0.5, configuration_.id, std::nullopt};
    }

private:
    LocalAgentConfiguration configuration_;
};

LocalAgentConfiguration agent(std::string id, LocalAgentKind kind = LocalAgentKind::claudeCode, double timeout = 600) {
    LocalAgentConfiguration c;
    c.id = std::move(id);
    c.kind = kind;
    c.displayName = c.id;
    c.executablePath = "/usr/bin/true";
    c.timeoutSeconds = timeout;
    return c;
}

AgentBindingSettings settings(bool allow, std::optional<std::string> selected,
                              std::vector<LocalAgentConfiguration> agents = {agent("claude-code")}) {
    AgentBindingSettings s;
    s.allowObservedContent = allow;
    s.selectedAgentID = std::move(selected);
    s.agents = std::move(agents);
    return s;
}

ModelRequest request(std::string prompt = "prompt", std::string operation = "op-1") {
    return ModelRequest{ModelPurpose::memoryTenMinutes, std::move(operation), "v1", std::move(prompt), "p1", std::nullopt};
}

// What resolve did: the provider or the error's text.
std::string outcome(const std::function<std::unique_ptr<ModelExecutionProvider>()>& resolve,
                    std::unique_ptr<ModelExecutionProvider>* provider = nullptr) {
    try {
        auto p = resolve();
        std::string kind = dynamic_cast<CloudModelProvider*>(p.get()) ? "cloud:" : "local:";
        kind += p->destinationID();
        if (provider) *provider = std::move(p);
        return kind;
    } catch (const std::exception& e) {
        return std::string("error:") + e.what();
    }
}

const std::string kNotAuthorized = "error:" + LocalAgentError::observedContentNotAuthorized().description();
const std::string kNoAgent = "error:Select a local agent before creating a memory.";

TEST(ModelRouterTest, EveryRoutingPathAndError) {
    struct Case {
        std::string name;
        ModelExecutionMode mode;
        AgentBindingSettings settings;
        bool withOverride;
        std::function<void(FakeCloud&)> prepare;
        std::string expected;
        std::vector<std::string> calls;
    };
    auto none = [](FakeCloud&) {};
    const std::vector<Case> cases = {
        {"override", ModelExecutionMode::cloud, settings(true, "claude-code"), true, none, "local:override", {}},
        {"override without sharing", ModelExecutionMode::local, settings(false, "claude-code"), true, none,
         kNotAuthorized, {}},
        {"override without selection", ModelExecutionMode::local, settings(true, std::nullopt), true, none, kNoAgent, {}},
        {"override with unknown selection", ModelExecutionMode::local, settings(true, "gone"), true, none, kNoAgent, {}},
        {"cloud ignores the sharing switch", ModelExecutionMode::cloud, settings(false, std::nullopt), false, none,
         "cloud:ambrel-cloud:U1:D1", {"load", "refresh", "binding(verified)"}},
        {"cloud settings unreadable, local mode", ModelExecutionMode::local, settings(true, "claude-code"), false,
         [](FakeCloud& c) { c.loadError = std::make_exception_ptr(DecodingError("settings.json: bad")); },
         "error:settings.json: bad", {"load"}},
        {"cloud refresh fails", ModelExecutionMode::cloud, settings(true, "claude-code"), false,
         [](FakeCloud& c) { c.refreshError = std::make_exception_ptr(CloudServiceError::service("QUOTA_EXHAUSTED")); },
         "error:" + CloudServiceError::serviceMessage("QUOTA_EXHAUSTED"), {"load", "refresh"}},
        {"cloud binding fails, no local fallback", ModelExecutionMode::cloud, settings(true, "claude-code"), false,
         [](FakeCloud& c) { c.bindingError = std::make_exception_ptr(CloudServiceError::service("MODEL_NOT_VERIFIED")); },
         "error:" + CloudServiceError::serviceMessage("MODEL_NOT_VERIFIED"), {"load", "refresh", "binding(verified)"}},
        {"local", ModelExecutionMode::local, settings(true, "claude-code"), false, none, "local:claude-code", {"load"}},
        {"local without sharing", ModelExecutionMode::local, settings(false, "claude-code"), false, none, kNotAuthorized,
         {"load"}},
        {"local without selection", ModelExecutionMode::local, settings(true, std::nullopt), false, none, kNoAgent,
         {"load"}},
        {"local with unknown selection", ModelExecutionMode::local, settings(true, "gone"), false, none, kNoAgent,
         {"load"}},
        {"custom agent over MCP", ModelExecutionMode::local,
         settings(true, "mine", {[] {
                      auto c = agent("mine", LocalAgentKind::customCLI);
                      c.transport = LocalAgentTransport::mcpStandardIO;
                      return c;
                  }()}),
         false, none, "error:Custom agents currently support stdin transport only.", {"load"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto cloud = std::make_shared<FakeCloud>();
        cloud->mode = c.mode;
        c.prepare(*cloud);
        std::shared_ptr<const LocalAgentProvider> override;
        if (c.withOverride) override = std::make_shared<FakeProvider>(agent("override"));
        EXPECT_EQ(outcome([&] { return ModelExecutionRouter::resolve(c.settings, cloud, override, false); }),
                  c.expected);
        EXPECT_EQ(cloud->calls, c.calls);
    }
}

TEST(ModelRouterTest, MemoryRequestsGetTheLongTimeOut) {
    struct Case {
        double configured;
        bool memory;
        double expected;
    };
    for (const auto& c : std::vector<Case>{{600, true, 10800}, {10800, true, 10800}, {20000, true, 20000},
                                           {600, false, 600}}) {
        auto cloud = std::make_shared<FakeCloud>();
        std::unique_ptr<ModelExecutionProvider> provider;
        outcome(
            [&] {
                return ModelExecutionRouter::resolve(
                    settings(true, "claude-code", {agent("claude-code", LocalAgentKind::claudeCode, c.configured)}),
                    cloud, nullptr, c.memory);
            },
            &provider);
        auto* adapter = dynamic_cast<CLIModelProviderAdapter*>(provider.get());
        ASSERT_NE(adapter, nullptr);
        EXPECT_EQ(adapter->provider()->configuration().timeoutSeconds, c.expected);
    }
}

TEST(ModelRouterTest, LocalResultsCarryOnlyTheResponseAndCloudResultsTheirTicket) {
    CLIModelProviderAdapter adapter(std::make_shared<FakeProvider>(agent("a")));
    ModelExecutionResult local = adapter.complete(request("hello"));
    EXPECT_EQ(local.response.text, "echo:hello");
    EXPECT_FALSE(local.isCloud());
    EXPECT_FALSE(local.authorization);
    local.acknowledge(true);  // nothing to acknowledge

    auto cloud = std::make_shared<FakeCloud>();
    cloud->mode = ModelExecutionMode::cloud;
    auto provider = ModelExecutionRouter::resolve(settings(true, "claude-code"), cloud, nullptr, false);
    ModelExecutionResult remote = provider->complete(request("hello"));
    remote.cloud = cloud;
    EXPECT_TRUE(remote.isCloud());
    remote.acknowledge(false);
    ASSERT_EQ(cloud->acknowledged.size(), 1u);
    EXPECT_EQ(cloud->acknowledged[0].first.jobId, "job-1");
    EXPECT_FALSE(cloud->acknowledged[0].second);
    provider->cancel(request("bye"));
    EXPECT_THAT(cloud->calls, ElementsAre("load", "refresh", "binding(verified)", "submit:hello", "cancel:bye"));
}

struct GuardFixture : ::testing::Test {
    std::shared_ptr<CloudAuthorizationGuard> guard = std::make_shared<CloudAuthorizationGuard>();
    ModelCommitAuthorization current(std::optional<std::string> key = std::nullopt) {
        return {guard, guard->generation(), guard->identity().value_or(""), std::move(key)};
    }
    // "applied", or the error's text; `ran` counts the bodies that ran.
    int ran = 0;
    std::string apply(const ModelCommitAuthorization& a, bool fail = false) {
        try {
            a.withValidity([&] {
                ++ran;
                if (fail) throw std::runtime_error("store failed");
            });
            return "applied";
        } catch (const std::exception& e) {
            return e.what();
        }
    }
};

const std::string kChanged = "账号、内容授权或调用方式已变化，旧结果没有写入本地。";
const std::string kAlready = "相同来源的结果已经处理，未再次调用或扣费。";

TEST_F(GuardFixture, AStaleAuthorizationRunsNothing) {
    guard->adopt("ambrel-cloud:u1:d1");
    auto before = current();
    guard->adopt("ambrel-cloud:u1:d1");  // the same identity changes nothing
    EXPECT_EQ(apply(before), "applied");
    EXPECT_NO_THROW(before.check());

    guard->adopt("ambrel-cloud:u2:d1");
    EXPECT_EQ(apply(before), kChanged);
    EXPECT_THROW(before.check(), CloudServiceError);

    auto second = current();
    guard->invalidate();
    EXPECT_EQ(apply(second), kChanged);
    // Back to the same identity: a new generation, so the old one stays stale.
    guard->adopt("ambrel-cloud:u2:d1");
    EXPECT_EQ(apply(second), kChanged);
    EXPECT_EQ(ran, 1);

    EXPECT_EQ(apply(ModelCommitAuthorization{}), kChanged);  // no guard: never current
}

TEST_F(GuardFixture, EachResultKeyIsAppliedOnce) {
    guard->adopt("ambrel-cloud:u1:d1");
    EXPECT_EQ(apply(current("k1"), /*fail=*/true), "store failed");  // a failed body leaves the key free
    EXPECT_EQ(apply(current("k1")), "applied");
    EXPECT_EQ(apply(current("k1")), kAlready);
    EXPECT_EQ(apply(current("k2")), "applied");
    guard->invalidate();
    guard->adopt("ambrel-cloud:u1:d1");
    EXPECT_EQ(apply(current("k1")), kAlready);  // committed keys survive account changes
    for (int i = 0; i < 3; ++i) EXPECT_EQ(apply(current()), "applied");  // no key: any number of times
    EXPECT_EQ(ran, 6);
}

TEST_F(GuardFixture, BodiesReturnValuesAndMayCheckAgainInside) {
    guard->adopt("id");
    auto a = current("k");
    int value = a.withValidity([&] {
        a.check();  // the lock is recursive
        return 7;
    });
    EXPECT_EQ(value, 7);
    EXPECT_EQ(ModelCommitAuthorization::withValidity(std::nullopt, [] { return 3; }), 3);
    EXPECT_THROW(ModelCommitAuthorization::withValidity(a, [] { return 3; }), CloudServiceError);
    EXPECT_EQ(current("k"), current("k"));
    EXPECT_NE(current("k"), current("other"));
    EXPECT_NE(current("k"), (ModelCommitAuthorization{std::make_shared<CloudAuthorizationGuard>(), guard->generation(),
                                                      "id", "k"}));
}

TEST(ModelRequestTest, DigestsAndFingerprints) {
    EXPECT_EQ(ModelRequest::digest(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(ModelRequest::fingerprint(Json::parse(R"({"b":1,"a":{"y":"x/z","x":2}})")),
              ModelRequest::fingerprint(Json::parse(R"({"a":{"x":2,"y":"x/z"},"b":1})")));
    EXPECT_EQ(ModelRequest::fingerprint(Json::parse(R"({"a":"x/y"})")), ModelRequest::digest(R"({"a":"x/y"})"));
    EXPECT_THROW(ModelRequest::fingerprint(Json(std::nan(""))), EncodingError);

    ModelRequest r = request("first");
    CloudRepairContext repair{"intent", "job-0", "v0", "consent"};
    ModelRequest repaired = r.repairing("second", repair);
    EXPECT_EQ(repaired.prompt, "second");
    EXPECT_EQ(repaired.repair, repair);
    EXPECT_EQ(repaired.operationID, r.operationID);
    EXPECT_EQ(decodeJSON<ModelRequest>(encodeJSON(repaired)), repaired);
    EXPECT_EQ(Json::parse(encodeJSON(r))["purpose"], "memory_10m");
}

}  // namespace
}  // namespace quenby
