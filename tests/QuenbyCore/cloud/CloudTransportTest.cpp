#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <set>
#include <string_view>
#include <stop_token>
#include <thread>

#include "QuenbyCore/agents/CloudServiceError.h"
#include "QuenbyCore/cloud/CloudHTTPFailure.h"
#include "QuenbyCore/cloud/CloudTransport.h"
#include "support/DeepJSON.h"
#include "support/TestHttpsServer.h"

namespace quenby {
namespace {

using testing::ScriptedReply;
using testing::TestHttpsServer;

HttpClientPolicy trustingTestAuthority() {
    HttpClientPolicy policy;
    policy.caBundlePath = testing::testCertificateFiles().authority.string();
    return policy;
}

// What `project` reads from the `Error` that `call` throws; none when it throws nothing of that type.
template <class Error, class Call, class Project>
auto caught(Call call, Project project) -> std::optional<decltype(project(std::declval<const Error&>()))> {
    try {
        call();
    } catch (const Error& error) {
        return project(error);
    }
    return std::nullopt;
}

template <class Call>
std::optional<CloudServiceError::Case> serviceErrorOf(Call call) {
    return caught<CloudServiceError>(call, [](const CloudServiceError& e) { return e.errorCase(); });
}

template <class Call>
std::optional<HttpTransportError::Kind> transportErrorOf(Call call) {
    return caught<HttpTransportError>(call, [](const HttpTransportError& e) { return e.kind(); });
}

template <class Call>
std::optional<std::pair<int, std::string>> httpFailureOf(Call call) {
    return caught<CloudHTTPFailure>(call, [](const CloudHTTPFailure& f) { return std::pair{f.status, f.code}; });
}

TEST(CloudTransportTest, EndpointTestTrimsParsesAndRefuses) {
    struct Case {
        std::string endpoint;
        bool allowsLoopback;
        std::optional<std::string> accepted;  // the address handed back; none: refused
    };
    const Case cases[] = {
        {"https://cloud.example", false, "https://cloud.example/"},
        {"  https://cloud.example  ", false, "https://cloud.example/"},
        {"https://cloud.example\n", false, "https://cloud.example/"},
        {"\u00a0https://cloud.example\u2028", false, "https://cloud.example/"},
        {"\t https://cloud.example:8443/base \r\n", false, "https://cloud.example:8443/base"},
        {"https://cloud.example:8443/base/", true, "https://cloud.example:8443/base/"},
        // https goes to any host, loopback or not.
        {"https://127.0.0.2:9", false, "https://127.0.0.2:9/"},
        {"https://user@cloud.example", false, std::nullopt},
        {"https://user:secret@cloud.example", false, std::nullopt},
        {"https://cloud.example/base?x=1", false, std::nullopt},
        {"https://cloud.example/base#top", false, std::nullopt},
        {"http://localhost:8080", true, "http://localhost:8080/"},
        {"http://127.0.0.1:1/dev", true, "http://127.0.0.1:1/dev"},
        {"http://[::1]:9000/", true, "http://[::1]:9000/"},
        {"http://localhost:8080", false, std::nullopt},
        {"http://127.0.0.1", false, std::nullopt},
        {"http://[::1]", false, std::nullopt},
        {"http://127.0.0.2", true, std::nullopt},
        {"http://192.168.1.20:8080", true, std::nullopt},
        {"http://cloud.example", true, std::nullopt},
        {"ftp://cloud.example", true, std::nullopt},
        {"cloud.example", true, std::nullopt},
        {"https://", true, std::nullopt},
        {"https://cloud .example", true, std::nullopt},
        {"", true, std::nullopt},
        {" \n\t ", true, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.endpoint + (c.allowsLoopback ? " (loopback allowed)" : ""));
        if (c.accepted) {
            EXPECT_EQ(CloudTransport::validated(c.endpoint, c.allowsLoopback), *c.accepted);
        } else {
            EXPECT_EQ(serviceErrorOf([&] { CloudTransport::validated(c.endpoint, c.allowsLoopback); }),
                      CloudServiceError::Case::insecureEndpoint);
        }
    }
}

TEST(CloudTransportTest, RefusedEndpointSendsNothing) {
    TestHttpsServer server(TestHttpsServer::Mode::plain);
    const CloudTransport transport(false, trustingTestAuthority());
    const std::string port = std::to_string(server.port());
    for (const std::string& endpoint : {server.baseUrl(), "http://localhost:" + port, "https://user@127.0.0.1:" + port,
                                       "https://127.0.0.1:" + port + "/?q=1", std::string(" ")}) {
        SCOPED_TRACE(endpoint);
        EXPECT_EQ(serviceErrorOf([&] { transport.request(endpoint, "v1/me", "GET", std::nullopt, std::nullopt); }),
                  CloudServiceError::Case::insecureEndpoint);
    }
    EXPECT_TRUE(server.requests().empty());
}

TEST(CloudTransportTest, PathJoinsWithExactlyOneSlash) {
    TestHttpsServer server;
    server.reply("GET", "/v1/me", ScriptedReply::json(200, "{}"));
    server.reply("GET", "/base/v1/me", ScriptedReply::json(200, "{}"));
    server.reply("GET", "/base/v1/jobs/42", ScriptedReply::json(200, "{}"));
    const CloudTransport transport(false, trustingTestAuthority());
    const struct {
        std::string endpointPath;
        std::string path;
        std::string target;
    } cases[] = {
        {"", "v1/me", "/v1/me"},
        {"/", "v1/me", "/v1/me"},
        {"/base", "v1/me", "/base/v1/me"},
        {"/base/", "v1/me", "/base/v1/me"},
        {"/base//", "v1/me", "/base/v1/me"},
        {"/base", "v1/jobs/42", "/base/v1/jobs/42"},
    };
    size_t sent = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.endpointPath + " + " + c.path);
        EXPECT_EQ(transport.request(server.baseUrl() + c.endpointPath, c.path, "GET", std::nullopt, std::nullopt),
                  Json::object());
        ASSERT_EQ(server.requests().size(), ++sent);
        EXPECT_EQ(server.requests().back().target, c.target);
    }
}

