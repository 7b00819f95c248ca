#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <functional>
#include <thread>

#include "QuenbyApp/update/AmbrelUpdateError.h"
#include "QuenbyApp/update/AmbrelUpdatePreparer.h"
#include "QuenbyCore/foundation/HttpClient.h"
#include "support/TempDir.h"
#include "support/TestHttpsServer.h"
#include "QuenbyApp/update/UpdateSigningKey.h"

namespace quenby::app {
namespace {

namespace fs = std::filesystem;
using testing::ScriptedReply;
using testing::TestHttpsServer;

const testing::UpdateSigningKey& signingKey() {
    static const testing::UpdateSigningKey key;
    return key;
}

AmbrelUpdateTransferPolicy testPolicy() {
    AmbrelUpdateTransferPolicy policy;
    policy.extraAuthorityFile = testing::testCertificateFiles().authority.string();
    return policy;
}

ScriptedReply bytes(std::string body, int status = 200) {
    ScriptedReply reply;
    reply.status = status;
    reply.body = std::move(body);
    reply.headers = {{"Content-Type", "application/zip"}};
    return reply;
}

ScriptedReply redirect(const std::string& location) {
    ScriptedReply reply;
    reply.status = 302;
    reply.headers = {{"Location", location}};
    return reply;
}

std::string readAll(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::vector<std::string> namesIn(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

class AmbrelUpdatePreparerTest : public ::testing::Test {
protected:
    AmbrelUpdateArchive archiveAt(const std::string& url, const std::string& contents) {
        AmbrelUpdateItem item;
        item.feedSignatureValidated = true;
        item.channel = "ostra";
        item.fileURL = url;
        item.length = contents.size();
        item.enclosureAttributes["edSignature"] = signingKey().signBase64(contents);
        item.versionString = "2";
        item.displayVersion = "0.2.0";
        return AmbrelUpdateArchive(item, signingKey().publicKey(), "ostra");
    }

    int failureCode(const AmbrelUpdateArchive& archive) {
        try {
            (void)preparer.prepare(archive);
        } catch (const AmbrelUpdateError& error) {
            return error.number();
        }
        return 0;
    }

    testing::TempDir dir;
    fs::path staging = dir / "cache" / "com.quenby.app" / "PreparedUpdates" / "ostra";
    AmbrelUpdatePreparer preparer{staging, testPolicy()};
    std::string contents = std::string("PK\x03\x04", 4) + std::string(5000, 'a') + "end";
};

TEST_F(AmbrelUpdatePreparerTest, DownloadsVerifiesAndKeepsOnlyTheNewArchive) {
    auto server = std::make_unique<TestHttpsServer>();
    server->reply("GET", "/Ambrel-2.zip", bytes(contents));
    const auto archive = archiveAt(server->baseUrl() + "/Ambrel-2.zip", contents);

    fs::create_directories(staging);
    for (const char* name : {"old.zip", "older.dmg", "notes.txt", "kept.ZIP"}) std::ofstream(staging / name) << "x";

    const fs::path prepared = preparer.prepare(archive);
    EXPECT_EQ(prepared, staging / (archive.identifier() + ".zip"));
    EXPECT_EQ(readAll(prepared), contents);
    EXPECT_EQ(namesIn(staging),
              (std::vector<std::string>{archive.identifier() + ".zip", "kept.ZIP", "notes.txt"}));
    struct stat status {};
    ASSERT_EQ(::stat(staging.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0700u);

    // Prepared once, the archive is reused without the network.
    server.reset();
    EXPECT_EQ(preparer.prepare(archive), prepared);
    EXPECT_EQ(readAll(prepared), contents);
}

TEST_F(AmbrelUpdatePreparerTest, UpperCaseExtensionIsKeptAndSkippedByTheCleanUp) {
    TestHttpsServer server;
    server.reply("GET", "/Ambrel.DMG", bytes(contents));
    const auto first = archiveAt(server.baseUrl() + "/Ambrel.DMG", contents);
    const fs::path kept = preparer.prepare(first);
    EXPECT_EQ(kept.filename().string(), first.identifier() + ".DMG");

    std::string next = contents + "2";
    server.reply("GET", "/Ambrel-3.zip", bytes(next));
    const auto second = archiveAt(server.baseUrl() + "/Ambrel-3.zip", next);
    (void)preparer.prepare(second);
    EXPECT_TRUE(fs::exists(kept));
}

TEST_F(AmbrelUpdatePreparerTest, FailuresLeaveTheStagingFolderAsItWas) {
    TestHttpsServer server;
    TestHttpsServer http(TestHttpsServer::Mode::plain);
    http.reply("GET", "/a.zip", bytes(contents));
    TestHttpsServer other;
    other.reply("GET", "/moved.zip", bytes(contents));
    std::string flipped = contents;
    flipped[10] ^= 1;

    struct Case {
        const char* name;
        ScriptedReply reply;
        int code;
    };
    const std::vector<Case> cases = {
        {"one byte more than announced", bytes(contents + "x"), 3},
        {"one byte less than announced", bytes(contents.substr(1)), 3},
        {"another signature", bytes(flipped), 3},
        {"not found", bytes("", 404), 4},
        {"server error", bytes(contents, 500), 4},
        {"redirect to http", redirect(http.baseUrl() + "/a.zip"), 4},
        {"redirect to another https host", redirect("https://localhost:" + std::to_string(other.port()) + "/moved.zip"),
         0},
    };
    fs::create_directories(staging);
    std::ofstream(staging / "earlier.zip") << "earlier";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = std::string("/") + std::to_string(&c - cases.data()) + ".zip";
        server.reply("GET", path, c.reply);
        const auto archive = archiveAt(server.baseUrl() + path, contents);
        EXPECT_EQ(failureCode(archive), c.code);
        if (c.code != 0) {
            EXPECT_EQ(namesIn(staging), std::vector<std::string>{"earlier.zip"});
        }
    }
    EXPECT_EQ(http.requests().size(), 0u);
    EXPECT_EQ(other.requests().size(), 1u);
}

TEST_F(AmbrelUpdatePreparerTest, ADamagedCachedFileIsDownloadedAgain) {
    TestHttpsServer server;
    server.reply("GET", "/a.zip", bytes(contents));
    const auto archive = archiveAt(server.baseUrl() + "/a.zip", contents);
    fs::create_directories(staging);
    const fs::path destination = staging / (archive.identifier() + ".zip");
    std::ofstream(destination) << contents.substr(1) << "!";
    EXPECT_EQ(preparer.prepare(archive), destination);
    EXPECT_EQ(readAll(destination), contents);
    EXPECT_EQ(server.requests().size(), 1u);
}

TEST_F(AmbrelUpdatePreparerTest, CertificatesAreChecked) {
    TestHttpsServer server;
    server.reply("GET", "/a.zip", bytes(contents));
    const auto archive = archiveAt(server.baseUrl() + "/a.zip", contents);
    // The system's store alone does not trust the test authority.
    AmbrelUpdateTransferPolicy systemOnly;
    EXPECT_THROW((void)AmbrelUpdatePreparer(staging, systemOnly).prepare(archive), HttpTransportError);
    TestHttpsServer otherHost(TestHttpsServer::Mode::tlsOtherHost);
    otherHost.reply("GET", "/a.zip", bytes(contents));
    EXPECT_THROW((void)preparer.prepare(archiveAt(otherHost.baseUrl() + "/a.zip", contents)), HttpTransportError);
    EXPECT_FALSE(fs::exists(staging / (archive.identifier() + ".zip")));
}

TEST_F(AmbrelUpdatePreparerTest, CancellationStopsTheTransfer) {
    TestHttpsServer server;
    ScriptedReply held = bytes(contents);
    held.held = true;
    server.reply("GET", "/a.zip", held);
    const auto archive = archiveAt(server.baseUrl() + "/a.zip", contents);

    std::stop_source stopped;
    stopped.request_stop();
    EXPECT_THROW((void)preparer.prepare(archive, stopped.get_token()), AmbrelUpdateCancelled);

    std::stop_source source;
    std::thread canceller([&] {
        server.waitForRequests(1);
        source.request_stop();
    });
    EXPECT_THROW((void)preparer.prepare(archive, source.get_token()), AmbrelUpdateCancelled);
    canceller.join();
    server.release();
    EXPECT_EQ(namesIn(staging), std::vector<std::string>{});
}

}  // namespace
}  // namespace quenby::app
