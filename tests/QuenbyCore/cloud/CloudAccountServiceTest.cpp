#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "QuenbyCore/agents/CloudServiceError.h"
#include "QuenbyCore/cloud/CloudAccountService.h"
#include "QuenbyCore/cloud/CloudAccountServices.h"
#include "QuenbyCore/cloud/CloudInstallationConfiguration.h"
#include "QuenbyCore/cloud/CloudRequestStore.h"
#include "QuenbyCore/foundation/FileIO.h"
#include "support/FakeSecretStore.h"
#include "support/TempDir.h"

namespace quenby {
namespace {

namespace fs = std::filesystem;
using quenby::testing::FakeSecretStore;
using quenby::testing::TempDir;

constexpr const char* kEndpoint = "https://cloud.example.test/";

// Opens the state to the test, which sets it as sign-in and refresh would.
class ServiceProbe : public CloudAccountService {
public:
    using CloudAccountService::capabilities_;
    using CloudAccountService::changingAccess_;
    using CloudAccountService::CloudAccountService;
    using CloudAccountService::credentials_;
    using CloudAccountService::loaded_;
    using CloudAccountService::operations_;
    using CloudAccountService::sessionLoaded_;
    using CloudAccountService::settings_;
    using CloudAccountService::vault_;
};

CloudServiceError::Case thrownCase(const std::function<void()>& call) {
    try {
        call();
    } catch (const CloudServiceError& error) {
        return error.errorCase();
    }
    ADD_FAILURE() << "nothing thrown";
    return CloudServiceError::Case::service;
}

int permissionsOf(const fs::path& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return static_cast<int>(info.st_mode & 0777);
}

SecretBytes bytesOf(const std::string& text) {
    return {text.begin(), text.end()};
}

// Counts the lookups of session items apart from the journal's key.
class SessionCountingSecrets : public FakeSecretStore {
public:
    SecretRead read(const std::string& service, const std::string& account) override {
        if (account.starts_with("session-")) ++sessionReads;
        return FakeSecretStore::read(service, account);
    }
    int sessionReads = 0;
};

class CloudAccountServiceTest : public ::testing::Test {
protected:
    CloudAccountServiceTest() {
        subscription_ = center.addObserver(notifications::cloudAccountDidChange,
                                           [this](const Notification& n) { posted.push_back(n.object); });
    }

    CloudAccountSupport support() { return {.secrets = &secrets, .clock = &clock, .notifications = &center}; }

    std::unique_ptr<ServiceProbe> make(const CloudEnvironment& environment = {},
                                       const std::optional<std::string>& base = std::nullopt) {
        return std::make_unique<ServiceProbe>(root(), environment, base, support());
    }

    fs::path root() const { return dir / "data"; }
    fs::path settingsFile() const { return root() / "cloud" / "settings.json"; }
    std::string keychainName() const {
        return CloudAccountService::keychainService(CloudAccountService::standardizedPath(root()));
    }

    void writeSettings(const CloudLocalSettings& settings) {
        createPrivateDirectories(settingsFile().parent_path());
        writeFileAtomically(settingsFile(), encodeJSON(settings));
    }
    CloudLocalSettings storedSettings() const { return decodeJSON<CloudLocalSettings>(readFile(settingsFile())); }

    CloudCredentials session(Timestamp refreshExpiresAt) const {
        return {.accessToken = "access-1",
                .refreshToken = "refresh-1",
                .accessExpiresAt = clock.now().addingSeconds(600),
                .refreshExpiresAt = refreshExpiresAt,
                .userId = *Uuid::parse("11111111-1111-4111-8111-111111111111"),
                .deviceId = *Uuid::parse("22222222-2222-4222-8222-222222222222"),
                .accountLabel = "尾号 5678 的账号"};
    }

    // A data root signed in at kEndpoint, as a sign-in leaves it on disk.
    CloudCredentials seedSignedIn(Timestamp refreshExpiresAt) {
        CloudLocalSettings settings = CloudLocalSettings::fresh();
        settings.endpoint = kEndpoint;
        settings.sessionCleared = false;
        writeSettings(settings);
        const CloudCredentials credentials = session(refreshExpiresAt);
        secrets.items[{keychainName(), CloudAccountService::sessionItemName(kEndpoint)}] =
            bytesOf(encodeJSON(credentials));
        return credentials;
    }

