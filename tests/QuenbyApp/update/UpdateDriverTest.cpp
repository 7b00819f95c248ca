// The update driver on a fake framework: this test plays the framework's
// calls, the preparation and the background runner are fakes run by hand, and
// the main executor is virtual. The prompt is its logic without a window.

#include <gtest/gtest.h>

#include <fstream>

#include "QuenbyApp/update/AmbrelUpdateDriver.h"
#include "QuenbyApp/update/AmbrelUpdateError.h"
#include "QuenbyCore/foundation/Scheduler.h"
#include "UpdateInstallTestSupport.h"
#include "support/LoopbackClient.h"
#include "support/TempDir.h"

using namespace quenby;
using namespace quenby::app;
using namespace quenby::app::update_testing;
namespace fs = std::filesystem;

namespace {

// The standard driver: records what reaches it.
struct RecordingStandardDriver final : AmbrelUpdateUserDriver {
    std::vector<std::string>& calls;
    explicit RecordingStandardDriver(std::vector<std::string>& c) : calls(c) {}
    void showUserInitiatedUpdateCheck(std::function<void()>) override { calls.push_back("check"); }
    void showUpdateFound(const AmbrelUpdateItem&, bool, AmbrelUpdateReply reply) override {
        calls.push_back("found");
        reply(AmbrelUpdateChoice::dismiss);
    }
    void showUpdateNotFound(const std::string&, AmbrelUpdateAcknowledgement a) override {
        calls.push_back("notFound");
        a();
    }
    void showUpdaterError(const std::string&, AmbrelUpdateAcknowledgement a) override {
        calls.push_back("error");
        a();
    }
    void showDownloadInitiated(std::function<void()>) override { calls.push_back("download"); }
    void showDownloadDidReceiveExpectedContentLength(std::uint64_t) override {}
    void showDownloadDidReceiveData(std::uint64_t) override {}
    void showDownloadDidStartExtractingUpdate() override {}
    void showExtractionReceivedProgress(double) override {}
    void showReadyToInstallAndRelaunch(AmbrelUpdateReply) override { calls.push_back("ready"); }
    void showInstallingUpdate(bool, std::function<void()>) override { calls.push_back("installing"); }
    void showUpdateInstalledAndRelaunched(bool, AmbrelUpdateAcknowledgement) override {}
    void showUpdateInFocus() override { calls.push_back("focus"); }
    void dismissUpdateInstallation() override { calls.push_back("dismiss"); }
};

struct Driver : ::testing::Test {
    quenby::testing::TempDir dir;
    ManualClock clock;
    ManualScheduler main{clock};
    TestSigner signer;
    std::vector<std::string> standardCalls;
    std::vector<std::function<void()>> jobs;
    std::vector<std::pair<AmbrelUpdateState, std::string>> reports;
    std::vector<std::string> prepared;  // identifiers asked for
    std::optional<std::string> preparationFailure;
    std::optional<AmbrelUpdateError::Code> preparationRefusal;
    int withdrawals = 0;
    std::unique_ptr<AmbrelUpdateDriver> driver = make(true);

    std::unique_ptr<AmbrelUpdateDriver> make(bool showsUserInterface) {
        AmbrelUpdateDriverSettings settings;
        settings.publicKey = signer.publicKey();
        settings.channel = "ostra";
        settings.cacheDirectory = dir / "staging";
        settings.showsUserInterface = showsUserInterface;
        AmbrelUpdateDriverServices services;
        services.main = &main;
        services.standard = std::make_unique<RecordingStandardDriver>(standardCalls);
        services.runInBackground = [this](std::function<void()> job) { jobs.push_back(std::move(job)); };
        services.prepare = [this](const AmbrelUpdateArchive& archive, std::stop_token stop) {
            prepared.push_back(archive.identifier());
            if (stop.stop_requested()) throw AmbrelUpdateCancelled();
            if (preparationRefusal) throw AmbrelUpdateError(*preparationRefusal);
            if (preparationFailure) throw std::runtime_error(*preparationFailure);
            return dir / "staging" / (archive.identifier() + ".zip");
        };
        auto made = std::make_unique<AmbrelUpdateDriver>(settings, std::move(services));
        made->setOnStateChange([this](AmbrelUpdateState state, const std::string& message) {
            reports.emplace_back(state, message);
        });
        made->setOnOfferWithdrawn([this] { ++withdrawals; });
        return made;
    }

