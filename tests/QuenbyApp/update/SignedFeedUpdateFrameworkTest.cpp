#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <thread>

#include "QuenbyApp/update/AmbrelUpdater.h"
#include "QuenbyApp/update/SignedFeedUpdateFramework.h"
#include "QuenbyApp/update/UpdateFakes.h"
#include "QuenbyApp/update/UpdateSigningKey.h"
#include "QuenbyCore/foundation/Scheduler.h"
#include "QuenbyApp/update/UpdateTestData.h"
#include "support/TestHttpsServer.h"

namespace quenby::app {
namespace {

using nlohmann::json;
using testing::ScriptedReply;

using testing::updateFeedItem;

class RecordingInstallStep final : public AmbrelUpdateInstallStep {
public:
    std::filesystem::path extract(const AmbrelUpdateItem& item, const std::string& address, std::stop_token) override {
        std::lock_guard lock(mutex);
        calls.push_back("extract " + item.versionString + " " + address);
        return "/tmp/extracted";
    }
    void discard(const std::filesystem::path& extracted) override {
        std::lock_guard lock(mutex);
        calls.push_back("discard " + extracted.string());
    }
    void installAndRelaunch(const std::filesystem::path& extracted) override {
        std::lock_guard lock(mutex);
        calls.push_back("install " + extracted.string());
    }
    std::vector<std::string> recorded() {
        std::lock_guard lock(mutex);
        return calls;
    }

private:
    std::mutex mutex;
    std::vector<std::string> calls;
};

class SignedFeedUpdateFrameworkTest : public ::testing::Test {
protected:
    SignedFeedUpdateFrameworkTest() {
        info = testing::configuredUpdateInfo(key.publicKeyBase64(), server.baseUrl() + "/ostra/feed.json", "2");
    }

    void serveFeed(const std::vector<json>& items, const testing::UpdateSigningKey& signer) {
        const std::string feed = json{{"items", items}}.dump();
        server.reply("GET", "/ostra/feed.json", ScriptedReply::json(200, feed));
        ScriptedReply signature;
        signature.body = signer.signBase64(feed);
        server.reply("GET", "/ostra/feed.json.sig", signature);
    }

    std::unique_ptr<AmbrelUpdater> makeUpdater() {
        AmbrelUpdaterServices services;
        services.main = &scheduler;
        services.readInfo = [this] { return info; };
        services.cachesFolder = "/nonexistent-cache";
        services.makeDriver = [this](const AmbrelUpdateDriverSettings&) {
            auto made = std::make_unique<testing::RecordingUpdateDriver>();
            driver = made.get();
            return made;
        };
        services.makeFramework = [this](const json& bundle, const AmbrelUpdateConfiguration& configuration,
                                        AmbrelUpdateUserDriver& userDriver, AmbrelUpdaterDelegate& delegate) {
            SignedFeedUpdateSettings settings;
            settings.main = &scheduler;
            settings.policy.extraAuthorityFile = testing::testCertificateFiles().authority.string();
            settings.installStep = installStep;
            return std::make_unique<SignedFeedUpdateFramework>(settings, bundle, configuration, userDriver, delegate);
        };
        return std::make_unique<AmbrelUpdater>(std::move(services));
    }

    // Runs the main executor until `done` holds; the feed arrives from a worker thread.
    bool runUntil(const std::function<bool()>& done) {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < limit) {
            scheduler.runUntilIdle();
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }
    bool runUntilCalled(const std::string& call) {
        return runUntil([&] {
            return driver && std::find(driver->calls.begin(), driver->calls.end(), call) != driver->calls.end();
        });
    }