    TempDir dir;
    SessionCountingSecrets secrets;
    ManualClock clock;
    NotificationCenter center;
    std::vector<std::string> posted;

private:
    NotificationCenter::Subscription subscription_;
};

TEST_F(CloudAccountServiceTest, RootsThatStandardizeAlikeShareOneServiceAndKeychain) {
    CloudAccountServices registry;
    registry.configure({}, std::nullopt, support());
    const auto plain = registry.service(dir / "x");
    for (const fs::path& spelling : {dir / "x/", dir / "x/./", dir / "y/../x"}) {
        SCOPED_TRACE(spelling.string());
        EXPECT_EQ(registry.service(spelling), plain);
    }
    EXPECT_NE(registry.service(dir / "y"), plain);
    EXPECT_EQ(plain->rootPath(), (dir / "x").string());
    EXPECT_EQ(CloudAccountService::keychainService(CloudAccountService::standardizedPath(dir / "x/./")),
              CloudAccountService::keychainService(plain->rootPath()));
    EXPECT_FALSE(fs::exists(dir / "x")) << "building a service touches no file";
}

TEST_F(CloudAccountServiceTest, AnUnconfiguredRegistryStaysLocalAndStoresNoSession) {
    CloudAccountServices registry;
    const auto service = registry.service(root());
    EXPECT_EQ(service->defaultEndpoint(), std::nullopt);
    EXPECT_FALSE(service->allowsDevelopment());
    const CloudAccountSnapshot snapshot = service->snapshot();
    EXPECT_EQ(snapshot.endpoint, std::nullopt);
    EXPECT_EQ(snapshot.mode, ModelExecutionMode::local);
}

TEST_F(CloudAccountServiceTest, TheProcessEnvironmentIsReadAsItIs) {
    const quenby::testing::ScopedEnv address("AMBREL_CLOUD_URL", "");
    const quenby::testing::ScopedEnv development("AMBREL_ALLOW_LOCAL_CLOUD", " 1");
    const CloudEnvironment environment = CloudAccountServices::processEnvironment();
    EXPECT_EQ(environment.at("AMBREL_CLOUD_URL"), "");
    EXPECT_EQ(environment.at("AMBREL_ALLOW_LOCAL_CLOUD"), " 1");
    // Nothing else of the process's environment is kept.
    EXPECT_EQ(environment.size(), 2u);
}

TEST_F(CloudAccountServiceTest, TheEnvironmentWinsOverTheInstallationAndOnlyExactlyOneAllowsDevelopment) {
    const struct {
        const char* name;
        CloudEnvironment environment;
        std::optional<std::string> base;
        std::optional<std::string> defaultEndpoint;
        bool development;
    } cases[] = {
        {"installation only", {}, "https://base.example/", "https://base.example/", false},
        {"environment wins",
         {{"AMBREL_CLOUD_URL", "https://env.example/"}},
         "https://base.example/",
         "https://env.example/",
         false},
        {"empty environment still wins", {{"AMBREL_CLOUD_URL", ""}}, "https://base.example/", "", false},
        {"neither", {}, std::nullopt, std::nullopt, false},
        {"development 1", {{"AMBREL_ALLOW_LOCAL_CLOUD", "1"}}, std::nullopt, std::nullopt, true},
        {"development true", {{"AMBREL_ALLOW_LOCAL_CLOUD", "true"}}, std::nullopt, std::nullopt, false},
        {"development yes", {{"AMBREL_ALLOW_LOCAL_CLOUD", "yes"}}, std::nullopt, std::nullopt, false},
        {"development space 1", {{"AMBREL_ALLOW_LOCAL_CLOUD", " 1"}}, std::nullopt, std::nullopt, false},
        {"development empty", {{"AMBREL_ALLOW_LOCAL_CLOUD", ""}}, std::nullopt, std::nullopt, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto service = make(c.environment, c.base);
        EXPECT_EQ(service->defaultEndpoint(), c.defaultEndpoint);
        EXPECT_EQ(service->allowsDevelopment(), c.development);
    }
}

TEST_F(CloudAccountServiceTest, AnEmptyEnvironmentAddressIsRefusedAndWritesNothing) {
    const auto service = make({{"AMBREL_CLOUD_URL", ""}}, "https://base.example/");
    EXPECT_EQ(thrownCase([&] { service->snapshot(); }), CloudServiceError::Case::insecureEndpoint);
    EXPECT_FALSE(fs::exists(settingsFile()));
    // Not loaded, so it fails the same way again.
    EXPECT_EQ(thrownCase([&] { (void)service->isCloudSelected(); }), CloudServiceError::Case::insecureEndpoint);
}

TEST_F(CloudAccountServiceTest, PlainHttpIsAcceptedOnlyToLoopbackInDevelopment) {
    const struct {
        const char* address;
        bool development;
        bool accepted;
    } cases[] = {
        {"http://localhost:8080/", true, true},
        {"http://127.0.0.1:8080/", true, true},
        {"http://[::1]:8080/", true, true},
        {"http://127.0.0.2:8080/", true, false},
        {"http://cloud.example.test/", true, false},
        {"http://localhost:8080/", false, false},
        {"https://cloud.example.test/v1base", false, true},
        {"https://user:pw@cloud.example.test/", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        TempDir other;
        CloudEnvironment environment{{"AMBREL_CLOUD_URL", c.address}};
        if (c.development) environment["AMBREL_ALLOW_LOCAL_CLOUD"] = "1";
        ServiceProbe service(other / "data", environment, std::nullopt, support());
        if (c.accepted) {
            EXPECT_TRUE(service.snapshot().endpoint.has_value());
        } else {
            EXPECT_EQ(thrownCase([&] { service.snapshot(); }), CloudServiceError::Case::insecureEndpoint);
        }
    }
}

TEST_F(CloudAccountServiceTest, ANewRootsFirstSnapshotIsLocalAndWritesPrivateSettings) {
    const auto service = make();
    const CloudAccountSnapshot snapshot = service->snapshot();
    EXPECT_EQ(snapshot.mode, ModelExecutionMode::local);
    EXPECT_FALSE(snapshot.isSignedIn);
    EXPECT_EQ(snapshot.endpoint, std::nullopt);
    EXPECT_EQ(snapshot.availableUnits, 0);
    EXPECT_EQ(snapshot.pendingRequestCount, 0);
    EXPECT_FALSE(snapshot.isAuthorized);
    EXPECT_FALSE(snapshot.journalNeedsReset);
    EXPECT_TRUE(posted.empty());
    EXPECT_EQ(secrets.sessionReads, 0) << "a cleared session is never looked up";

    EXPECT_EQ(permissionsOf(settingsFile()), 0600);
    EXPECT_EQ(permissionsOf(settingsFile().parent_path()), 0700);
    const CloudLocalSettings stored = storedSettings();
    EXPECT_EQ(stored, service->currentSettings());
    EXPECT_TRUE(stored.sessionCleared);
    // The identifiers live as long as the data root.
    const auto again = make();
    again->loadSettings();
    EXPECT_EQ(again->currentSettings().installationId, stored.installationId);
    EXPECT_EQ(again->currentSettings().workspaceId, stored.workspaceId);
}

TEST_F(CloudAccountServiceTest, AStoredEndpointIsKeptOverAnotherInstallationAddress) {
    make({{"AMBREL_CLOUD_URL", "https://first.example/"}})->loadSettings();
    // The installation names another address now, even one that would be refused: never consulted.
    const auto service = make({}, "http://elsewhere.example/");
    EXPECT_EQ(service->snapshot().endpoint, "https://first.example/");
    EXPECT_EQ(storedSettings().endpoint, "https://first.example/");
}

// A development service on a new port each run: the address in this run's
// environment replaces the one an earlier run stored, and the session,
// consent and check of the old service do not carry over to the new one.
TEST_F(CloudAccountServiceTest, TheEnvironmentsAddressWinsOverOneStoredByAnEarlierRun) {
    const std::string other = "http://127.0.0.1:40124/";
    const struct {
        const char* name;
        std::string address;
        std::optional<int32_t> removeFailure;
        std::optional<std::string> endpoint;  // none: refused, the stored file untouched
        bool signedIn;
    } cases[] = {
        {"the same address", kEndpoint, std::nullopt, kEndpoint, true},
        {"another address", other, std::nullopt, other, false},
        {"another address, its old session not removable", other, secret_status::kLocked, other, false},
        {"a refused address", "http://cloud.example.test:8080/", std::nullopt, std::nullopt, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        secrets.items.clear();
        secrets.removeFailure = c.removeFailure;
        seedSignedIn(clock.now().addingSeconds(3600));
        CloudLocalSettings seeded = storedSettings();
        seeded.mode = ModelExecutionMode::cloud;
        seeded.verifiedAt = clock.now().truncatedToSeconds();
        seeded.consent = CloudConsent{Uuid::random(), session({}).userId, session({}).deviceId, "p1", "cn-mainland"};
        writeSettings(seeded);
        const std::string before = readFile(settingsFile());

        const auto service = make({{"AMBREL_CLOUD_URL", c.address}, {"AMBREL_ALLOW_LOCAL_CLOUD", "1"}});
        if (!c.endpoint) {
            EXPECT_EQ(thrownCase([&] { service->snapshot(); }), CloudServiceError::Case::insecureEndpoint);
            EXPECT_EQ(readFile(settingsFile()), before);
            continue;
        }
        const CloudAccountSnapshot snapshot = service->snapshot();
        EXPECT_EQ(snapshot.endpoint, c.endpoint);
        EXPECT_EQ(snapshot.isSignedIn, c.signedIn);
        EXPECT_EQ(snapshot.mode, ModelExecutionMode::cloud) << "the chosen mode stays";
        const CloudLocalSettings stored = storedSettings();
        EXPECT_EQ(stored.endpoint, c.endpoint);
        EXPECT_EQ(stored.sessionCleared, !c.signedIn);
        EXPECT_EQ(stored.consent.has_value(), c.signedIn);
        EXPECT_EQ(stored.verifiedAt.has_value(), c.signedIn);
        EXPECT_EQ(stored.installationId, seeded.installationId);
        EXPECT_EQ(stored.workspaceId, seeded.workspaceId);
        const bool oldItemKept =
            secrets.items.contains({keychainName(), CloudAccountService::sessionItemName(kEndpoint)});
        EXPECT_EQ(oldItemKept, c.signedIn || c.removeFailure.has_value());
        // The next run with the same environment keeps what this one stored.
        secrets.removeFailure.reset();
        const auto next = make({{"AMBREL_CLOUD_URL", c.address}, {"AMBREL_ALLOW_LOCAL_CLOUD", "1"}});
        EXPECT_EQ(next->snapshot().isSignedIn, c.signedIn);
        EXPECT_EQ(storedSettings(), stored);
    }
}

TEST_F(CloudAccountServiceTest, AStoredFileWithoutAnEndpointTakesTheDefaultUp) {
    make()->loadSettings();
    ASSERT_EQ(storedSettings().endpoint, std::nullopt);
    const auto service = make({}, "https://base.example/");
    service->loadSettings();
    EXPECT_EQ(storedSettings().endpoint, "https://base.example/");
}

TEST_F(CloudAccountServiceTest, AnUnreadableSettingsFileFailsEveryLoadAndStaysUntouched) {
    createPrivateDirectories(settingsFile().parent_path());
    writeFileAtomically(settingsFile(), "{not json");
    const auto service = make({}, "https://base.example/");
    EXPECT_THROW(service->loadSettings(), DecodingError);
    EXPECT_THROW(service->snapshot(), DecodingError);
    EXPECT_EQ(readFile(settingsFile()), "{not json");
}

TEST_F(CloudAccountServiceTest, SelectingTheSameModeChangesNothing) {
    const auto service = make();
    service->loadSettings();
    fs::remove(settingsFile());
    const uint64_t generation = service->authorizationGuard()->generation();
    service->selectMode(ModelExecutionMode::local);
    EXPECT_FALSE(fs::exists(settingsFile())) << "not saved";
    EXPECT_EQ(service->authorizationGuard()->generation(), generation);
    EXPECT_TRUE(posted.empty());
}

TEST_F(CloudAccountServiceTest, SelectingAnotherModeCancelsCallsSavesAndPostsOnce) {
    const auto service = make();
    service->loadSettings();
    std::stop_source running;
    service->operations_[Uuid::random()] = running;
    const uint64_t generation = service->authorizationGuard()->generation();
    service->selectMode(ModelExecutionMode::cloud);
    EXPECT_TRUE(running.stop_requested());
    EXPECT_EQ(service->operations_.size(), 1u) << "entries stay for their runner";
    EXPECT_EQ(storedSettings().mode, ModelExecutionMode::cloud);
    // Invalidated for the switch, then cleared again: no identity without a session.
    EXPECT_EQ(service->authorizationGuard()->generation(), generation + 2);
    EXPECT_EQ(service->authorizationGuard()->identity(), std::nullopt);
    EXPECT_EQ(posted, std::vector<std::string>{service->rootPath()});
    EXPECT_TRUE(service->isCloudSelected());
}

TEST_F(CloudAccountServiceTest, ModeSwitchThatCannotSaveKeepsTheModeInMemoryAndPostsNothing) {
    const auto service = make();
    service->loadSettings();
    fs::remove(settingsFile());
    // A file where the folder must be: the save fails.
    fs::remove_all(settingsFile().parent_path());
    writeFileAtomically(root() / "cloud", "");
    EXPECT_ANY_THROW(service->selectMode(ModelExecutionMode::cloud));
    EXPECT_TRUE(service->isCloudSelected());
    EXPECT_TRUE(posted.empty());
}

// A signed-in service with a current consent: every field the check reads.
class CloudConsentTest : public CloudAccountServiceTest {
protected:
    std::unique_ptr<ServiceProbe> authorised(bool development) {
        auto service = make(development ? CloudEnvironment{{"AMBREL_ALLOW_LOCAL_CLOUD", "1"}} : CloudEnvironment{});
        service->loaded_ = service->sessionLoaded_ = true;
        service->settings_.mode = ModelExecutionMode::cloud;
        service->settings_.endpoint = kEndpoint;
        service->credentials_ = session(clock.now().addingSeconds(3600));
        service->capabilities_ = CloudCapabilities{.privacyVersion = "privacy-3",
                                                   .inferenceScope = "cn-mainland",
                                                   .destination = "bailian-beijing",
                                                   .model = "m"};
        service->settings_.consent = CloudConsent{.id = *Uuid::parse("33333333-3333-4333-8333-333333333333"),
                                                  .userId = service->credentials_->userId,
                                                  .deviceId = service->credentials_->deviceId,
                                                  .privacyVersion = "privacy-3",
                                                  .inferenceScope = "cn-mainland"};
        return service;
    }
};

TEST_F(CloudConsentTest, ConsentIsCurrentOnlyWhenEveryConditionHolds) {
    using Change = std::function<void(ServiceProbe&, ManualClock&)>;
    const struct {
        const char* name;
        Change change;
        bool development;
        bool current;
    } cases[] = {
        {"all hold", [](ServiceProbe&, ManualClock&) {}, false, true},
        {"signed out", [](ServiceProbe& s, ManualClock&) { s.credentials_.reset(); }, false, false},
        {"refresh expires exactly now",
         [](ServiceProbe& s, ManualClock& c) { s.credentials_->refreshExpiresAt = c.now(); }, false, false},
        {"refresh expires a second later",
         [](ServiceProbe& s, ManualClock& c) { s.credentials_->refreshExpiresAt = c.now().addingSeconds(1); }, false,
         true},
        {"no consent", [](ServiceProbe& s, ManualClock&) { s.settings_.consent.reset(); }, false, false},
        {"no capabilities", [](ServiceProbe& s, ManualClock&) { s.capabilities_.reset(); }, false, false},
        {"development only", [](ServiceProbe& s, ManualClock&) { s.capabilities_->developmentOnly = true; }, false,
         false},
        {"development only, development mode",
         [](ServiceProbe& s, ManualClock&) { s.capabilities_->developmentOnly = true; }, true, true},
        {"stub destination", [](ServiceProbe& s, ManualClock&) { s.capabilities_->destination = "local-stub"; }, false,
         false},
        {"stub destination, development mode",
         [](ServiceProbe& s, ManualClock&) { s.capabilities_->destination = "local-stub"; }, true, true},
        {"other destination, development mode",
         [](ServiceProbe& s, ManualClock&) { s.capabilities_->destination = "elsewhere"; }, true, false},
        {"china-elastic",
         [](ServiceProbe& s, ManualClock&) {
             s.capabilities_->inferenceScope = s.settings_.consent->inferenceScope = "china-elastic";
         },
         false, true},
        {"stub scope",
         [](ServiceProbe& s, ManualClock&) {
             s.capabilities_->inferenceScope = s.settings_.consent->inferenceScope = "local-stub";
         },
         false, false},
        {"stub scope, development mode",
         [](ServiceProbe& s, ManualClock&) {
             s.capabilities_->inferenceScope = s.settings_.consent->inferenceScope = "local-stub";
         },
         true, true},
        {"unknown scope",
         [](ServiceProbe& s, ManualClock&) {
             s.capabilities_->inferenceScope = s.settings_.consent->inferenceScope = "CN-MAINLAND";
         },
         true, false},
        {"consent of another device",
         [](ServiceProbe& s, ManualClock&) { s.settings_.consent->deviceId = Uuid::random(); }, false, false},
        {"consent of another user", [](ServiceProbe& s, ManualClock&) { s.settings_.consent->userId = Uuid::random(); },
         false, false},
        {"older privacy version",
         [](ServiceProbe& s, ManualClock&) { s.settings_.consent->privacyVersion = "privacy-2"; }, false, false},
        {"other consented scope",
         [](ServiceProbe& s, ManualClock&) { s.settings_.consent->inferenceScope = "china-elastic"; }, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto service = authorised(c.development);
        c.change(*service, clock);
        EXPECT_EQ(service->consentIsCurrent(), c.current);
        EXPECT_EQ(service->identity().has_value(), c.current);
        EXPECT_EQ(service->snapshot().isAuthorized, c.current);
    }
}

TEST_F(CloudConsentTest, TheIdentityNamesUserDeviceWorkspaceAndConsentInUpperCase) {
    const auto service = authorised(false);
    service->settings_.workspaceId = *Uuid::parse("44444444-4444-4444-8444-44444444abcd");
    EXPECT_EQ(service->identity(),
              "ambrel-cloud:11111111-1111-4111-8111-111111111111:22222222-2222-4222-8222-222222222222:"
              "44444444-4444-4444-8444-44444444ABCD:33333333-3333-4333-8333-333333333333");
}

TEST_F(CloudConsentTest, TheGuardTakesTheIdentityOnlyInCloudModeWithoutAnAccessChange) {
    using Change = std::function<void(ServiceProbe&)>;
    const struct {
        const char* name;
        Change change;
        bool adopts;
    } cases[] = {
        {"cloud mode, current consent", [](ServiceProbe&) {}, true},
        {"local mode", [](ServiceProbe& s) { s.settings_.mode = ModelExecutionMode::local; }, false},
        {"access changing", [](ServiceProbe& s) { s.changingAccess_ = true; }, false},
        {"consent of another device", [](ServiceProbe& s) { s.settings_.consent->deviceId = Uuid::random(); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto service = authorised(false);
        c.change(*service);
        const auto& guard = *service->authorizationGuard();
        service->updateGuard();
        EXPECT_EQ(guard.generation(), 1u);
        EXPECT_EQ(guard.identity().has_value(), c.adopts);
        // Again: an equal identity changes nothing; a clear guard is raised again.
        service->updateGuard();
        EXPECT_EQ(guard.generation(), c.adopts ? 1u : 2u);
        if (c.adopts) {
            EXPECT_EQ(guard.identity(), service->identity());
        }
    }
}

TEST_F(CloudConsentTest, AUserActionClearsTheGuardUntilTheNextUpdate) {
    const auto service = authorised(false);
    service->updateGuard();
    service->invalidateForUserAction();
    EXPECT_EQ(service->authorizationGuard()->generation(), 2u);
    EXPECT_EQ(service->authorizationGuard()->identity(), std::nullopt);
    service->updateGuard();
    EXPECT_EQ(service->authorizationGuard()->generation(), 3u);
    EXPECT_EQ(service->authorizationGuard()->identity(), service->identity());
}

TEST_F(CloudAccountServiceTest, TheStoredSessionIsReadOnceAndShownSignedIn) {
    const CloudCredentials credentials = seedSignedIn(clock.now().addingSeconds(1));
    const auto service = make();
    const CloudAccountSnapshot snapshot = service->snapshot();
    EXPECT_TRUE(snapshot.isSignedIn);
    EXPECT_EQ(snapshot.accountLabel, credentials.accountLabel);
    EXPECT_EQ(snapshot.destinationID,
              "ambrel-cloud:11111111-1111-4111-8111-111111111111:22222222-2222-4222-8222-222222222222");
    EXPECT_EQ(service->currentCredentials(), credentials);
    service->snapshot();
    EXPECT_EQ(secrets.sessionReads, 1);
}

TEST_F(CloudAccountServiceTest, ARefreshTokenExpiringExactlyNowSignsOut) {
    seedSignedIn(clock.now());
    const auto service = make();
    const uint64_t revision = service->currentSessionRevision();
    const CloudAccountSnapshot snapshot = service->snapshot();
    EXPECT_FALSE(snapshot.isSignedIn);
    EXPECT_EQ(snapshot.destinationID, std::nullopt);
    EXPECT_FALSE(secrets.items.contains({keychainName(), CloudAccountService::sessionItemName(kEndpoint)}));
    EXPECT_TRUE(storedSettings().sessionCleared);
    EXPECT_EQ(service->currentSessionRevision(), revision + 1);
    EXPECT_EQ(posted, std::vector<std::string>{service->rootPath()});
}

TEST_F(CloudAccountServiceTest, AKeychainThatCannotBeReadIsTriedAgainByTheNextLoad) {
    seedSignedIn(clock.now().addingSeconds(3600));
    secrets.readFailure = secret_status::kLocked;
    const auto service = make();
    EXPECT_EQ(thrownCase([&] { service->load(); }), CloudServiceError::Case::keychain);
    // Local mode shows what it has; the failure does not stop the snapshot.
    EXPECT_FALSE(service->snapshot().isSignedIn);
    secrets.readFailure.reset();
    service->load();
    EXPECT_TRUE(service->currentCredentials().has_value());
    EXPECT_EQ(secrets.sessionReads, 3);
}

TEST_F(CloudAccountServiceTest, InCloudModeTheSnapshotFailsWithTheSession) {
    seedSignedIn(clock.now().addingSeconds(3600));
    CloudLocalSettings settings = storedSettings();
    settings.mode = ModelExecutionMode::cloud;
    writeSettings(settings);
    secrets.readFailure = secret_status::kNoService;
    EXPECT_EQ(thrownCase([&] { make()->snapshot(); }), CloudServiceError::Case::keychain);
}

TEST_F(CloudAccountServiceTest, DropLocalSessionSavesTheClearedSessionBeforeDeletingTheItem) {
    seedSignedIn(clock.now().addingSeconds(3600));
    const auto service = make();
    service->load();
    service->settings_.verifiedAt = clock.now();
    secrets.removeFailure = secret_status::kLocked;
    try {
        service->dropLocalSession();
        ADD_FAILURE() << "the deletion failure is not reported";
    } catch (const CloudServiceError& error) {
        EXPECT_EQ(error.errorCase(), CloudServiceError::Case::keychain);
        EXPECT_EQ(error.keychainStatus(), secret_status::kLocked);
    }
    EXPECT_TRUE(storedSettings().sessionCleared) << "saved before the delete";
    EXPECT_EQ(storedSettings().verifiedAt, std::nullopt);
    EXPECT_FALSE(service->currentCredentials().has_value());
    EXPECT_TRUE(posted.empty());
    // The item left behind is never read again.
    const auto later = make();
    later->load();
    EXPECT_FALSE(later->currentCredentials().has_value());
}

TEST_F(CloudAccountServiceTest, DropLocalSessionWithoutAStoredItemSucceedsAndPosts) {
    const auto service = make({}, kEndpoint);
    service->loadSettings();
    service->dropLocalSession();
    EXPECT_EQ(posted, std::vector<std::string>{service->rootPath()});
}

TEST_F(CloudAccountServiceTest, CredentialsAreStoredOnlyUnderAnEndpoint) {
    const auto local = make();
    local->loadSettings();
    EXPECT_EQ(thrownCase([&] { local->persistCredentials(session(clock.now())); }),
              CloudServiceError::Case::notConfigured);
    EXPECT_TRUE(secrets.items.empty());

    TempDir other;
    ServiceProbe configured(other / "data", {}, kEndpoint, support());
    configured.loadSettings();
    configured.persistCredentials(session(clock.now()));
    EXPECT_TRUE(secrets.items.contains({CloudAccountService::keychainService(configured.rootPath()),
                                        CloudAccountService::sessionItemName(kEndpoint)}));
}

TEST_F(CloudAccountServiceTest, AJournalWithoutItsKeyIsReportedAndCanBeMovedAside) {
    const auto service = make();
    EXPECT_EQ(thrownCase([&] { service->resetRequestJournal(); }), CloudServiceError::Case::service)
        << "refused while the journal is sound";

    const fs::path requests = root() / "cloud" / "requests";
    createPrivateDirectories(requests);
    const fs::path sealed = requests / (std::string(64, 'a') + ".gcm");
    writeFileAtomically(sealed, "sealed bytes");
    CloudAccountSnapshot snapshot = service->snapshot();
    EXPECT_TRUE(snapshot.journalNeedsReset);

    std::stop_source running;
    service->operations_[Uuid::random()] = running;
    const uint64_t generation = service->authorizationGuard()->generation();
    service->resetRequestJournal();
    EXPECT_GT(service->authorizationGuard()->generation(), generation);
    EXPECT_TRUE(running.stop_requested());
    EXPECT_FALSE(fs::exists(sealed));
    EXPECT_EQ(posted, std::vector<std::string>{service->rootPath()});
    snapshot = service->snapshot();
    EXPECT_FALSE(snapshot.journalNeedsReset);
    EXPECT_EQ(snapshot.pendingRequestCount, 0);
}

TEST(CloudInstallationConfigurationTest, TheFileBesideTheProgramsFolderGivesTheAddress) {
    EXPECT_EQ(CloudInstallationConfiguration::fileOf("/opt/Ambrel/bin/ambrel"),
              fs::path("/opt/Ambrel/share/ambrel/installation.json"));
    const struct {
        const char* name;
        std::optional<std::string> text;
        std::optional<std::string> address;
    } cases[] = {
        {"address", R"({"AmbrelCloudBaseURL":"https://cloud.example.test/"})", "https://cloud.example.test/"},
        {"empty address", R"({"AmbrelCloudBaseURL":""})", std::nullopt},
        {"not text", R"({"AmbrelCloudBaseURL":5})", std::nullopt},
        {"no key", R"({})", std::nullopt},
        {"not an object", R"(["https://cloud.example.test/"])", std::nullopt},
        {"malformed", R"({"AmbrelCloudBaseURL":)", std::nullopt},
        {"no file", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const fs::path file = dir / "installation.json";
        if (c.text) writeFileAtomically(file, *c.text);
        EXPECT_EQ(CloudInstallationConfiguration::read(file).cloudBaseURL, c.address);
    }
}

// The file is the installation's, read at start: through a link as a copy may
// lay it out, but what is no regular file of a few bytes configures nothing,
// at once (a fifo must not hang the start), and stays where it is.
TEST(CloudInstallationConfigurationTest, OnlyARegularFileOfAFewBytesIsRead) {
    const std::string valid = R"({"AmbrelCloudBaseURL":"https://cloud.example.test/"})";
    const struct {
        const char* name;
        std::function<void(const fs::path& file, const fs::path& laidOut)> arrange;
        std::optional<std::string> address;
    } cases[] = {
        {"a link to the laid-out file", [](const fs::path& f, const fs::path& o) { fs::create_symlink(o, f); },
         "https://cloud.example.test/"},
        {"padded past the cap",
         [&](const fs::path& f, const fs::path&) {
             writeFileAtomically(f, valid + std::string(CloudInstallationConfiguration::kMaxFileBytes, ' '));
         },
         std::nullopt},
        {"a fifo", [](const fs::path& f, const fs::path&) { ASSERT_EQ(::mkfifo(f.c_str(), 0600), 0); }, std::nullopt},
        {"a folder", [](const fs::path& f, const fs::path&) { fs::create_directory(f); }, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const fs::path file = dir / "installation.json", laidOut = dir / "store" / "installation.json";
        createPrivateDirectories(laidOut.parent_path());
        writeFileAtomically(laidOut, valid);
        c.arrange(file, laidOut);
        EXPECT_EQ(CloudInstallationConfiguration::read(file).cloudBaseURL, c.address);
        EXPECT_TRUE(fs::exists(fs::symlink_status(file))) << "left in place";
    }
}

}  // namespace
}  // namespace quenby