    // An item whose archive lies in the staging folder already.
    AmbrelUpdateItem item(const std::string& contents, const std::string& version = "0.2.0",
                          const std::string& build = "2") {
        AmbrelUpdateItem made = signedItem(signer, contents, "https://updates.example.com/Ambrel-" + build + ".zip",
                                           build, version);
        made.itemDescription = "<ul><li>更快的记忆</li><li>修复 &amp;lt;崩溃&amp;gt;</li></ul>";
        const AmbrelUpdateArchive archive(made, signer.publicKey(), "ostra");
        fs::create_directories(dir / "staging");
        std::ofstream(dir / "staging" / (archive.identifier() + ".zip"), std::ios::binary) << contents;
        return made;
    }

    // Runs the background jobs queued so far, then what they posted.
    void settle() {
        while (!jobs.empty()) {
            auto queued = std::move(jobs);
            jobs.clear();
            for (auto& job : queued) job();
            main.runUntilIdle();
        }
        main.runUntilIdle();
    }

    struct Replies {
        std::vector<AmbrelUpdateChoice> choices;
        AmbrelUpdateReply reply() {
            return [this](AmbrelUpdateChoice choice) { choices.push_back(choice); };
        }
    };

    AmbrelUpdateState lastState() const { return reports.back().first; }
    const std::string& lastMessage() const { return reports.back().second; }
};

}  // namespace

TEST_F(Driver, ABackgroundCheckPreparesSilentlyAndTheUpdateButtonInstalls) {
    Replies replies;
    const auto found = item("archive one");
    driver->showUpdateFound(found, false, replies.reply());
    EXPECT_EQ(lastState(), AmbrelUpdateState::downloading);
    EXPECT_EQ(lastMessage(), "正在后台下载更新 0.2.0…");
    EXPECT_FALSE(driver->prompt().shown());
    settle();
    EXPECT_EQ(lastState(), AmbrelUpdateState::readyToInstall);
    EXPECT_EQ(lastMessage(), "更新 0.2.0 已准备好，确认后重启安装。");
    EXPECT_FALSE(driver->prompt().shown());
    EXPECT_TRUE(replies.choices.empty());
    EXPECT_FALSE(driver->preparedTransport(found));

    EXPECT_TRUE(driver->confirmPreparedUpdate());
    EXPECT_EQ(lastState(), AmbrelUpdateState::installing);
    EXPECT_EQ(lastMessage(), "正在安装更新，完成后会重新打开Ambrel。");
    settle();
    ASSERT_EQ(replies.choices, std::vector{AmbrelUpdateChoice::install});
    const auto address = driver->preparedTransport(found);
    ASSERT_TRUE(address);
    // The framework's download then gets the archive from the hand-off server.
    const std::string path = address->substr(address->find('/', 7));
    quenby::testing::LoopbackClient client(static_cast<uint16_t>(std::stoi(address->substr(17))));
    client.send("GET " + path + " HTTP/1.1\r\n\r\n");
    const auto reply = client.readToEnd();
    ASSERT_TRUE(reply);
    EXPECT_TRUE(reply->ends_with("\r\n\r\narchive one"));

    AmbrelUpdateChoice ready = AmbrelUpdateChoice::dismiss;
    driver->showReadyToInstallAndRelaunch([&](AmbrelUpdateChoice c) { ready = c; });
    EXPECT_EQ(ready, AmbrelUpdateChoice::install);
    driver->dismissUpdateInstallation();
    EXPECT_FALSE(driver->transport());
    EXPECT_FALSE(driver->preparedTransport(found));
}

