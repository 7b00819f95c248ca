#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <thread>

#include <filesystem>
#include <fstream>
#include <map>

#include "QuenbyApp/update/AmbrelUpdateDriver.h"
#include "QuenbyApp/update/AmbrelUpdateInstaller.h"
#include "QuenbyApp/update/AmbrelUpdatePreparer.h"
#include "QuenbyApp/update/AmbrelUpdater.h"
#include "QuenbyApp/update/SignedFeedUpdateFramework.h"
#include "QuenbyApp/update/UpdateFakes.h"
#include "QuenbyApp/update/UpdateSigningKey.h"
#include "QuenbyCore/foundation/Scheduler.h"
#include "QuenbyApp/update/UpdateTestData.h"
#include "support/TempDir.h"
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

    std::unique_ptr<AmbrelUpdater> makeUpdater(std::shared_ptr<AmbrelUpdateInstallStep> step = nullptr) {
        if (step) installStep = std::move(step);
        AmbrelUpdaterServices services;
        services.main = &scheduler;
        services.readInfo = [this] { return info; };
        services.cachesFolder = "/nonexistent-cache";
        services.makeDriver = [this](const AmbrelUpdateDriverSettings& settings) -> std::unique_ptr<AmbrelPreparingUserDriver> {
            auto made = std::make_unique<testing::RecordingUpdateDriver>();
            driver = made.get();
            if (!withApplicationDriver) return made;
            // The application's driver, downloading from the test server into
            // a staging folder of its own; the recording one stands for the
            // framework's standard driver.
            AmbrelUpdateDriverServices driverServices;
            driverServices.main = &scheduler;
            driverServices.standard = std::move(made);
            AmbrelUpdateTransferPolicy policy = AmbrelUpdateTransferPolicy::standard();
            policy.extraAuthorityFile = testing::testCertificateFiles().authority.string();
            driverServices.prepare = [preparer = AmbrelUpdatePreparer(staging / "ostra", policy)](
                                         const AmbrelUpdateArchive& archive, std::stop_token stop) {
                return preparer.prepare(archive, stop);
            };
            return std::make_unique<AmbrelUpdateDriver>(settings, std::move(driverServices));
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
    testing::TempDir staging;
    bool withApplicationDriver = false;
    ManualClock clock;
    ManualScheduler scheduler{clock};
    json info;
    testing::RecordingUpdateDriver* driver = nullptr;
    std::shared_ptr<AmbrelUpdateInstallStep> installStep = std::make_shared<RecordingInstallStep>();
    RecordingInstallStep& recordingStep() { return static_cast<RecordingInstallStep&>(*installStep); }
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

// An archive that does not verify is downloaded once for its build: pressing
// the button again says so at once, and nothing offers the update any more. A
// feed that is itself refused withdraws what the one before it offered.
TEST_F(SignedFeedUpdateFrameworkTest, ARefusedArchiveIsFetchedOnceAndARefusedFeedWithdrawsTheOffer) {
    withApplicationDriver = true;
    json item = updateFeedItem("ostra", "4");
    item["url"] = server.baseUrl() + "/Ambrel-4.zip";
    item["edSignature"] = key.signBase64(std::string(1000, 'y'));  // the bytes it should have been
    serveFeed({item}, key);
    ScriptedReply archive;
    archive.body = std::string(1000, 'z');
    server.reply("GET", "/Ambrel-4.zip", archive);
    const auto archiveFetches = [&] {
        const auto requests = server.requests();
        return std::count_if(requests.begin(), requests.end(),
                             [](const auto& request) { return request.target == "/Ambrel-4.zip"; });
    };
    const char* refused = "更新准备失败：更新包校验失败，已保留当前版本。";

    auto updater = makeUpdater();
    updater->start();
    ASSERT_TRUE(runUntil([&] { return updater->state() == AmbrelUpdateState::failed; }));
    EXPECT_EQ(updater->message(), refused);
    EXPECT_EQ(updater->availableUpdate(), std::nullopt) << "an update that cannot be installed is not offered";
    EXPECT_EQ(archiveFetches(), 1);

    for (int press = 0; press < 2; ++press) {
        updater->check();
        EXPECT_EQ(updater->state(), AmbrelUpdateState::checking);
        ASSERT_TRUE(runUntil([&] { return updater->state() == AmbrelUpdateState::failed; }));
        EXPECT_EQ(updater->message(), refused);
        EXPECT_EQ(updater->availableUpdate(), std::nullopt);
        ASSERT_TRUE(runUntil([&] { return updater->canCheckForUpdates(); }));
    }
    EXPECT_EQ(archiveFetches(), 1) << "the refused archive is never fetched again";

    // A good feed offers build 5; the next feed does not verify: the offer goes.
    json next = updateFeedItem("ostra", "5");
    next["url"] = server.baseUrl() + "/Ambrel-5.zip";
    serveFeed({next}, key);
    updater->check();
    ASSERT_TRUE(runUntil([&] { return updater->availableUpdate().has_value(); }));
    EXPECT_EQ(updater->availableUpdate(), (AmbrelUpdateManifest{"0.5.0", 5}));
    ASSERT_TRUE(runUntil([&] { return updater->state() == AmbrelUpdateState::failed; }));  // its archive is missing
    ASSERT_TRUE(runUntil([&] { return updater->canCheckForUpdates(); }));
    EXPECT_EQ(updater->availableUpdate(), (AmbrelUpdateManifest{"0.5.0", 5})) << "a failed download keeps the offer";
    const testing::UpdateSigningKey otherKey;
    serveFeed({next}, otherKey);
    updater->check();
    ASSERT_TRUE(runUntil([&] { return updater->message() == "更新未完成：更新包信息或签名无效，已保留当前版本。"; }));
    EXPECT_EQ(updater->availableUpdate(), std::nullopt);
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
    EXPECT_EQ(recordingStep().recorded(),
              std::vector<std::string>{"extract 4 http://127.0.0.1:4567/handoff/update.zip"});
    driver->pendingReply(AmbrelUpdateChoice::install);
    EXPECT_EQ(recordingStep().recorded().back(), "install /tmp/extracted");
    EXPECT_EQ(driver->calls.back(), "dismiss");

    // Another answer to the last question removes the extracted copy.
    updater->check();
    ASSERT_TRUE(runUntilCalled("found 4 user"));
    driver->transport.reset();
    driver->pendingReply(AmbrelUpdateChoice::install);
    ASSERT_TRUE(runUntil([&] { return recordingStep().recorded().size() == 3; }));
    EXPECT_EQ(recordingStep().recorded()[2], "extract 4 ambrel-prepared-update://unconfirmed/update.dmg");
    ASSERT_TRUE(runUntil([&] { return driver->calls.back() == "readyToInstall"; }));
    driver->pendingReply(AmbrelUpdateChoice::skip);
    EXPECT_EQ(recordingStep().recorded().back(), "discard /tmp/extracted");
}

// Every file below `root` with its contents.
std::map<std::string, std::string> filesBelow(const std::filesystem::path& root) {
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        std::ifstream in(entry.path(), std::ios::binary);
        files[entry.path().lexically_relative(root).string()] =
            entry.is_regular_file() ? std::string(std::istreambuf_iterator<char>(in), {}) : "folder";
    }
    return files;
}

TEST_F(SignedFeedUpdateFrameworkTest, ConfirmingAnUpdateOfACopyInASharedPrefixLeavesThePrefixAndSaysWhy) {
    // The copy laid out in ~/.local beside another program and the data root.
    quenby::testing::TempDir dir;
    const std::filesystem::path prefix = dir / "home/.local";
    const auto write = [](const std::filesystem::path& path, const std::string& text) {
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << text;
    };
    write(prefix / "bin/ambrel", "#!/bin/sh\n");
    write(prefix / "bin/ambrel-info.json", info.dump());
    write(prefix / "share/applications/com.quenby.app.desktop", "[Desktop Entry]\n");
    write(prefix / "bin/other-tool", "#!/bin/sh\n");
    write(prefix / "share/Quenby/memories/today.json", "{}");
    const auto before = filesBelow(dir / "home");
    auto installer = std::make_shared<AmbrelUpdateInstaller>(AmbrelUpdateInstallSettings{
        .runningCopy = prefix, .installedCopy = prefix / "opt/Ambrel", .identifier = "com.quenby.app"});

    // Even an updater that did not ask at start (the other files came later):
    // the confirmed install step refuses before it fetches anything.
    serveFeed({updateFeedItem("ostra", "4")}, key);
    auto updater = makeUpdater(installer);
    updater->start();
    ASSERT_TRUE(runUntilCalled("found 4 background"));
    driver->transport = "http://127.0.0.1:4567/handoff/update.zip";
    driver->pendingReply(AmbrelUpdateChoice::install);
    const std::string why =
        "此副本所在的文件夹还存放着其他文件，不能自行更新。请用新安装包重新安装，或把Ambrel安装到 "
        "~/.local/opt/Ambrel 后再检查更新。";
    ASSERT_TRUE(runUntilCalled("error " + why));
    EXPECT_EQ(updater->state(), AmbrelUpdateState::failed);
    EXPECT_EQ(updater->message(), "更新未完成：" + why);
    EXPECT_EQ(filesBelow(dir / "home"), before);

    // An updater that knows at start never checks, and says so.
    AmbrelUpdaterServices services;
    services.main = &scheduler;
    services.readInfo = [this] { return info; };
    services.installRefusal = [installer]() -> std::optional<std::string> { return installer->refusal()->what(); };
    services.makeDriver = [](const AmbrelUpdateDriverSettings&) {
        return std::make_unique<testing::RecordingUpdateDriver>();
    };
    int frameworks = 0;
    services.makeFramework = [&](const json&, const AmbrelUpdateConfiguration&, AmbrelUpdateUserDriver&,
                                 AmbrelUpdaterDelegate&) -> std::unique_ptr<AmbrelUpdateFramework> {
        ++frameworks;
        return nullptr;
    };
    AmbrelUpdater refusing(std::move(services));
    refusing.start();
    EXPECT_EQ(refusing.state(), AmbrelUpdateState::unconfigured);
    EXPECT_EQ(refusing.message(), why);
    EXPECT_FALSE(refusing.configuration());
    refusing.check();
    EXPECT_FALSE(refusing.canCheckForUpdates());
    EXPECT_FALSE(refusing.confirmPreparedUpdate());
    EXPECT_EQ(frameworks, 0);
    EXPECT_EQ(filesBelow(dir / "home"), before);
}

}  // namespace
}  // namespace quenby::app