    testing::UpdateSigningKey key;
    testing::TestHttpsServer server;
    ManualClock clock;
    ManualScheduler scheduler{clock};
    json info;
    testing::RecordingUpdateDriver* driver = nullptr;
    std::shared_ptr<RecordingInstallStep> installStep = std::make_shared<RecordingInstallStep>();
};

TEST_F(SignedFeedUpdateFrameworkTest, AnnouncesTheHighestNewerBuildOfTheChannel) {
    serveFeed({updateFeedItem("ostra", "1"), updateFeedItem("ostra", "2"), updateFeedItem("standard", "9"), updateFeedItem("ostra", "4"),
               updateFeedItem("ostra", "3")},
              key);
    auto updater = makeUpdater();
    updater->start();
    EXPECT_FALSE(updater->canCheckForUpdates());  // the feed is being fetched
    ASSERT_TRUE(runUntilCalled("found 4 background"));
    EXPECT_EQ(updater->state(), AmbrelUpdateState::available);
    EXPECT_EQ(updater->availableUpdate(), (AmbrelUpdateManifest{"0.4.0", 4}));
    EXPECT_TRUE(updater->canCheckForUpdates());

    // While the answer is awaited, a user's check or a second launch brings it into focus.
    updater->check();
    updater->showUpdateInFocus();
    EXPECT_EQ(std::count(driver->calls.begin(), driver->calls.end(), "focus"), 2);
    EXPECT_EQ(server.requests().size(), 2u);

    driver->pendingReply(AmbrelUpdateChoice::dismiss);
    EXPECT_EQ(driver->calls.back(), "dismiss");
    // The next check is a new cycle.
    updater->check();
    ASSERT_TRUE(runUntilCalled("found 4 user"));
}

TEST_F(SignedFeedUpdateFrameworkTest, OlderAndEqualBuildsAreNeverOffered) {
    serveFeed({updateFeedItem("ostra", "1"), updateFeedItem("ostra", "2"), updateFeedItem("standard", "7")}, key);
    auto updater = makeUpdater();
    updater->start();
    ASSERT_TRUE(runUntilCalled("dismiss"));
    EXPECT_EQ(driver->calls, (std::vector<std::string>{"notFound", "dismiss"}));
    EXPECT_EQ(updater->state(), AmbrelUpdateState::upToDate);
    EXPECT_EQ(updater->message(), "当前没有适用于此电脑的更新。");
}

TEST_F(SignedFeedUpdateFrameworkTest, ABadSignatureEndsTheCycleWithTheItemError) {
    const testing::UpdateSigningKey otherKey;
    serveFeed({updateFeedItem("ostra", "4")}, otherKey);
    auto updater = makeUpdater();
    updater->start();
    ASSERT_TRUE(runUntilCalled("dismiss"));
    EXPECT_EQ(updater->state(), AmbrelUpdateState::failed);
    EXPECT_EQ(updater->message(), "更新未完成：更新包信息或签名无效，已保留当前版本。");
    EXPECT_EQ(driver->calls.front(), "error 更新包信息或签名无效，已保留当前版本。");
    EXPECT_TRUE(updater->canCheckForUpdates());
}

TEST_F(SignedFeedUpdateFrameworkTest, ChecksAgainEveryDay) {
    serveFeed({}, key);
    auto updater = makeUpdater();
    updater->start();
    ASSERT_TRUE(runUntilCalled("dismiss"));
    EXPECT_EQ(server.requests().size(), 2u);
    scheduler.advance(24 * 60 * 60 - 1);
    EXPECT_EQ(server.requests().size(), 2u);
    scheduler.advance(1);
    ASSERT_TRUE(runUntil([&] { return std::count(driver->calls.begin(), driver->calls.end(), "dismiss") == 2; }));
    EXPECT_EQ(server.requests().size(), 4u);
}

TEST_F(SignedFeedUpdateFrameworkTest, InstallRunsTheStepFromTheDelegatesAddressAfterTheLastQuestion) {
    serveFeed({updateFeedItem("ostra", "4")}, key);
    auto updater = makeUpdater();
    updater->start();
    ASSERT_TRUE(runUntilCalled("found 4 background"));
    driver->transport = "http://127.0.0.1:4567/handoff/update.zip";
    driver->pendingReply(AmbrelUpdateChoice::install);
    ASSERT_TRUE(runUntilCalled("readyToInstall"));
    EXPECT_EQ(installStep->recorded(),
              std::vector<std::string>{"extract 4 http://127.0.0.1:4567/handoff/update.zip"});
    driver->pendingReply(AmbrelUpdateChoice::install);
    EXPECT_EQ(installStep->recorded().back(), "install /tmp/extracted");
    EXPECT_EQ(driver->calls.back(), "dismiss");

    // Another answer to the last question removes the extracted copy.
    updater->check();
    ASSERT_TRUE(runUntilCalled("found 4 user"));
    driver->transport.reset();
    driver->pendingReply(AmbrelUpdateChoice::install);
    ASSERT_TRUE(runUntil([&] { return installStep->recorded().size() == 3; }));
    EXPECT_EQ(installStep->recorded()[2], "extract 4 ambrel-prepared-update://unconfirmed/update.dmg");
    ASSERT_TRUE(runUntil([&] { return driver->calls.back() == "readyToInstall"; }));
    driver->pendingReply(AmbrelUpdateChoice::skip);
    EXPECT_EQ(installStep->recorded().back(), "discard /tmp/extracted");
}

}  // namespace
}  // namespace quenby::app
