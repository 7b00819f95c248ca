#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <thread>

#include "QuenbyCore/foundation/LoopbackHttpListener.h"
#include "QuenbyCore/foundation/PercentEncoding.h"
#include "support/LoopbackClient.h"

using namespace quenby;
using namespace std::chrono_literals;
using quenby::testing::LoopbackClient;

namespace {

LoopbackHttpReply plainReply(std::string_view status, std::string_view body) {
    return LoopbackHttpReply::make(status, {{"Content-Length", std::to_string(body.size())}, {"Connection", "close"}},
                                   body);
}

// Answers every head with "200 OK" and the request's decoded path; remembers
// what it was asked.
struct EchoServer {
    explicit EchoServer(LoopbackHttpListener::Limits limits = {})
        : listener(limits, [this](const LoopbackHttpRequest& request) -> std::optional<LoopbackHttpReply> {
              std::lock_guard lock(mutex);
              requests.push_back(request);
              return plainReply("200 OK", request.path.value_or("-"));
          }) {
        listener.listen(0);
    }
    std::size_t requestCount() {
        std::lock_guard lock(mutex);
        return requests.size();
    }
    std::mutex mutex;
    std::vector<LoopbackHttpRequest> requests;
    LoopbackHttpListener listener;
};

std::string getRequest(std::string_view target) {
    return "GET " + std::string(target) + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
}

std::string bodyOf(const std::string& reply) {
    const auto end = reply.find("\r\n\r\n");
    return end == std::string::npos ? std::string() : reply.substr(end + 4);
}

}  // namespace

TEST(LoopbackHttpRequest, ParsesRequestLinePathQueryAndHeaders) {
    const auto request = LoopbackHttpRequest::parse(
        "GET  /a%2Fb/c+d?state=x%20y&code=1+2&flag&empty=&state=z#frag HTTP/1.1\r\n"
        "Host:  127.0.0.1:52736 \r\nNoColon\r\nX-Two: a: b\r\n\r\n");
    EXPECT_EQ(request.requestLine, "GET  /a%2Fb/c+d?state=x%20y&code=1+2&flag&empty=&state=z#frag HTTP/1.1");
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.version, "HTTP/1.1");
    ASSERT_TRUE(request.path.has_value());
    EXPECT_EQ(*request.path, "/a/b/c+d");
    const std::vector<LoopbackQueryItem> query{
        {"state", "x y"}, {"code", "1+2"}, {"flag", std::nullopt}, {"empty", ""}, {"state", "z"}};
    EXPECT_EQ(request.query, query);
    EXPECT_EQ(request.queryItems("state").size(), 2u);
    EXPECT_TRUE(request.queryItems("missing").empty());
    const std::vector<std::pair<std::string, std::string>> headers{{"Host", "127.0.0.1:52736"}, {"X-Two", "a: b"}};
    EXPECT_EQ(request.headers, headers);
}

TEST(LoopbackHttpRequest, TargetsThatAreNoAddressHaveNoPath) {
    struct Case {
        std::string line;
        bool threePieces;
        bool hasPath;
    };
    const std::vector<Case> cases{
        {"GET /ok HTTP/1.1", true, true},
        {"GET /ok", false, false},
        {"GET /ok HTTP/1.1 extra", false, false},
        {"GET ok HTTP/1.1", true, false},                  // not origin-form
        {"GET http://127.0.0.1/ok HTTP/1.1", true, false},  // absolute form
        {"GET /bad%zz HTTP/1.1", true, false},
        {"GET /bad% HTTP/1.1", true, false},
        {"GET /bad%4 HTTP/1.1", true, false},
        {"GET /x?code=%ff HTTP/1.1", true, false},  // not UTF-8 once decoded
        {"GET /a<b HTTP/1.1", true, false},
        {"GET /a{b} HTTP/1.1", true, false},
        {"GET /\xe4\xbd\xa0 HTTP/1.1", true, false},  // raw non-ASCII
        {"GET /a#b#c HTTP/1.1", true, false},
        {"GET /%E4%BD%A0?x=%E5%A5%BD HTTP/1.1", true, true},
    };
    for (const auto& c : cases) {
        const auto request = LoopbackHttpRequest::parse(c.line + "\r\n\r\n");
        EXPECT_EQ(!request.method.empty(), c.threePieces) << c.line;
        EXPECT_EQ(request.path.has_value(), c.hasPath) << c.line;
    }
    EXPECT_EQ(LoopbackHttpRequest::parse("GET /%E4%BD%A0 HTTP/1.1\r\n\r\n").path, "/\xe4\xbd\xa0");
    EXPECT_EQ(percentDecode("a+b%2B%20"), "a+b+ ");
}