TEST_F(Driver, AUserCheckShowsTheDownloadThenTheReadyPrompt) {
    Replies replies;
    driver->showUserInitiatedUpdateCheck([] {});
    driver->showUpdateFound(item("archive"), true, replies.reply());
    ASSERT_TRUE(driver->prompt().shown());
    EXPECT_EQ(driver->prompt().shown()->messageText, "正在下载更新 0.2.0");
    EXPECT_EQ(driver->prompt().shown()->informativeText,
              "下载会在后台继续，你可以先做其他工作。\n\n更快的记忆\n修复 &lt;崩溃&gt;");
    EXPECT_FALSE(driver->prompt().shown()->installEnabled);
    EXPECT_EQ(driver->prompt().shown()->laterTitle, "后台继续");
    settle();
    ASSERT_TRUE(driver->prompt().shown());
    EXPECT_EQ(driver->prompt().shown()->messageText, "更新 0.2.0 已准备好");
    EXPECT_TRUE(driver->prompt().shown()->installEnabled);
    EXPECT_EQ(driver->prompt().shown()->laterTitle, "稍后");

    driver->prompt().installNow();
    EXPECT_FALSE(driver->prompt().shown());
    settle();
    EXPECT_EQ(replies.choices, std::vector{AmbrelUpdateChoice::install});
}

TEST_F(Driver, LaterAnswersDismissOnlyWhenReady) {
    Replies replies;
    driver->showUpdateFound(item("archive"), true, replies.reply());
    driver->prompt().later();  // "后台继续": only hides
    EXPECT_FALSE(driver->prompt().shown());
    EXPECT_TRUE(replies.choices.empty());
    EXPECT_TRUE(driver->hasPendingChoice());
    settle();
    ASSERT_TRUE(driver->prompt().shown());
    driver->prompt().later();  // "稍后"
    EXPECT_EQ(replies.choices, std::vector{AmbrelUpdateChoice::dismiss});
    EXPECT_FALSE(driver->hasPendingChoice());
}

TEST_F(Driver, ANewerAnnouncementVoidsTheFirstPreparation) {
    Replies first, second;
    const auto one = item("archive one", "0.2.0", "2");
    const auto two = item("archive two", "0.3.0", "3");
    driver->showUpdateFound(one, false, first.reply());
    driver->showUpdateFound(two, false, second.reply());
    settle();
    EXPECT_TRUE(first.choices.empty());  // dropped unanswered
    EXPECT_EQ(lastMessage(), "更新 0.3.0 已准备好，确认后重启安装。");
    EXPECT_EQ(driver->lastReadyIdentifier(), AmbrelUpdateArchive(two, signer.publicKey(), "ostra").identifier());
    EXPECT_EQ(std::count_if(reports.begin(), reports.end(),
                            [](const auto& r) { return r.first == AmbrelUpdateState::readyToInstall; }),
              1);
}

TEST_F(Driver, AConfirmationAfterDismissalInstallsTheSameArchiveWhenAnnouncedAgain) {
    Replies first, again;
    const auto found = item("archive");
    driver->showUpdateFound(found, false, first.reply());
    settle();
    driver->dismissUpdateInstallation();
    EXPECT_FALSE(driver->confirmPreparedUpdate());
    EXPECT_EQ(driver->requestedIdentifier(), driver->lastReadyIdentifier());

    driver->showUpdateFound(found, true, again.reply());
    settle();
    EXPECT_EQ(lastState(), AmbrelUpdateState::installing);
    EXPECT_FALSE(driver->prompt().shown());
    EXPECT_EQ(again.choices, std::vector{AmbrelUpdateChoice::install});
    EXPECT_FALSE(driver->requestedIdentifier());
}