TEST(CloudTransportTest, SendsExactlyTheCallersHeaders) {
    TestHttpsServer server;
    server.reply("POST", "/v1/consents", ScriptedReply::json(200, "{}"));
    server.reply("GET", "/v1/me", ScriptedReply::json(200, "{}"));
    server.reply("DELETE", "/v1/account", ScriptedReply::json(200, "{}"));
    const CloudTransport transport(false, trustingTestAuthority());
    // Large enough that curl would otherwise ask to continue first.
    const std::string largeBody = "{\"note\":\"" + std::string(1'100'000, 'n') + "\"}";
    const struct {
        std::string method;
        std::string path;
        std::optional<std::string> body;
        std::optional<std::string> token;
        std::set<std::string> headerNames;
    } cases[] = {
        {"POST", "v1/consents", "{\"scope\":\"memory\"}", "access-1",
         {"Host", "Content-Type", "Authorization", "Content-Length"}},
        {"POST", "v1/consents", largeBody, std::nullopt, {"Host", "Content-Type", "Content-Length"}},
        {"GET", "v1/me", std::nullopt, "access-2", {"Host", "Authorization"}},
        {"GET", "v1/me", std::nullopt, std::nullopt, {"Host"}},
        {"DELETE", "v1/account", std::nullopt, "access-3", {"Host", "Authorization"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.method + " " + c.path + (c.body ? " with body" : "") + (c.token ? " with token" : ""));
        transport.request(server.baseUrl(), c.path, c.method, c.body, c.token);
        const auto request = server.requests().back();
        EXPECT_EQ(request.method, c.method);
        std::set<std::string> names;
        for (const auto& header : request.headers) names.insert(header.first);
        EXPECT_EQ(names, c.headerNames);
        EXPECT_EQ(request.header("Content-Type"),
                  c.body ? std::optional<std::string>("application/json") : std::nullopt);
        EXPECT_EQ(request.header("Authorization"),
                  c.token ? std::optional<std::string>("Bearer " + *c.token) : std::nullopt);
        EXPECT_EQ(request.body, c.body.value_or(""));
    }
}

TEST(CloudTransportTest, StatusesAndErrorEnvelopes) {
    TestHttpsServer server;
    const CloudTransport transport(false, trustingTestAuthority());
    ScriptedReply redirect = ScriptedReply::json(302, "");
    redirect.headers.emplace_back("Location", server.baseUrl() + "/v1/elsewhere");
    server.reply("GET", "/v1/elsewhere", ScriptedReply::json(200, "{\"followed\":true}"));
    const std::string code101(101, 'A');
    const std::string code100(100, 'A');
    const struct {
        std::string name;
        ScriptedReply reply;
        std::optional<std::pair<int, std::string>> failure;  // none: success
    } cases[] = {
        {"200", ScriptedReply::json(200, "{\"a\":1}"), std::nullopt},
        {"299", ScriptedReply::json(299, "{\"a\":1}"), std::nullopt},
        {"300", ScriptedReply::json(300, "{\"a\":1}"), std::pair{300, "SERVICE_UNAVAILABLE"}},
        {"302", redirect, std::pair{302, "SERVICE_UNAVAILABLE"}},
        {"valid", ScriptedReply::json(409, R"({"error":{"code":"PENDING_ORDER_EXISTS","message":"x"},"id":1})"),
         std::pair{409, "PENDING_ORDER_EXISTS"}},
        {"302 with envelope", ScriptedReply::json(302, R"({"error":{"code":"MOVED_1"}})"), std::pair{302, "MOVED_1"}},
        {"100 chars", ScriptedReply::json(429, R"({"error":{"code":")" + code100 + "\"}}"), std::pair{429, code100}},
        {"101 chars", ScriptedReply::json(429, R"({"error":{"code":")" + code101 + "\"}}"),
         std::pair{429, "SERVICE_UNAVAILABLE"}},
        {"lower case", ScriptedReply::json(400, R"({"error":{"code":"Quota_EXHAUSTED"}})"),
         std::pair{400, "SERVICE_UNAVAILABLE"}},
        {"hyphen", ScriptedReply::json(400, R"({"error":{"code":"QUOTA-EXHAUSTED"}})"),
         std::pair{400, "SERVICE_UNAVAILABLE"}},
        {"empty code", ScriptedReply::json(400, R"({"error":{"code":""}})"), std::pair{400, "SERVICE_UNAVAILABLE"}},
        {"code not text", ScriptedReply::json(400, R"({"error":{"code":7}})"), std::pair{400, "SERVICE_UNAVAILABLE"}},
        {"no error", ScriptedReply::json(503, R"({"code":"QUOTA_EXHAUSTED"})"), std::pair{503, "SERVICE_UNAVAILABLE"}},
        {"error not object", ScriptedReply::json(503, R"({"error":"QUOTA_EXHAUSTED"})"),
         std::pair{503, "SERVICE_UNAVAILABLE"}},
        {"html", ScriptedReply::json(502, "<html><body>Bad gateway</body></html>"),
         std::pair{502, "SERVICE_UNAVAILABLE"}},
        {"empty body", ScriptedReply::json(401, ""), std::pair{401, "SERVICE_UNAVAILABLE"}},
        {"nested too deep",
         ScriptedReply::json(429, R"({"error":{"code":"QUOTA_EXHAUSTED","detail":)" + testing::nestedArrays() + "}}"),
         std::pair{429, "SERVICE_UNAVAILABLE"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.reply("GET", "/v1/me", c.reply);
        const size_t before = server.requests().size();
        if (c.failure) {
            EXPECT_EQ(httpFailureOf([&] { transport.request(server.baseUrl(), "v1/me", "GET", std::nullopt, {}); }),
                      c.failure);
        } else {
            EXPECT_EQ(transport.request(server.baseUrl(), "v1/me", "GET", std::nullopt, std::nullopt),
                      Json({{"a", 1}}));
        }
        // A redirect is never followed.
        EXPECT_EQ(server.requests().size(), before + 1);
    }
}

TEST(CloudTransportTest, ReplyBodyBoundOnAnyStatus) {
    TestHttpsServer server;
    const CloudTransport transport(false, trustingTestAuthority());
    const size_t limit = CloudTransport::maxReplyBytes;
    ASSERT_EQ(limit, 2'097'152u);
    const std::string text = "\"" + std::string(limit - 2, 'x') + "\"";
    std::string envelope = R"({"error":{"code":"LARGE_FAILURE"}})";
    envelope.resize(limit, ' ');

    server.reply("GET", "/v1/me", ScriptedReply::json(200, text));
    EXPECT_EQ(transport.request(server.baseUrl(), "v1/me", "GET", std::nullopt, std::nullopt).get<std::string>().size(),
              limit - 2);
    server.reply("GET", "/v1/me", ScriptedReply::json(500, envelope));
    EXPECT_EQ(httpFailureOf([&] { transport.request(server.baseUrl(), "v1/me", "GET", std::nullopt, {}); }),
              std::pair(500, std::string("LARGE_FAILURE")));

    for (const int status : {200, 500, 302}) {
        SCOPED_TRACE(status);
        server.reply("GET", "/v1/me", ScriptedReply::json(status, text + " "));
        EXPECT_EQ(serviceErrorOf([&] { transport.request(server.baseUrl(), "v1/me", "GET", std::nullopt, {}); }),
                  CloudServiceError::Case::recoveryUnavailable);
    }
    // The transport is as before: the next call succeeds.
    server.reply("GET", "/v1/me", ScriptedReply::json(200, "[]"));
    EXPECT_EQ(transport.request(server.baseUrl(), "v1/me", "GET", std::nullopt, std::nullopt), Json::array());
}

struct Named {
    std::string name;
};
Named decodeNamed(const Json& reply) { return Named{json::require<std::string>(reply, "name")}; }

TEST(CloudTransportTest, SuccessBodiesDecodeOrFailWithTheDecodersError) {
    TestHttpsServer server;
    const CloudTransport transport(false, trustingTestAuthority());
    const auto call = [&] {
        return transport.request<Named>(server.baseUrl(), "v1/me", "GET", std::nullopt, std::nullopt, decodeNamed);
    };
    const auto callOptional = [&] {
        return transport.requestOptional<Named>(server.baseUrl(), "v1/me", "GET", std::nullopt, std::nullopt,
                                                decodeNamed);
    };

    server.reply("GET", "/v1/me", ScriptedReply::json(200, R"({"name":"Ada","extra_key":1})"));
    EXPECT_EQ(call().name, "Ada");
    EXPECT_EQ(callOptional()->name, "Ada");

    server.reply("GET", "/v1/me", ScriptedReply::json(200, "null"));
    EXPECT_FALSE(callOptional().has_value());
    EXPECT_THROW(call(), DecodingError);

    server.reply("GET", "/v1/me", ScriptedReply::json(200, R"({"other":"Ada"})"));
    EXPECT_THROW(call(), DecodingError);

    // Text that does not parse, nested too deep to copy among it, fails as
    // parseJSON does, before any decoder sees it.
    const std::string undecodable[] = {"", "<html></html>", "{\"name\":", testing::nestedArrays(),
                                       R"({"name":"Ada","extra_key":)" + testing::nestedArrays() + "}"};
    for (const std::string& body : undecodable) {
        SCOPED_TRACE(body.substr(0, 40));
        server.reply("GET", "/v1/me", ScriptedReply::json(200, body));
        const auto malformed = [](const DecodingError& e) { return e.reason().starts_with("malformed JSON: "); };
        EXPECT_EQ(caught<DecodingError>(call, malformed), true);
        EXPECT_EQ(caught<DecodingError>(callOptional, malformed), true);
        const auto raw = [&] { transport.request(server.baseUrl(), "v1/me", "GET", {}, {}); };
        EXPECT_EQ(caught<DecodingError>(raw, malformed), true);
    }
}

TEST(CloudTransportTest, CertificatesAreChecked) {
    struct Case {
        std::string name;
        TestHttpsServer::Mode mode;
        std::optional<std::string> authority;  // none: the system's store
        bool accepted;
        bool besideSystemStore = false;
    };
    const auto& files = testing::testCertificateFiles();
    const Case cases[] = {
        {"test authority", TestHttpsServer::Mode::tls, files.authority.string(), true},
        {"unknown authority", TestHttpsServer::Mode::tls, files.unrelatedAuthority.string(), false},
        {"system store", TestHttpsServer::Mode::tls, std::nullopt, false},
        {"another host's certificate", TestHttpsServer::Mode::tlsOtherHost, files.authority.string(), false},
        {"test authority beside the system's", TestHttpsServer::Mode::tls, files.authority.string(), true, true},
        {"unknown authority beside the system's", TestHttpsServer::Mode::tls, files.unrelatedAuthority.string(),
         false, true},
        {"another host's certificate beside the system's", TestHttpsServer::Mode::tlsOtherHost,
         files.authority.string(), false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestHttpsServer server(c.mode);
        server.reply("GET", "/v1/me", ScriptedReply::json(200, "{}"));
        HttpClientPolicy policy;
        policy.caBundlePath = c.authority;
        policy.caBundleAddsToSystemStore = c.besideSystemStore;
        const CloudTransport transport(false, policy);
        const auto call = [&] { transport.request(server.baseUrl(), "v1/me", "GET", std::nullopt, std::nullopt); };
        if (c.accepted) {
            EXPECT_NO_THROW(call());
            EXPECT_EQ(server.requests().size(), 1u);
        } else {
            EXPECT_EQ(transportErrorOf(call), HttpTransportError::Kind::tls);
            EXPECT_TRUE(server.requests().empty());
        }
    }
}

TEST(CloudTransportTest, PlainHttpToLoopbackWhenAllowed) {
    TestHttpsServer server(TestHttpsServer::Mode::plain);
    server.reply("GET", "/dev/v1/me", ScriptedReply::json(200, R"({"ok":true})"));
    const CloudTransport transport(true);
    const std::string port = std::to_string(server.port());
    for (const std::string& endpoint : {"http://127.0.0.1:" + port + "/dev", "http://localhost:" + port + "/dev/"}) {
        SCOPED_TRACE(endpoint);
        EXPECT_EQ(transport.request(endpoint, "v1/me", "GET", std::nullopt, std::nullopt), Json({{"ok", true}}));
    }
}

TEST(CloudTransportTest, ConnectionFailuresAreTransportErrors) {
    TestHttpsServer server;
    ScriptedReply dropped;
    dropped.closeAfterRequest = true;
    server.reply("POST", "/v1/jobs", dropped);
    const CloudTransport transport(false, trustingTestAuthority());
    EXPECT_EQ(transportErrorOf([&] { transport.request(server.baseUrl(), "v1/jobs", "POST", "{}", "t"); }),
              HttpTransportError::Kind::network);
    EXPECT_EQ(server.requests().size(), 1u);
}

TEST(CloudTransportTest, ConnectionsAreReusedAndCallsRunTogether) {
    TestHttpsServer server;
    server.reply("GET", "/v1/me", ScriptedReply::json(200, "{}"));
    const CloudTransport transport(false, trustingTestAuthority());
    for (int i = 0; i < 3; ++i) transport.request(server.baseUrl(), "v1/me", "GET", std::nullopt, std::nullopt);
    EXPECT_EQ(server.connectionCount(), 1);

    ScriptedReply held = ScriptedReply::json(200, R"({"held":true})");
    held.held = true;
    server.reply("GET", "/v1/jobs/1", held);
    auto call = [&] { return transport.request(server.baseUrl(), "v1/jobs/1", "GET", std::nullopt, std::nullopt); };
    auto first = std::async(std::launch::async, call);
    auto second = std::async(std::launch::async, call);
    // Both requests reach the server while neither has its reply.
    EXPECT_TRUE(server.waitForRequests(5));
    server.release();
    EXPECT_EQ(first.get(), Json({{"held", true}}));
    EXPECT_EQ(second.get(), Json({{"held", true}}));
}

TEST(CloudTransportTest, StopEndsAHeldCallAtOnce) {
    TestHttpsServer server;
    ScriptedReply held = ScriptedReply::json(200, "{}");
    held.held = true;
    server.reply("POST", "/v1/jobs", held);
    const CloudTransport transport(false, trustingTestAuthority());
    std::stop_source stop;
    auto call = std::async(std::launch::async, [&] {
        return transportErrorOf(
            [&] { transport.request(server.baseUrl(), "v1/jobs", "POST", "{}", "t", stop.get_token()); });
    });
    ASSERT_TRUE(server.waitForRequests(1));
    const auto stoppedAt = std::chrono::steady_clock::now();
    stop.request_stop();
    EXPECT_EQ(call.get(), HttpTransportError::Kind::cancelled);
    // Far below the idle and total time-outs: the stop itself ended the call.
    EXPECT_LT(std::chrono::steady_clock::now() - stoppedAt, std::chrono::seconds(5));
    server.release();
}

TEST(CloudTransportTest, TotalTimeOutEndsAHeldCall) {
    TestHttpsServer server;
    ScriptedReply held = ScriptedReply::json(200, "{}");
    held.held = true;
    server.reply("GET", "/v1/me", held);
    HttpClientPolicy policy = trustingTestAuthority();
    policy.totalTimeout = std::chrono::milliseconds(200);
    const CloudTransport transport(false, policy);
    EXPECT_EQ(transportErrorOf([&] { transport.request(server.baseUrl(), "v1/me", "GET", std::nullopt, {}); }),
              HttpTransportError::Kind::timeout);
    EXPECT_EQ(server.requests().size(), 1u);
    server.release();
}

TEST(CloudTransportTest, HttpClientSendsPlainHttpOnlyToAllowedLoopback) {
    TestHttpsServer server(TestHttpsServer::Mode::plain);
    server.reply("GET", "/v1/me", ScriptedReply::json(200, "{}"));
    const struct {
        bool allowsLoopbackHttp;
        std::string url;
        bool sent;
    } cases[] = {
        {true, server.baseUrl() + "/v1/me", true},
        {false, server.baseUrl() + "/v1/me", false},
        {true, "http://127.0.0.2:" + std::to_string(server.port()) + "/v1/me", false},
        {true, "ftp://127.0.0.1:" + std::to_string(server.port()) + "/v1/me", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        HttpClientPolicy policy;
        policy.allowsLoopbackHttp = c.allowsLoopbackHttp;
        const HttpClient client(policy);
        HttpRequest request;
        request.url = c.url;
        if (c.sent) {
            EXPECT_EQ(client.perform(request).status, 200);
        } else {
            EXPECT_EQ(transportErrorOf([&] { client.perform(request); }), HttpTransportError::Kind::refused);
        }
    }
    EXPECT_EQ(server.requests().size(), 1u);
}

TEST(CloudTransportTest, HttpClientKeepsTheCallersOwnHeaders) {
    TestHttpsServer server(TestHttpsServer::Mode::plain);
    server.reply("PUT", "/v1/items/7", ScriptedReply::json(204, ""));
    HttpClientPolicy policy;
    policy.allowsLoopbackHttp = true;
    const HttpClient client(policy);
    HttpRequest request;
    request.method = "PUT";
    request.url = server.baseUrl() + "/v1/items/7";
    request.headers = {{"Accept", "application/json"}, {"Content-Type", "text/plain"}, {"X-Empty", ""}};
    request.body = "seven";
    EXPECT_EQ(client.perform(request).status, 204);
    const auto received = server.requests().at(0);
    EXPECT_EQ(received.method, "PUT");
    EXPECT_EQ(received.body, "seven");
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"Host", "127.0.0.1:" + std::to_string(server.port())},
        {"Accept", "application/json"},
        {"Content-Type", "text/plain"},
        {"X-Empty", ""},
        {"Content-Length", "5"},
    };
    EXPECT_EQ(received.headers, expected);
}

// Bytes that differ from their neighbours, so that a piece lost or repeated shows.
std::string servedBytes(std::size_t size) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 31 + i / 251) % 256);
    return bytes;
}

