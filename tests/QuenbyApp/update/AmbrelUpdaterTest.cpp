#include <gtest/gtest.h>

#include <fstream>

#include "QuenbyApp/shell/AmbrelRuntimeEnvironment.h"
#include "QuenbyApp/update/AmbrelApplicationUpdater.h"
#include "QuenbyApp/update/AmbrelUpdateError.h"
#include "QuenbyApp/update/AmbrelUpdater.h"
#include "QuenbyApp/update/UpdateFakes.h"
#include "QuenbyApp/update/UpdateSigningKey.h"
#include "QuenbyApp/update/UpdateTestData.h"
#include "QuenbyCore/foundation/Scheduler.h"
#include "support/TempDir.h"

namespace quenby::app {
namespace {

using nlohmann::json;

json configuredInfo() {
    static const std::string key = testing::UpdateSigningKey().publicKeyBase64();
    return testing::configuredUpdateInfo(key);
}

AmbrelUpdateItem item(const std::string& version, const std::string& channel = "ostra") {
    AmbrelUpdateItem announced;
    announced.feedSignatureValidated = true;
    announced.channel = channel;
    announced.fileURL = "https://downloads.example.com/Ambrel.zip";
    announced.versionString = version;
    announced.displayVersion = "0.2.0";
    return announced;
}

class AmbrelUpdaterTest : public ::testing::Test {
protected:
    std::unique_ptr<AmbrelUpdater> makeUpdater() {
        AmbrelUpdaterServices services;
        services.main = &scheduler;
        services.readInfo = [this] { return info; };
        services.cachesFolder = "/home/someone/.cache";
        services.makeDriver = [this](const AmbrelUpdateDriverSettings& settings) {
            driverSettings = settings;
            auto made = std::make_unique<testing::RecordingUpdateDriver>();
            driver = made.get();
            return made;
        };
        services.makeFramework = [this](const json&, const AmbrelUpdateConfiguration&, AmbrelUpdateUserDriver&,
                                        AmbrelUpdaterDelegate&) {
            ++frameworksMade;
            auto made = std::make_unique<testing::ScriptedUpdateFramework>(log, startError, canCheck);
            framework = made.get();
            return made;
        };
        auto updater = std::make_unique<AmbrelUpdater>(std::move(services));
        updater->onChange = [this] { ++changes; };
        return updater;
    }