TEST_F(Driver, RefusalsAndFailuresAnswerDismiss) {
    {
        SCOPED_TRACE("an item that breaks an acceptance rule");
        Replies replies;
        auto bad = item("archive");
        bad.fileURL = "http://updates.example.com/Ambrel-2.zip";
        driver->showUpdateFound(bad, true, replies.reply());
        EXPECT_EQ(lastState(), AmbrelUpdateState::failed);
        EXPECT_EQ(lastMessage(), "更新包信息或签名无效，已保留当前版本。");
        EXPECT_EQ(replies.choices, std::vector{AmbrelUpdateChoice::dismiss});
        EXPECT_TRUE(jobs.empty());
    }
    {
        SCOPED_TRACE("a failed preparation");
        Replies replies;
        preparationFailure = "网络不可用";
        driver->showUpdateFound(item("archive"), true, replies.reply());
        settle();
        EXPECT_EQ(lastMessage(), "更新准备失败：网络不可用");
        EXPECT_FALSE(driver->prompt().shown());
        EXPECT_EQ(replies.choices, std::vector{AmbrelUpdateChoice::dismiss});
        preparationFailure.reset();
    }
    {
        SCOPED_TRACE("an archive changed before the hand-over");
        Replies replies;
        const auto found = item("archive");
        driver->showUpdateFound(found, false, replies.reply());
        settle();
        const AmbrelUpdateArchive archive(found, signer.publicKey(), "ostra");
        std::ofstream(dir / "staging" / (archive.identifier() + ".zip"), std::ios::binary) << "archivf";
        EXPECT_TRUE(driver->confirmPreparedUpdate());
        settle();
        EXPECT_EQ(lastMessage(), "更新安装准备失败：更新包校验失败，已保留当前版本。");
        EXPECT_EQ(replies.choices, std::vector{AmbrelUpdateChoice::dismiss});
        EXPECT_FALSE(driver->confirmedIdentifier());
        AmbrelUpdateChoice ready = AmbrelUpdateChoice::install;
        driver->showReadyToInstallAndRelaunch([&](AmbrelUpdateChoice c) { ready = c; });
        EXPECT_EQ(ready, AmbrelUpdateChoice::skip);
    }
}

// Only an archive whose bytes failed their check is refused for good: the
// same archive announced again is not fetched, and the offer is withdrawn each
// time. Any other failure (the network, the server) is tried again.
TEST_F(Driver, AnArchiveThatFailedItsCheckIsNeverFetchedAgain) {
    const struct {
        const char* name;
        std::optional<AmbrelUpdateError::Code> refusal;
        std::optional<std::string> failure;
        const char* message;
        bool fetchedAgain;
    } cases[] = {
        {"the bytes do not verify", AmbrelUpdateError::Code::verificationFailed, std::nullopt,
         "更新准备失败：更新包校验失败，已保留当前版本。", false},
        {"the server does not serve it", AmbrelUpdateError::Code::downloadUnavailable, std::nullopt,
         "更新准备失败：更新下载暂时不可用，请稍后重试。", true},
        {"the network fails", std::nullopt, "网络不可用", "更新准备失败：网络不可用", true},
    };
    int build = 2;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        driver = make(true);
        preparationRefusal = c.refusal;
        preparationFailure = c.failure;
        withdrawals = 0;
        prepared.clear();
        const auto found = item("archive " + std::to_string(build), "0.2.0", std::to_string(build));
        ++build;
        for (int announcement = 0; announcement < 2; ++announcement) {
            Replies replies;
            driver->showUpdateFound(found, true, replies.reply());
            settle();
            EXPECT_EQ(lastState(), AmbrelUpdateState::failed);
            EXPECT_EQ(lastMessage(), c.message);
            EXPECT_EQ(replies.choices, std::vector{AmbrelUpdateChoice::dismiss});
            EXPECT_FALSE(driver->prompt().shown());
            driver->dismissUpdateInstallation();
        }
        EXPECT_EQ(prepared.size(), c.fetchedAgain ? 2u : 1u);
        EXPECT_EQ(withdrawals, c.fetchedAgain ? 0 : 2);
    }
    preparationRefusal.reset();
    preparationFailure.reset();
}

TEST_F(Driver, ADismissalVoidsAHandOverStillStarting) {
    Replies replies;
    driver->showUpdateFound(item("archive"), false, replies.reply());
    settle();
    EXPECT_TRUE(driver->confirmPreparedUpdate());
    driver->dismissUpdateInstallation();
    settle();
    EXPECT_TRUE(replies.choices.empty());
    EXPECT_FALSE(driver->transport());
}