TEST(LoopbackHttpListener, AnswersOnAnyPortAndRunsAfterSentOnceClosed) {
    std::mutex mutex;
    std::condition_variable changed;
    bool afterSentRan = false;
    LoopbackHttpListener listener({}, [&](const LoopbackHttpRequest& request) -> std::optional<LoopbackHttpReply> {
        auto reply = plainReply("200 OK", request.method + " " + request.path.value_or("?"));
        reply.afterSent = [&] {
            std::lock_guard lock(mutex);
            afterSentRan = true;
            changed.notify_all();
        };
        return reply;
    });
    EXPECT_EQ(listener.port(), 0);
    listener.listen(0);
    ASSERT_NE(listener.port(), 0);

    LoopbackClient client(listener.port());
    ASSERT_TRUE(client.connected());
    ASSERT_TRUE(client.send(getRequest("/hello%20there")));
    const auto reply = client.readToEnd();
    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ(*reply, "HTTP/1.1 200 OK\r\nContent-Length: 16\r\nConnection: close\r\n\r\nGET /hello there");
    std::unique_lock lock(mutex);
    EXPECT_TRUE(changed.wait_for(lock, 10s, [&] { return afterSentRan; }));
}

TEST(LoopbackHttpListener, AHeadSplitOverReadsIsAnsweredWhenTheEmptyLineArrives) {
    EchoServer server;
    LoopbackClient client(server.listener.port());
    ASSERT_TRUE(client.send("GET /pie"));
    ASSERT_TRUE(client.staysOpenFor(50ms));
    ASSERT_TRUE(client.send("ces HTTP/1.1\r\n"));
    ASSERT_TRUE(client.staysOpenFor(50ms));
    ASSERT_TRUE(client.send("\r\n"));
    const auto reply = client.readToEnd();
    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ(bodyOf(*reply), "/pieces");
}