    ManualClock clock;
    ManualScheduler scheduler{clock};
    json info = configuredInfo();
    std::optional<std::string> startError;
    bool canCheck = true;
    std::shared_ptr<testing::ScriptedUpdateFramework::Log> log = std::make_shared<testing::ScriptedUpdateFramework::Log>();
    testing::RecordingUpdateDriver* driver = nullptr;
    testing::ScriptedUpdateFramework* framework = nullptr;
    std::optional<AmbrelUpdateDriverSettings> driverSettings;
    int frameworksMade = 0;
    int changes = 0;
};

TEST_F(AmbrelUpdaterTest, AnUnconfiguredInstallationNeverCreatesTheFramework) {
    for (const auto& broken : {json::object(), [] {
             json i = configuredInfo();
             i["AmbrelEdition"] = "standard";
             return i;
         }()}) {
        info = broken;
        auto updater = makeUpdater();
        EXPECT_EQ(updater->state(), AmbrelUpdateState::idle);
        updater->start();
        EXPECT_EQ(updater->state(), AmbrelUpdateState::unconfigured);
        EXPECT_EQ(updater->message(), "当前安装包的更新配置不完整或渠道不匹配，请重新下载安装包。");
        EXPECT_EQ(changes, 1);
        EXPECT_EQ(frameworksMade, 0);
        EXPECT_TRUE(updater->allowedChannels().empty());
        updater->check();
        EXPECT_EQ(changes, 1);
        EXPECT_FALSE(updater->canCheckForUpdates());
        EXPECT_FALSE(updater->confirmPreparedUpdate());
        changes = 0;
    }
}

TEST_F(AmbrelUpdaterTest, StartBuildsTheDriverAndFrameworkOnceAndChecksInTheBackground) {
    auto updater = makeUpdater();
    updater->start();
    updater->start();
    EXPECT_EQ(frameworksMade, 1);
    EXPECT_EQ(log->starts, 1);
    EXPECT_EQ(log->backgroundChecks, 1);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(updater->state(), AmbrelUpdateState::idle);
    ASSERT_TRUE(driverSettings);
    EXPECT_EQ(driverSettings->channel, "ostra");
    EXPECT_EQ(driverSettings->publicKey.size(), 32u);
    EXPECT_TRUE(driverSettings->showsUserInterface);
    EXPECT_EQ(driverSettings->cacheDirectory,
              std::filesystem::path("/home/someone/.cache/com.quenby.app/PreparedUpdates/ostra"));
    EXPECT_EQ(updater->allowedChannels(), std::set<std::string>{"ostra"});
}

TEST_F(AmbrelUpdaterTest, StagingFolderWithoutAnIdentifierIsTheApplications) {
    json withoutIdentifier = configuredInfo();
    withoutIdentifier.erase("identifier");
    EXPECT_EQ(AmbrelUpdater::stagingFolderFor("/c", withoutIdentifier, "ostra"),
              std::filesystem::path("/c/com.quenby.app/PreparedUpdates/ostra"));
    withoutIdentifier["identifier"] = "../elsewhere";
    EXPECT_EQ(AmbrelUpdater::stagingFolderFor("/c", withoutIdentifier, "ostra"),
              std::filesystem::path("/c/com.quenby.app/PreparedUpdates/ostra"));
}

TEST_F(AmbrelUpdaterTest, AFrameworkThatFailsToStartStaysAndLeavesTheFailure) {
    startError = "总线不可用";
    auto updater = makeUpdater();
    updater->start();
    EXPECT_EQ(updater->state(), AmbrelUpdateState::failed);
    EXPECT_EQ(updater->message(), "更新服务启动失败：总线不可用");
    EXPECT_EQ(log->backgroundChecks, 0);
    updater->start();
    EXPECT_EQ(frameworksMade, 1);
    // check() proceeds only when the framework says it can.
    framework->setCanCheck(false);
    updater->check();
    EXPECT_EQ(log->userChecks, 0);
}

TEST_F(AmbrelUpdaterTest, CheckKeepsAPreparationUnderWayButStillAsksTheFramework) {
    auto updater = makeUpdater();
    updater->start();
    updater->check();
    EXPECT_EQ(updater->state(), AmbrelUpdateState::checking);
    EXPECT_EQ(updater->message(), "正在检查更新…");
    EXPECT_EQ(log->userChecks, 1);

    for (const auto state : {AmbrelUpdateState::downloading, AmbrelUpdateState::readyToInstall,
                             AmbrelUpdateState::installing}) {
        driver->onState(state, "driver's text");
        const int before = changes;
        updater->check();
        EXPECT_EQ(updater->state(), state);
        EXPECT_EQ(updater->message(), "driver's text");
        EXPECT_EQ(changes, before + 1);
    }
    EXPECT_EQ(log->userChecks, 4);

    framework->setCanCheck(false);
    const int before = changes;
    updater->check();
    EXPECT_EQ(log->userChecks, 4);
    EXPECT_EQ(changes, before);
}

TEST_F(AmbrelUpdaterTest, FrameworkReportsBecomeStateAndMessage) {
    auto updater = makeUpdater();
    updater->start();
    updater->didFindValidUpdate(item("1024"));
    EXPECT_EQ(updater->state(), AmbrelUpdateState::available);
    EXPECT_EQ(updater->message(), "发现版本 0.2.0，可下载并重启安装。");
    EXPECT_EQ(updater->availableUpdate(), (AmbrelUpdateManifest{"0.2.0", 1024}));
    updater->didFindValidUpdate(item("1.2"));
    EXPECT_EQ(updater->availableUpdate(), (AmbrelUpdateManifest{"0.2.0", 0}));

    updater->didAbortWithError("网络中断");
    EXPECT_EQ(updater->state(), AmbrelUpdateState::failed);
    EXPECT_EQ(updater->message(), "更新未完成：网络中断");
    EXPECT_TRUE(updater->availableUpdate().has_value());

    updater->didNotFindUpdate();
    EXPECT_EQ(updater->state(), AmbrelUpdateState::upToDate);
    EXPECT_EQ(updater->message(), "当前没有适用于此电脑的更新。");
    EXPECT_FALSE(updater->availableUpdate().has_value());
    const int before = changes;
    updater->didAbortWithError("稍后的错误");
    EXPECT_EQ(updater->state(), AmbrelUpdateState::upToDate);
    EXPECT_EQ(changes, before);
}

TEST_F(AmbrelUpdaterTest, ProceedOnlyWithTheChannelsSignedHttpsItems) {
    auto updater = makeUpdater();
    updater->start();
    EXPECT_NO_THROW(updater->shouldProceedWithUpdate(item("2")));
    std::vector<AmbrelUpdateItem> refused = {item("2", "standard"), item("2"), item("2"), item("2")};
    refused[1].fileURL = "http://downloads.example.com/Ambrel.zip";
    refused[2].feedSignatureValidated = false;
    refused[3].channel.reset();
    for (const auto& announced : refused) {
        try {
            updater->shouldProceedWithUpdate(announced);
            ADD_FAILURE() << "proceeded";
        } catch (const AmbrelUpdateError& error) {
            EXPECT_EQ(error.number(), 1);
            EXPECT_STREQ(error.what(), "更新包渠道不匹配，已保留当前版本。");
        }
    }
}

TEST_F(AmbrelUpdaterTest, DownloadAddressIsTheHandOffOnlyOnceConfirmed) {
    auto updater = makeUpdater();
    updater->start();
    AmbrelUpdateDownloadRequest request{"https://downloads.example.com/Ambrel.zip"};
    updater->willDownloadUpdate(item("2"), request);
    EXPECT_EQ(request.url, "ambrel-prepared-update://unconfirmed/update.dmg");
    driver->transport = "http://127.0.0.1:40000/abc/update.zip";
    updater->willDownloadUpdate(item("2"), request);
    EXPECT_EQ(request.url, "http://127.0.0.1:40000/abc/update.zip");
}

TEST_F(AmbrelUpdaterTest, DriverStatesAndAvailabilityChangesReachTheModel) {
    auto updater = makeUpdater();
    updater->start();
    const int before = changes;
    driver->onState(AmbrelUpdateState::readyToInstall, "更新 0.2.0 已准备好，确认后重启安装。");
    EXPECT_EQ(updater->state(), AmbrelUpdateState::readyToInstall);
    EXPECT_EQ(changes, before + 1);

    // The flag's report hops onto the main executor.
    framework->setCanCheck(false);
    EXPECT_EQ(changes, before + 1);
    scheduler.runUntilIdle();
    EXPECT_EQ(changes, before + 2);
    EXPECT_FALSE(updater->canCheckForUpdates());

    driver->confirmAnswer = true;
    EXPECT_TRUE(updater->confirmPreparedUpdate());
    updater->showUpdateInFocus();
    EXPECT_EQ(log->focusRequests, 1);

    // A report arriving after the updater's end does nothing.
    framework->setCanCheck(true);
    updater.reset();
    scheduler.runUntilIdle();
}

// The updater as the program builds it over where it runs: a build tree's own
// program says that it does not update itself, also with a valid configuration
// beside it, and builds nothing; a copy laid out below the tree is judged by
// its configuration as any copy is.
TEST(ApplicationUpdaterTest, ABuildTreeSaysThatItDoesNotUpdateItself) {
    quenby::testing::TempDir dir;
    std::ofstream(dir / "CMakeCache.txt") << "";
    const std::string noConfiguration = "当前安装包的更新配置不完整或渠道不匹配，请重新下载安装包。";
    struct Case {
        std::filesystem::path program;
        bool configured;
        std::string message;
    };
    const Case cases[] = {
        {dir / "QuenbyApp/ambrel", false, AmbrelUpdater::buildTreeMessage},
        {dir / "QuenbyApp/ambrel", true, AmbrelUpdater::buildTreeMessage},
        {dir / "stage/bin/ambrel", false, noConfiguration},
    };
    for (const auto& c : cases) {
        std::filesystem::create_directories(c.program.parent_path());
        const auto infoFile = AmbrelUpdateConfiguration::infoFileOf(c.program);
        std::filesystem::remove(infoFile);
        if (c.configured) std::ofstream(infoFile) << configuredInfo().dump();
        ManualClock clock;
        ManualScheduler main{clock};
        const AmbrelRuntimeEnvironment environment({c.program, dir / "home", dir / "home/.local/share"});
        const auto updater = makeApplicationUpdater(main, environment, nullptr, {});
        int changes = 0;
        updater->onChange = [&] { ++changes; };
        updater->start();
        EXPECT_EQ(updater->state(), AmbrelUpdateState::unconfigured) << c.program;
        EXPECT_EQ(updater->message(), c.message) << c.program;
        EXPECT_FALSE(updater->configuration()) << c.program;
        EXPECT_FALSE(updater->canCheckForUpdates()) << c.program;
        EXPECT_EQ(changes, 1) << c.program;
    }
}

}  // namespace
}  // namespace quenby::app