TEST_F(Driver, ADismissalLeavesStoppingTheServerToTheBackground) {
    Replies replies;
    const auto found = item("archive one");
    driver->showUpdateFound(found, false, replies.reply());
    settle();
    EXPECT_TRUE(driver->confirmPreparedUpdate());
    settle();
    const auto address = driver->preparedTransport(found);
    ASSERT_TRUE(address);
    const auto port = static_cast<uint16_t>(std::stoi(address->substr(17)));
    const std::string request = "GET " + address->substr(address->find('/', 7)) + " HTTP/1.1\r\n\r\n";

    // Stopping joins the server's thread, which may be reading and verifying
    // an archive of up to 256 MiB: the main thread only hands it over.
    driver->dismissUpdateInstallation();
    EXPECT_FALSE(driver->transport());
    EXPECT_FALSE(driver->preparedTransport(found));
    ASSERT_EQ(jobs.size(), 1u);
    {
        quenby::testing::LoopbackClient client(port);
        ASSERT_TRUE(client.connected()) << "stopped on the main thread";
        client.send(request);
        const auto reply = client.readToEnd();
        ASSERT_TRUE(reply);
        EXPECT_TRUE(reply->ends_with("\r\n\r\narchive one"));
    }
    settle();
    EXPECT_FALSE(quenby::testing::LoopbackClient(port).connected());
    EXPECT_TRUE(replies.choices == std::vector{AmbrelUpdateChoice::install});
}

// The staging folder keeps a prepared archive for the next announcement of
// its update, until that update is installed: then the archive goes, once its
// server is down, away from the main thread.
TEST_F(Driver, OnlyAnInstalledArchiveLeavesTheStagingFolder) {
    const auto confirmedAndReady = [&](const AmbrelUpdateItem& found, Replies& replies) {
        driver->showUpdateFound(found, false, replies.reply());
        settle();
        EXPECT_TRUE(driver->confirmPreparedUpdate());
        settle();
        AmbrelUpdateChoice ready = AmbrelUpdateChoice::dismiss;
        driver->showReadyToInstallAndRelaunch([&](AmbrelUpdateChoice c) { ready = c; });
        EXPECT_EQ(ready, AmbrelUpdateChoice::install);
        return dir / "staging" / (AmbrelUpdateArchive(found, signer.publicKey(), "ostra").identifier() + ".zip");
    };
    {
        SCOPED_TRACE("the install step failed: the framework reports the error and ends the cycle");
        Replies replies;
        const fs::path archive = confirmedAndReady(item("archive one"), replies);
        int acknowledged = 0;
        driver->showUpdaterError("无法替换当前副本", [&] { ++acknowledged; });
        driver->dismissUpdateInstallation();
        settle();
        EXPECT_EQ(acknowledged, 1);
        EXPECT_TRUE(fs::exists(archive));
    }
    {
        SCOPED_TRACE("installed and relaunching");
        Replies replies;
        const auto found = item("archive two", "0.3.0", "3");
        const fs::path archive = confirmedAndReady(found, replies);
        const auto address = driver->preparedTransport(found);
        ASSERT_TRUE(address);
        const auto port = static_cast<uint16_t>(std::stoi(address->substr(17)));
        int acknowledged = 0;
        driver->showUpdateInstalledAndRelaunched(true, [&] {
            ++acknowledged;
            driver->dismissUpdateInstallation();  // the framework ends its cycle
        });
        EXPECT_EQ(acknowledged, 1);
        EXPECT_TRUE(fs::exists(archive)) << "removed on the main thread";
        settle();
        EXPECT_FALSE(fs::exists(archive));
        EXPECT_FALSE(quenby::testing::LoopbackClient(port).connected());
        EXPECT_TRUE(fs::exists(dir / "staging"));
    }
}