TEST(CloudTransportTest, HttpClientHoldsOrStreamsTheBodyUnderItsBound) {
    const std::string served = servedBytes(300 * 1024);
    ScriptedReply whole;
    whole.body = served;
    ScriptedReply unannounced = whole;
    unannounced.withoutLength = true;
    ScriptedReply failed = whole;
    failed.status = 500;
    ScriptedReply moved;
    moved.status = 302;
    moved.body = "moved";
    moved.headers = {{"Location", "/elsewhere"}};

    struct Case {
        std::string name;
        ScriptedReply reply;
        bool streamed;
        std::size_t bound;
        std::string received;  // what the sink was given, or the body held
        bool overLimit;
    };
    const std::vector<Case> cases = {
        {"streamed as served", whole, true, served.size(), served, false},
        {"streamed as served, no length announced", unannounced, true, served.size(), served, false},
        {"announced length over the bound stops before the body", whole, true, served.size() - 1, "", true},
        {"no length announced stops at the bound", unannounced, true, 1000, served.substr(0, 1000), true},
        {"an error page is dropped, not bounded", failed, true, 1000, "", false},
        {"a redirect's body is dropped", moved, true, 1000, "", false},
        {"held as served", whole, false, served.size(), served, false},
        {"held: announced length over the bound stops before the body", whole, false, 1000, "", true},
        {"held: no length announced stops at the bound", unannounced, false, 1000, served.substr(0, 1000), true},
        {"held: an error page is kept", failed, false, served.size(), served, false},
    };
    TestHttpsServer server;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = "/file/" + std::to_string(&c - cases.data());
        server.reply("GET", path, c.reply);
        HttpClientPolicy policy = trustingTestAuthority();
        policy.maxBodyBytes = c.bound;
        const HttpClient client(policy);
        HttpRequest request;
        request.url = server.baseUrl() + path;
        std::string streamed;
        if (c.streamed) {
            request.bodySink = [&](std::string_view bytes) {
                streamed.append(bytes);
                return true;
            };
        }
        const HttpResponse response = client.perform(request);
        EXPECT_EQ(response.status, c.reply.status);
        EXPECT_EQ(response.bodyOverLimit, c.overLimit);
        const std::string& received = c.streamed ? streamed : response.body;
        EXPECT_EQ(received.size(), c.received.size());
        EXPECT_TRUE(received == c.received);
        if (c.streamed) EXPECT_TRUE(response.body.empty());
        if (c.reply.status == 302) {
            EXPECT_EQ(response.redirectUrl, server.baseUrl() + "/elsewhere");
        } else {
            EXPECT_EQ(response.redirectUrl, std::nullopt);
        }
    }
    // Nothing was followed.
    EXPECT_EQ(server.requests().size(), cases.size());
}

