#pragma once

// The connector controller on virtual time: fakes of the suite client, the
// browser, the secret-store item and the runtime, one manual scheduler as the
// main thread, the writer and the job runner, and a private connector folder.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "QuenbyApp/connectors/ConnectorController.h"
#include "QuenbyCore/capture/AmbrelRuntime.h"
#include "QuenbyCore/connectors/ConnectorStore.h"
#include "QuenbyCore/foundation/Scheduler.h"
#include "support/TempDir.h"

namespace quenby::app::connector_testing {

inline const Timestamp kStart = Timestamp::fromWholeUnixSeconds(1'767'000'000);

// The suite's API: scripted answers, the calls in order, and a hook run inside
// each call (the interface acting while a job waits).
struct FakeSuite final : TidewellSuiteAccess {
    std::vector<std::string> calls;
    std::map<std::string, std::exception_ptr> failures;  // by call name
    std::map<std::string, std::function<void()>> during;  // by call name
    // The granted scopes of an exchange; none: what was asked.
    std::optional<std::vector<std::string>> grantedScopes;
    TidewellCredentials refreshed;
    ConnectorAccount user{"acc-1", "林小满", "tenant", "cli_app"};
    std::vector<ConnectorCalendar> calendarList;
    std::vector<std::string> lastScopes;
    std::string lastToken;
    ConnectorSelection lastSelection;
    int syncs = 0;
    Timestamp fetchedAt = kStart;

    void enter(const std::string& name) {
        calls.push_back(name);
        if (auto hook = during.find(name); hook != during.end() && hook->second) hook->second();
        if (auto failure = failures.find(name); failure != failures.end() && failure->second)
            std::rethrow_exception(failure->second);
    }
    TidewellCredentials exchange(const std::string& code, const std::string&, const TidewellCredentials& credentials,
                                 const std::vector<std::string>& scopes, std::stop_token) override {
        enter("exchange");
        lastScopes = scopes;
        TidewellCredentials c = credentials;
        c.accessToken = "token-" + code;
        c.refreshToken = "refresh-" + code;
        c.expiresAt = kStart.addingSeconds(7200);
        c.scopes = grantedScopes ? *grantedScopes : scopes;
        return c;
    }
    TidewellCredentials refresh(const TidewellCredentials& credentials, std::stop_token) override {
        enter("refresh");
        TidewellCredentials c = credentials;
        c.accessToken = refreshed.accessToken;
        c.expiresAt = refreshed.expiresAt;
        return c;
    }
    ConnectorAccount account(const TidewellCredentials&, std::stop_token) override {
        enter("account");
        return user;
    }
    std::vector<ConnectorCalendar> calendars(const std::string& token, std::stop_token) override {
        enter("calendars");
        lastToken = token;
        return calendarList;
    }
    ConnectorSnapshot sync(const ConnectorAccount&, const ConnectorSelection& selection,
                           const std::vector<ConnectorCalendar>&, const std::string& token, Timestamp now,
                           std::stop_token) override {
        ++syncs;  // every request, answered or failed
        enter("sync");
        lastToken = token;
        lastSelection = selection;
        ConnectorRecord task;
        task.id = "t-" + std::to_string(syncs);
        task.kind = ConnectorRecordKind::task;
        task.title = "整理周报";
        return ConnectorSnapshot{now, now.addingSeconds(-86'400), now.addingSeconds(86'400 * 14), {task}, {}};
    }
};

// The browser: one script shared by every attempt the factory makes.
struct BrowserScript {
    std::optional<TidewellAuthorizationCode> answer = TidewellAuthorizationCode{"code-1", "verifier-1"};
    std::exception_ptr failure;
    std::function<void()> during;  // runs while the user is "in the browser"
    std::vector<std::string> scopes;
    std::string appID;
    int attempts = 0;
    bool sawStop = false;
};

struct FakeBrowser final : TidewellAuthorizer {
    std::shared_ptr<BrowserScript> script;
    explicit FakeBrowser(std::shared_ptr<BrowserScript> s) : script(std::move(s)) {}
    TidewellAuthorizationCode authorize(const std::string& appID, const std::vector<std::string>& scopes,
                                        std::stop_token stop) override {
        ++script->attempts;
        script->appID = appID;
        script->scopes = scopes;
        if (script->during) script->during();
        if (stop.stop_requested()) {
            script->sawStop = true;
            throw ConnectorJobCancelled();
        }
        if (script->failure) std::rethrow_exception(script->failure);
        return *script->answer;
    }
};

// The secret-store item.
struct FakeKeychain final : ConnectorCredentialAccess {
    std::optional<TidewellCredentials> item;
    bool loadFails = false;
    bool saveFails = false;
    bool removeFails = false;
    std::vector<std::string> savedTokens;  // every successful save, in order

    std::optional<TidewellCredentials> load() override {
        if (loadFails) throw ConnectorError::keychain(secret_status::kLocked);
        return item;
    }
    void save(const TidewellCredentials& credentials) override {
        if (saveFails) throw ConnectorError::keychain(secret_status::kLocked);
        item = credentials;
        savedTokens.push_back(credentials.accessToken);
    }
    void remove() override {
        if (removeFails) throw ConnectorError::keychain(secret_status::kLocked);
        item.reset();
    }
};

// The runtime switch and its operation registry; changes post its notification.
struct FakeRuntime final : ConnectorRuntimeAccess {
    NotificationCenter& center;
    bool enabled = true;
    bool terminating = false;
    bool desktopAvailable = true;
    std::map<Uuid, bool> open;
    int begun = 0;

    explicit FakeRuntime(NotificationCenter& c) : center(c) {}
    bool isEnabled() const override { return enabled; }
    bool isPreparingForTermination() const override { return terminating; }
    bool allowsAutomaticWork() const override { return enabled && !terminating && desktopAvailable; }
    Uuid beginOperation(bool automatic) override {
        const Uuid id = Uuid::random();
        open[id] = automatic;
        ++begun;
        center.post(AmbrelRuntime::didChange);
        return id;
    }
    void finishOperation(const Uuid& id) override {
        if (open.erase(id)) center.post(AmbrelRuntime::didChange);
    }
    void setEnabled(bool on) {
        enabled = on;
        center.post(AmbrelRuntime::didChange);
    }
};

struct ConnectorWorld {
    ManualClock clock{kStart};
    ManualScheduler main{clock};
    // The writer's own queue when `separateWriter` is set before make(), so a
    // test can act between a step on the main thread and the write it queued.
    ManualScheduler writerQueue{clock};
    bool separateWriter = false;
    BackgroundJobs jobs{{}, &main};
    NotificationCenter center;
    testing::TempDir dir;
    std::filesystem::path root = dir / "connectors";
    ConnectorStore store{root};
    std::shared_ptr<FakeSuite> suite = std::make_shared<FakeSuite>();
    std::shared_ptr<BrowserScript> browser = std::make_shared<BrowserScript>();
    std::shared_ptr<FakeKeychain> keychain = std::make_shared<FakeKeychain>();
    std::shared_ptr<FakeRuntime> runtime = std::make_shared<FakeRuntime>(center);
    std::shared_ptr<ConnectorPublishedState> mirror = std::make_shared<ConnectorPublishedState>(root);
    std::unique_ptr<ConnectorController> controller;

    ConnectorWorld() {
        for (int i = 1; i <= 11; ++i)
            suite->calendarList.push_back({"cal-" + std::to_string(i), "日历" + std::to_string(i), i == 1});
    }
    ~ConnectorWorld() { controller.reset(); }

    static std::vector<std::string> allScopes() {
        std::vector<std::string> scopes{ConnectorController::kOfflineScope};
        for (const auto& s : TidewellConnectorClient::calendarScopes()) scopes.push_back(s);
        scopes.emplace_back(TidewellConnectorClient::taskScope);
        return scopes;
    }

    // A stored connection with tasks selected, last tried long ago, and its
    // credentials on the keychain, valid for an hour.
    ConnectorState connected() {
        ConnectorState s;
        s.account = suite->user;
        s.calendars = suite->calendarList;
        s.grantedScopes = allScopes();
        s.selection.includeTasks = true;
        s.lastAttemptAt = clock.now().addingSeconds(-3600);
        TidewellCredentials c("cli_app", "secret");
        c.accountID = suite->user.id;
        c.accessToken = "token-stored";
        c.refreshToken = "refresh-stored";
        c.expiresAt = clock.now().addingSeconds(3600);
        c.scopes = allScopes();
        keychain->item = c;
        return s;
    }

    ConnectorControllerDependencies dependencies() {
        return ConnectorControllerDependencies{
            .rootPath = root,
            .client = suite,
            .credentials = keychain,
            .makeAuthorizer = [script = browser] { return std::make_unique<FakeBrowser>(script); },
            .runtime = runtime,
            .main = main,
            .writer = separateWriter ? writerQueue : main,
            .jobs = jobs,
            .center = center,
            .mirror = mirror,
        };
    }
    // Builds the controller and runs what is due (the first read and the creation attempt).
    ConnectorController& make() {
        controller = std::make_unique<ConnectorController>(dependencies());
        run();
        return *controller;
    }
    void run() {
        while (main.runUntilIdle() + writerQueue.runUntilIdle() > 0) {
        }
    }

    // The published state and the mirror both equal the file.
    void expectPublishedEqualsFile() const {
        const std::string file = encodeConnectorState(store.load());
        EXPECT_EQ(encodeConnectorState(controller->state()), file);
        const auto mirrored = mirror->current();
        ASSERT_TRUE(mirrored);
        EXPECT_EQ(encodeConnectorState(mirrored->state), file);
    }
    // A directory in place of the state file: every save fails, and so does a read.
    void breakStateFile() {
        std::filesystem::remove(store.filePath());
        std::filesystem::create_directories(store.filePath());
    }
    void mendStateFile(const ConnectorState& state) {
        std::filesystem::remove_all(store.filePath());
        store.save(state);
    }
};

}  // namespace quenby::app::connector_testing
