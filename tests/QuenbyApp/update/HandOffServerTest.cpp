// The prepared-update hand-off server through a plain socket client: the one
// exact request line gets the verified archive, everything else 404 or a
// closed connection, a changed file 409, and stop() ends the service.

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <thread>

#include "QuenbyApp/update/AmbrelPreparedUpdateTransport.h"
#include "UpdateInstallTestSupport.h"
#include "support/LoopbackClient.h"
#include "support/TempDir.h"

using namespace quenby;
using namespace quenby::app;
using namespace quenby::app::update_testing;
namespace fs = std::filesystem;

namespace {

struct HandOffServer : ::testing::Test {
    quenby::testing::TempDir dir;
    TestSigner signer;
    std::string contents = std::string("archive bytes\0\r\n\r\n", 19) + std::string(100'000, 'z');
    AmbrelUpdateArchive archive{signedItem(signer, contents), signer.publicKey(), "ostra"};
    fs::path file = dir / "prepared.zip";

    HandOffServer() { std::ofstream(file, std::ios::binary) << contents; }

    std::unique_ptr<AmbrelPreparedUpdateTransport> started(std::chrono::milliseconds deadline = std::chrono::seconds(10)) {
        auto transport = std::make_unique<AmbrelPreparedUpdateTransport>(file, archive, deadline);
        transport->listen();
        return transport;
    }
    static uint16_t port(const AmbrelPreparedUpdateTransport& transport) {
        const std::string& url = *transport.url();
        return static_cast<uint16_t>(std::stoi(url.substr(std::string("http://127.0.0.1:").size())));
    }
    // The whole reply, or none when the server closed without one.
    static std::optional<std::string> exchange(const AmbrelPreparedUpdateTransport& transport, const std::string& head) {
        quenby::testing::LoopbackClient client(port(transport));
        EXPECT_TRUE(client.connected());
        client.send(head);
        auto reply = client.readToEnd();
        if (reply && reply->empty()) return std::nullopt;
        return reply;
    }
    static std::string emptyReply(const std::string& status) {
        return "HTTP/1.1 " + status +
               "\r\nContent-Length: 0\r\nContent-Type: application/octet-stream\r\nCache-Control: no-store\r\n"
               "Connection: close\r\n\r\n";
    }
};

}  // namespace

TEST_F(HandOffServer, ServesTheArchiveAtItsRandomPathOnly) {
    auto transport = started();
    ASSERT_TRUE(transport->url());
    EXPECT_TRUE(std::regex_match(*transport->url(),
                                 std::regex(R"(http://127\.0\.0\.1:[0-9]+/[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}/update\.zip)")))
        << *transport->url();
    const std::string& path = transport->path();
    const std::string ok = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(contents.size()) +
                           "\r\nContent-Type: application/octet-stream\r\nCache-Control: no-store\r\n"
                           "Connection: close\r\n\r\n" + contents;

    const struct {
        const char* name;
        std::string head;
        std::optional<std::string> reply;
    } cases[] = {
        {"exact request", "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", ok},
        {"second fetch", "GET " + path + " HTTP/1.1\r\n\r\n", ok},
        {"HTTP/1.0", "GET " + path + " HTTP/1.0\r\n\r\n", emptyReply("404 Not Found")},
        {"HEAD", "HEAD " + path + " HTTP/1.1\r\n\r\n", emptyReply("404 Not Found")},
        {"query", "GET " + path + "?x=1 HTTP/1.1\r\n\r\n", emptyReply("404 Not Found")},
        {"other path", "GET /update.zip HTTP/1.1\r\n\r\n", emptyReply("404 Not Found")},
        {"head of 8,192 bytes", "GET " + path + " HTTP/1.1\r\nX: " + std::string(8192 - path.size() - 22, 'a') + "\r\n\r\n", ok},
        {"head of 8,193 bytes", "GET " + path + " HTTP/1.1\r\nX: " + std::string(8193 - path.size() - 22, 'a') + "\r\n\r\n",
         std::nullopt},
        // Heads that never become complete text are closed at the end of input.
        {"not text", "GET " + path + "\xff HTTP/1.1\r\n\r\n", std::nullopt},
        {"ends before the blank line", "GET " + path + " HTTP/1.1\r\n", std::nullopt},
    };
    ASSERT_EQ(cases[6].head.size(), 8192u);
    ASSERT_EQ(cases[7].head.size(), 8193u);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        quenby::testing::LoopbackClient client(port(*transport));
        ASSERT_TRUE(client.connected());
        client.send(c.head);
        // The oversized head is closed at its limit, the others once the input ends.
        if (!c.reply && std::string(c.name) != "head of 8,193 bytes") ::shutdown(client.fd(), SHUT_WR);
        const auto reply = client.readToEnd();
        ASSERT_TRUE(reply) << "the server did not close";
        if (c.reply)
            EXPECT_EQ(*reply, *c.reply);
        else
            EXPECT_EQ(*reply, "");
    }
}

TEST_F(HandOffServer, AnswersARequestLineSplitOverSeveralReads) {
    auto transport = started();
    quenby::testing::LoopbackClient client(port(*transport));
    const std::string head = "GET " + transport->path() + " HTTP/1.1\r\n\r\n";
    for (size_t at = 0; at < head.size(); at += 7) {
        client.send(head.substr(at, 7));
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    const auto reply = client.readToEnd();
    ASSERT_TRUE(reply);
    EXPECT_TRUE(reply->starts_with("HTTP/1.1 200 OK\r\n"));
    EXPECT_TRUE(reply->ends_with(contents));
}

TEST_F(HandOffServer, AChangedFileIsAConflict) {
    auto transport = started();
    {
        std::fstream out(file, std::ios::in | std::ios::out | std::ios::binary);
        out.seekp(static_cast<std::streamoff>(contents.size() - 1));
        out.put('y');
    }
    EXPECT_EQ(exchange(*transport, "GET " + transport->path() + " HTTP/1.1\r\n\r\n"), emptyReply("409 Conflict"));
    fs::remove(file);
    EXPECT_EQ(exchange(*transport, "GET " + transport->path() + " HTTP/1.1\r\n\r\n"), emptyReply("409 Conflict"));
}

TEST_F(HandOffServer, QuietAndUnfinishedConnectionsAreClosedAtTheDeadline) {
    auto transport = started(std::chrono::milliseconds(300));
    quenby::testing::LoopbackClient quiet(port(*transport));
    quenby::testing::LoopbackClient unfinished(port(*transport));
    unfinished.send("GET " + transport->path() + " HTTP/1.1\r\n");
    const auto begin = std::chrono::steady_clock::now();
    for (auto* client : {&quiet, &unfinished}) {
        const auto reply = client->readToEnd(std::chrono::seconds(5));
        ASSERT_TRUE(reply);
        EXPECT_EQ(*reply, "");
    }
    EXPECT_GE(std::chrono::steady_clock::now() - begin, std::chrono::milliseconds(200));
}

TEST_F(HandOffServer, StopClosesOpenConnectionsAndRefusesNewOnes) {
    auto transport = started();
    const uint16_t bound = port(*transport);
    quenby::testing::LoopbackClient open(bound);
    ASSERT_TRUE(open.connected());
    open.send("GET ");
    transport->stop();
    EXPECT_FALSE(transport->isRunning());
    const auto reply = open.readToEnd(std::chrono::seconds(5));
    ASSERT_TRUE(reply);
    EXPECT_EQ(*reply, "");
    quenby::testing::LoopbackClient late(bound);
    EXPECT_FALSE(late.connected());
    transport->stop();  // idempotent
}