TEST_F(Driver, TheFrameworksOtherStepsGoToTheStandardDriverByRule) {
    Replies replies;
    auto info = item("archive");
    info.informationOnly = true;
    driver->showUpdateFound(info, false, replies.reply());
    EXPECT_EQ(replies.choices, std::vector{AmbrelUpdateChoice::dismiss});
    EXPECT_FALSE(driver->prompt().shown());
    int acknowledged = 0;
    driver->showUpdateNotFound("none", [&] { ++acknowledged; });
    driver->showUpdaterError("boom", [&] { ++acknowledged; });
    EXPECT_EQ(acknowledged, 2);
    EXPECT_TRUE(standardCalls.empty());

    driver->showUserInitiatedUpdateCheck([] {});
    driver->showUpdateFound(info, true, replies.reply());
    driver->showUpdateNotFound("none", [&] { ++acknowledged; });
    driver->showUpdaterError("boom", [&] { ++acknowledged; });
    driver->showDownloadInitiated([] {});
    EXPECT_EQ(standardCalls, (std::vector<std::string>{"check", "found", "notFound", "error", "download"}));

    // Without an interface nothing is passed on but the permission-free acknowledgements.
    standardCalls.clear();
    auto silent = make(false);
    silent->showUserInitiatedUpdateCheck([] {});
    silent->showUpdateNotFound("none", [&] { ++acknowledged; });
    silent->showDownloadInitiated([] {});
    Replies quiet;
    silent->showUpdateFound(item("archive"), true, quiet.reply());
    EXPECT_FALSE(silent->prompt().shown());
    EXPECT_EQ(standardCalls, (std::vector<std::string>{"dismiss"}));
}

TEST_F(Driver, ShowInFocusBringsBackAPendingUpdate) {
    Replies replies;
    driver->showUpdateFound(item("archive"), false, replies.reply());
    settle();
    EXPECT_FALSE(driver->prompt().shown());
    driver->showUpdateInFocus();
    ASSERT_TRUE(driver->prompt().shown());
    EXPECT_TRUE(driver->prompt().shown()->installEnabled);
    driver->dismissUpdateInstallation();
    EXPECT_FALSE(driver->prompt().shown());
    driver->showUpdateInFocus();
    EXPECT_FALSE(driver->prompt().shown());
    EXPECT_EQ(standardCalls.back(), "focus");
}

TEST(UpdateNotes, AreCleanedToPlainText) {
    const struct {
        std::optional<std::string> notes;
        std::string cleaned;
    } cases[] = {
        {std::nullopt, ""},
        {"<ul>\n <li>一</li><li>二</li>\n</ul>", "一\n二"},
        {"<p>  </p>\n<br/>", ""},
        {"a &lt;b&gt; &quot;c&quot; &#x27;d&#x27; &amp;lt;", "a <b> \"c\" 'd' &lt;"},
        {"<script>alert(1)</script>x", "alert(1)x"},
        {"1 < 2 <> 3 <>", "1  3 <>"},
        {"  plain text\n", "plain text"},
        {"<<b>x", "x"},
        {"a<b<c>d>e", "ad>e"},
        {"x<<>>y", "x>y"},
        {"<<<", "<<<"},
        {"&amp;amp;&lt;&lt;", "&amp;<<"},
    };
    for (const auto& c : cases) EXPECT_EQ(cleanedUpdateNotes(c.notes), c.cleaned) << c.notes.value_or("(none)");
    std::string longNotes;
    for (int i = 0; i < 2'100; ++i) longNotes += "字";
    EXPECT_EQ(cleanedUpdateNotes(longNotes).size(), 2'000u * 3);
    // A mebibyte of unclosed "<" or of entities is cleaned in one pass (this
    // took seconds when every "<" looked for its ">" again).
    EXPECT_EQ(cleanedUpdateNotes(std::string(1 << 20, '<')).size(), 2'000u);
    std::string entities;
    for (int i = 0; i < (1 << 20) / 4; ++i) entities += "&lt;";
    EXPECT_EQ(cleanedUpdateNotes(entities), std::string(2'000, '<'));
    EXPECT_EQ(AmbrelUpdatePromptContent::make("0.2.0", "<p> </p>", true).informativeText,
              "确认后将重启Ambrel并完成安装。");
}