TEST(CloudTransportTest, HttpClientStreamEndsOnStopOrRefusal) {
    const std::string served = servedBytes(64 * 1024);
    TestHttpsServer server;
    ScriptedReply halfway;
    halfway.body = served;
    halfway.heldAfterBodyBytes = 1000;
    server.reply("GET", "/halfway", halfway);
    ScriptedReply whole;
    whole.body = served;
    server.reply("GET", "/whole", whole);
    const HttpClient client(trustingTestAuthority());

    // A stop in the middle of the body ends the exchange with what had arrived.
    std::stop_source stop;
    std::string streamed;
    std::promise<void> firstPart;
    HttpRequest request;
    request.url = server.baseUrl() + "/halfway";
    request.bodySink = [&](std::string_view bytes) {
        const bool hadFirstPart = streamed.size() >= 1000;
        streamed.append(bytes);
        if (!hadFirstPart && streamed.size() >= 1000) firstPart.set_value();
        return true;
    };
    auto call = std::async(std::launch::async, [&] {
        return transportErrorOf([&] { client.perform(request, stop.get_token()); });
    });
    auto arrived = firstPart.get_future();
    ASSERT_EQ(arrived.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    stop.request_stop();
    EXPECT_EQ(call.get(), HttpTransportError::Kind::cancelled);
    EXPECT_TRUE(streamed == served.substr(0, 1000));
    server.release();

    // A sink that cannot keep a piece ends the exchange as a failure.
    std::size_t pieces = 0;
    request.url = server.baseUrl() + "/whole";
    request.bodySink = [&](std::string_view) { return ++pieces < 2; };
    EXPECT_EQ(transportErrorOf([&] { client.perform(request); }), HttpTransportError::Kind::other);
    EXPECT_EQ(pieces, 2u);
}

TEST(CloudTransportTest, StoppedBeforeTheCallSendsNothing) {
    TestHttpsServer server;
    server.reply("GET", "/v1/me", ScriptedReply::json(200, "{}"));
    const CloudTransport transport(false, trustingTestAuthority());
    std::stop_source stop;
    stop.request_stop();
    EXPECT_EQ(transportErrorOf([&] {
                  transport.request(server.baseUrl(), "v1/me", "GET", std::nullopt, std::nullopt, stop.get_token());
              }),
              HttpTransportError::Kind::cancelled);
    EXPECT_TRUE(server.requests().empty());
}

}  // namespace
}  // namespace quenby