TEST(LoopbackHttpListener, AHeadPastTheLimitIsDroppedWithoutReply) {
    EchoServer server(LoopbackHttpListener::Limits{.headLimit = 8'192});
    const auto headOfSize = [](std::size_t size) {
        std::string head = "GET /x HTTP/1.1\r\nX-Pad: ";
        head.append(size - head.size() - 4, 'a');
        return head + "\r\n\r\n";
    };
    {  // exactly at the limit, blank line included: answered
        LoopbackClient client(server.listener.port());
        ASSERT_TRUE(client.send(headOfSize(8'192)));
        const auto reply = client.readToEnd();
        ASSERT_TRUE(reply.has_value());
        EXPECT_EQ(bodyOf(*reply), "/x");
    }
    {  // one byte more: closed with nothing written
        LoopbackClient client(server.listener.port());
        ASSERT_TRUE(client.send(headOfSize(8'193)));
        const auto reply = client.readToEnd();
        ASSERT_TRUE(reply.has_value());
        EXPECT_EQ(*reply, "");
    }
    {  // no empty line at all, sent slowly in pieces
        LoopbackClient client(server.listener.port());
        for (int i = 0; i < 9 && client.send(std::string(1'000, 'b')); ++i) {
        }
        const auto reply = client.readToEnd();
        ASSERT_TRUE(reply.has_value());
        EXPECT_EQ(*reply, "");
    }
    EXPECT_EQ(server.requestCount(), 1u);
}

TEST(LoopbackHttpListener, TheHandlerCanCloseWithoutReply) {
    LoopbackHttpListener listener({}, [](const LoopbackHttpRequest&) -> std::optional<LoopbackHttpReply> {
        return std::nullopt;
    });
    listener.listen(0);
    LoopbackClient client(listener.port());
    ASSERT_TRUE(client.send(getRequest("/")));
    EXPECT_EQ(client.readToEnd(), std::string());
}

TEST(LoopbackHttpListener, ConnectionsPastTheLimitAreClosedAtOnceEvenAfterEarlierOnesEnded) {
    EchoServer server(LoopbackHttpListener::Limits{.connectionLimit = 3});
    LoopbackClient silent(server.listener.port());
    {
        LoopbackClient first(server.listener.port());
        ASSERT_TRUE(first.send(getRequest("/one")));
        ASSERT_TRUE(first.readToEnd().has_value());
    }
    LoopbackClient third(server.listener.port());
    ASSERT_TRUE(third.staysOpenFor(50ms));
    LoopbackClient fourth(server.listener.port());
    ASSERT_TRUE(fourth.connected());
    EXPECT_EQ(fourth.readToEnd(), std::string());
    ASSERT_TRUE(third.send(getRequest("/three")));
    const auto reply = third.readToEnd();
    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ(bodyOf(*reply), "/three");
    EXPECT_TRUE(silent.staysOpenFor(10ms));
}

// However many peers stay silent, the newest is heard: past the open limit
// the oldest silent one makes way.
TEST(LoopbackHttpListener, AtTheOpenLimitTheOldestSilentConnectionMakesWay) {
    EchoServer server(LoopbackHttpListener::Limits{.openLimit = 3});
    LoopbackClient oldest(server.listener.port());
    LoopbackClient second(server.listener.port());
    LoopbackClient third(server.listener.port());
    ASSERT_TRUE(oldest.staysOpenFor(20ms));
    LoopbackClient newest(server.listener.port());
    ASSERT_TRUE(newest.send(getRequest("/newest")));
    const auto reply = newest.readToEnd();
    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ(bodyOf(*reply), "/newest");
    EXPECT_EQ(oldest.readToEnd(5s), "") << "closed without a reply to make room";
    ASSERT_TRUE(third.send(getRequest("/third")));
    const auto late = third.readToEnd();
    ASSERT_TRUE(late.has_value());
    EXPECT_EQ(bodyOf(*late), "/third");
}

TEST(LoopbackHttpListener, SilentAndSlowClientsHoldUpNoOther) {
    EchoServer server;
    LoopbackClient silent(server.listener.port());
    LoopbackClient slow(server.listener.port());
    ASSERT_TRUE(slow.send("GET /sl"));
    // A reply the peer never reads must not block the loop either.
    LoopbackHttpListener big({}, [](const LoopbackHttpRequest&) -> std::optional<LoopbackHttpReply> {
        return plainReply("200 OK", std::string(32 << 20, 'z'));
    });
    big.listen(0);
    LoopbackClient nonReader(big.port());
    ASSERT_TRUE(nonReader.send(getRequest("/big")));
    LoopbackClient other(big.port());
    ASSERT_TRUE(other.send(getRequest("/big")));
    ASSERT_TRUE(other.readToEnd().has_value());
    EXPECT_EQ(bodyOf(other.partial()).size(), 32u << 20);

    LoopbackClient prompt(server.listener.port());
    ASSERT_TRUE(prompt.send(getRequest("/prompt")));
    const auto reply = prompt.readToEnd();
    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ(bodyOf(*reply), "/prompt");
    EXPECT_TRUE(silent.staysOpenFor(10ms));
    ASSERT_TRUE(slow.send("ow HTTP/1.1\r\n\r\n"));
    const auto slowReply = slow.readToEnd();
    ASSERT_TRUE(slowReply.has_value());
    EXPECT_EQ(bodyOf(*slowReply), "/slow");
}

TEST(LoopbackHttpListener, TheDeadlineClosesAConnectionWhateverItsState) {
    EchoServer server(LoopbackHttpListener::Limits{.deadline = 150ms});
    LoopbackClient silent(server.listener.port());
    LoopbackClient partial(server.listener.port());
    ASSERT_TRUE(partial.send("GET / HTTP/1.1\r\n"));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(silent.readToEnd(5s), std::string());
    EXPECT_EQ(partial.readToEnd(5s), std::string());
    EXPECT_GE(std::chrono::steady_clock::now() - start, 100ms);
    // A fresh connection gets its own full time.
    LoopbackClient late(server.listener.port());
    ASSERT_TRUE(late.send(getRequest("/late")));
    const auto reply = late.readToEnd(5s);
    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ(bodyOf(*reply), "/late");
}

TEST(LoopbackHttpListener, ServesConcurrentClients) {
    EchoServer server;
    constexpr int clients = 24;
    std::atomic<int> answered{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < clients; ++i) {
        threads.emplace_back([&, i] {
            LoopbackClient client(server.listener.port());
            const std::string target = "/client/" + std::to_string(i);
            if (!client.send("GET " + target)) return;
            std::this_thread::yield();
            if (!client.send(" HTTP/1.1\r\n\r\n")) return;
            const auto reply = client.readToEnd();
            if (reply && bodyOf(*reply) == target) ++answered;
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(answered.load(), clients);
}

TEST(LoopbackHttpListener, StopClosesEveryConnectionAndFreesThePort) {
    std::atomic<bool> afterSentRan{false};
    auto listener = std::make_unique<LoopbackHttpListener>(
        LoopbackHttpListener::Limits{}, [&](const LoopbackHttpRequest&) -> std::optional<LoopbackHttpReply> {
            auto reply = plainReply("200 OK", std::string(32 << 20, 'z'));
            reply.afterSent = [&] { afterSentRan = true; };
            return reply;
        });
    listener->listen(0);
    const uint16_t port = listener->port();
    LoopbackClient silent(port);
    LoopbackClient midHead(port);
    ASSERT_TRUE(midHead.send("GET /x HTTP/1.1\r\n"));
    LoopbackClient midReply(port);  // never reads its large reply
    ASSERT_TRUE(midReply.send(getRequest("/x")));
    ASSERT_TRUE(silent.staysOpenFor(50ms));

    listener->stop();
    EXPECT_TRUE(silent.closedWithin(5s));
    EXPECT_TRUE(midHead.closedWithin(5s));
    EXPECT_TRUE(midReply.closedWithin(5s));
    EXPECT_FALSE(afterSentRan.load());
    LoopbackClient refused(port);
    EXPECT_FALSE(refused.connected());
    EXPECT_EQ(refused.connectError(), ECONNREFUSED);
    listener->stop();  // idempotent
    EXPECT_THROW(listener->listen(0), LoopbackListenerError);
    listener.reset();

    // The same port can be listened on again at once.
    LoopbackHttpListener reuse({}, [](const LoopbackHttpRequest&) { return std::optional(plainReply("200 OK", "")); });
    EXPECT_NO_THROW(reuse.listen(port));
}

TEST(LoopbackHttpListener, ATakenPortFailsToListenAndDestructionWithoutListenIsClean) {
    EchoServer holder;
    LoopbackHttpListener second({}, [](const LoopbackHttpRequest&) { return std::optional<LoopbackHttpReply>(); });
    try {
        second.listen(holder.listener.port());
        FAIL() << "listened on a taken port";
    } catch (const LoopbackListenerError& e) {
        EXPECT_EQ(e.stage(), LoopbackListenerError::Stage::listen);
        EXPECT_EQ(e.code().value(), EADDRINUSE);
    }
    LoopbackHttpListener neverListened({}, [](const LoopbackHttpRequest&) { return std::optional<LoopbackHttpReply>(); });
}

TEST(LoopbackHttpListener, SocketsAreCloseOnExec) {
    EchoServer server;
    LoopbackClient client(server.listener.port());
    // Every socket of this process but the client's: the listening one and,
    // once the loop has accepted it, the client's peer. None may leak into a
    // child program.
    const auto serverSockets = [&] {
        std::vector<int> found;
        for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
            std::error_code error;
            const auto target = std::filesystem::read_symlink(entry.path(), error).string();
            const int fd = std::stoi(entry.path().filename().string());
            if (target.rfind("socket:", 0) == 0 && fd != client.fd()) found.push_back(fd);
        }
        return found;
    };
    std::vector<int> sockets = serverSockets();
    for (int i = 0; i < 500 && sockets.size() < 2; ++i) {
        std::this_thread::sleep_for(10ms);  // the accept happens on the listener's thread
        sockets = serverSockets();
    }
    ASSERT_GE(sockets.size(), 2u);
    for (const int fd : sockets) {
        const int flags = ::fcntl(fd, F_GETFD);
        if (flags >= 0) {
            EXPECT_TRUE(flags & FD_CLOEXEC) << "fd " << fd;
        }
    }
}
