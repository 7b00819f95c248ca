#include "QuenbyCore/cloud/CloudAccountService.h"

#include "QuenbyCore/cloud/CloudAccountConstants.h"
#include "QuenbyCore/cloud/CloudRequestStore.h"
#include "QuenbyCore/foundation/FileIO.h"
#include "QuenbyCore/foundation/Log.h"

namespace quenby {

namespace fs = std::filesystem;

namespace {

constexpr const char* kBaseURLVariable = "AMBREL_CLOUD_URL";
constexpr const char* kDevelopmentVariable = "AMBREL_ALLOW_LOCAL_CLOUD";

// The keychain of a service built without one: every call answers that no
// secret service is there, so nothing is stored anywhere else.
class AbsentSecretStore final : public SecretStore {
public:
    SecretRead read(const std::string&, const std::string&) override { return {secret_status::kNoService, {}}; }
    int32_t write(const std::string&, const std::string&, const SecretBytes&) override {
        return secret_status::kNoService;
    }
    int32_t remove(const std::string&, const std::string&) override { return secret_status::kNoService; }
};

SecretStore& secretsOf(const CloudAccountSupport& support) {
    static AbsentSecretStore absent;
    return support.secrets ? *support.secrets : absent;
}

bool developmentAllowed(const CloudEnvironment& environment) {
    const auto found = environment.find(kDevelopmentVariable);
    return found != environment.end() && found->second == "1";
}

// The environment's address wins whenever the variable is present, even empty.
std::optional<std::string> defaultEndpointOf(const CloudEnvironment& environment,
                                             const std::optional<std::string>& installationBaseURL) {
    const auto found = environment.find(kBaseURLVariable);
    if (found != environment.end()) return found->second;
    return installationBaseURL;
}

CloudTransport transportOf(bool allowsDevelopment, const std::optional<HttpClientPolicy>& policy) {
    return policy ? CloudTransport(allowsDevelopment, *policy) : CloudTransport(allowsDevelopment);
}

}  // namespace

CloudAccountService::CloudAccountService(const fs::path& root, const CloudEnvironment& environment,
                                         const std::optional<std::string>& installationBaseURL,
                                         CloudAccountSupport support)
    : rootPath_(standardizedPath(root)),
      authorizationGuard_(std::make_shared<CloudAuthorizationGuard>()),
      allowsDevelopment_(developmentAllowed(environment)),
      support_(std::move(support)),
      vault_(keychainService(rootPath_), secretsOf(support_)),
      journal_(
          std::make_shared<CloudRequestStore>(fs::path(rootPath_) / "cloud" / "requests", vault_, *support_.clock)),
      transport_(transportOf(allowsDevelopment_, support_.http)),
      settingsPath_(fs::path(rootPath_) / "cloud" / "settings.json"),
      defaultEndpoint_(defaultEndpointOf(environment, installationBaseURL)),
      endpointFromEnvironment_(environment.contains(kBaseURLVariable)) {}

CloudAccountService::~CloudAccountService() = default;

std::string CloudAccountService::standardizedPath(const fs::path& root) {
    std::error_code error;
    fs::path absolute = root.is_absolute() ? root : fs::absolute(root, error);
    if (error) absolute = root;
    std::string text = absolute.lexically_normal().string();
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    return text;
}

std::string CloudAccountService::keychainService(const std::string& standardizedRoot) {
    return "com.quenby.cloud." + sha256Hex(standardizedRoot);
}

std::string CloudAccountService::sessionItemName(const std::string& endpoint) {
    return "session-" + sha256Hex(endpoint);
}

// ---- The public operations: each one holds the state for its whole run ----

void CloudAccountService::invalidateForUserAction() {
    authorizationGuard_->invalidate();
}

void CloudAccountService::loadSettings() {
    Hold hold(*this);
    loadSettings(hold);
}

void CloudAccountService::load() {
    Hold hold(*this);
    load(hold);
}

void CloudAccountService::persistSettings() {
    Hold hold(*this);
    persistSettings(hold);
}

void CloudAccountService::persistCredentials(const CloudCredentials& credentials) {
    Hold hold(*this);
    persistCredentials(hold, credentials);
}

bool CloudAccountService::isCloudSelected() {
    Hold hold(*this);
    loadSettings(hold);
    return settings_.mode == ModelExecutionMode::cloud;
}

bool CloudAccountService::consentIsCurrent() const {
    Hold hold(*this);
    return consentIsCurrent(hold);
}

std::optional<std::string> CloudAccountService::identity() const {
    Hold hold(*this);
    return identity(hold);
}

void CloudAccountService::updateGuard() {
    Hold hold(*this);
    updateGuard(hold);
}

CloudAccountSnapshot CloudAccountService::snapshot(std::stop_token) {
    Hold hold(*this);
    loadSettings(hold);
    try {
        load(hold);
    } catch (...) {
        // Local mode shows what is in memory; the session matters only for the cloud.
        if (settings_.mode == ModelExecutionMode::cloud) throw;
    }
    if (credentials_ && !(support_.clock->now() < credentials_->refreshExpiresAt)) dropLocalSession(hold);

    CloudAccountSnapshot snapshot;
    snapshot.mode = settings_.mode;
    snapshot.endpoint = settings_.endpoint;
    snapshot.isSignedIn = credentials_.has_value();
    if (credentials_) {
        snapshot.accountLabel = credentials_->accountLabel;
        snapshot.destinationID = cloudDestinationID(credentials_->userId.string(), credentials_->deviceId.string());
    }
    snapshot.capabilities = capabilities_;
    snapshot.isAuthorized = consentIsCurrent(hold);
    snapshot.availableUnits = me_ ? totalAvailableUnits(me_->entitlements, *support_.clock) : 0;
    snapshot.verifiedAt = settings_.verifiedAt;
    std::optional<CloudJournalScope> scope;
    if (credentials_) scope = CloudJournalScope{credentials_->userId, credentials_->deviceId, settings_.workspaceId};
    // The journal is asked without the state held: its first count of a
    // session reads every record, and no other operation waits for that.
    try {
        hold.release();
    } catch (...) {
        // An observer's failure must not end the snapshot.
    }
    try {
        const CloudJournalCount count = journal_->openRequests(scope);
        snapshot.journalNeedsReset = count.needsReset;
        snapshot.pendingRequestCount = count.open;
    } catch (const std::exception&) {
        snapshot.pendingRequestCount.reset();
    }
    return snapshot;
}

void CloudAccountService::selectMode(ModelExecutionMode mode) {
    Hold hold(*this);
    loadSettings(hold);
    if (settings_.mode == mode) return;
    authorizationGuard_->invalidate();
    cancelOperations(hold);
    settings_.mode = mode;
    persistSettings(hold);
    updateGuard(hold);
    hold.noteChange();
}

void CloudAccountService::dropLocalSession() {
    Hold hold(*this);
    dropLocalSession(hold);
}

void CloudAccountService::resetRequestJournal() {
    Hold hold(*this);
    if (!journal_->needsReset()) throw CloudServiceError::service("JOURNAL_RESET_REFUSED");
    authorizationGuard_->invalidate();
    cancelOperations(hold);
    if (!journal_->resetOrphanedRecords()) throw CloudServiceError::service("JOURNAL_RESET_REFUSED");
    updateGuard(hold);
    hold.noteChange();
}

std::optional<CloudCredentials> CloudAccountService::currentCredentials() const {
    Hold hold(*this);
    return credentials_;
}

CloudLocalSettings CloudAccountService::currentSettings() const {
    Hold hold(*this);
    return settings_;
}

uint64_t CloudAccountService::currentSessionRevision() const {
    Hold hold(*this);
    return sessionRevision_;
}

// ---- Hold ----

CloudAccountService::Hold::Hold(const CloudAccountService& service) : service_(service), lock_(service.mutex_) {}

CloudAccountService::Hold::~Hold() {
    if (!held()) return;
    try {
        release();
    } catch (...) {
        // An observer's failure must not end the operation that posted.
    }
}

void CloudAccountService::Hold::release() {
    const bool changed = changed_;
    changed_ = false;
    lock_.unlock();
    if (changed) service_.postChange();
}

void CloudAccountService::Hold::reacquire() {
    lock_.lock();
}

// ---- With the state held ----

void CloudAccountService::loadSettings(Hold& hold) {
    if (loaded_) return;
    if (const auto bytes = readStoreFile(settingsPath_, support_.clock->now(), kMaxSettingsBytes)) {
        settings_ = decodeJSON<CloudLocalSettings>(*bytes);
    } else {
        if (defaultEndpoint_) settings_.endpoint = checkedEndpoint(*defaultEndpoint_);
        persistSettings(hold);
    }
    if (!settings_.endpoint && defaultEndpoint_) {
        // A stored file without an address takes the deployment's up; one with
        // an address keeps it, whatever the installation says now.
        settings_.endpoint = checkedEndpoint(*defaultEndpoint_);
        persistSettings(hold);
    } else if (endpointFromEnvironment_) {
        // An address given for this run wins over one an earlier run stored
        // (a development service on a new port each time).
        const std::string endpoint = checkedEndpoint(*defaultEndpoint_);
        if (settings_.endpoint != endpoint) replaceStoredEndpoint(hold, endpoint);
    }
    loaded_ = true;
}

void CloudAccountService::replaceStoredEndpoint(Hold& hold, const std::string& endpoint) {
    static const Logger log("cloud");
    const std::optional<std::string> previous = settings_.endpoint;
    // The old service's session, read before its item goes, so that service
    // can be told this computer signed out, as "退出账号" would.
    std::optional<CloudCredentials> previousSession;
    if (previous && !settings_.sessionCleared) {
        try {
            if (const auto item = vault_.read(sessionItemName(*previous)))
                previousSession = decodeCloudCredentials(std::string(item->begin(), item->end()));
        } catch (const std::exception& error) {
            log.error("session of the replaced address not read: " + std::string(error.what()));
        }
    }
    // Nothing of the old service's session carries over.
    settings_.endpoint = endpoint;
    settings_.consent.reset();
    settings_.verifiedAt.reset();
    settings_.sessionCleared = true;
    // Saved before the item goes, so an item whose deletion fails is never read again.
    persistSettings(hold);
    if (!previous) return;
    try {
        vault_.remove(sessionItemName(*previous));
    } catch (const std::exception& error) {
        log.error("session of the replaced address not removed: " + std::string(error.what()));
    }
    // Off the caller's way: the settings load waits for no server.
    if (previousSession) {
        startBackground(hold, [this, address = *previous, session = *previousSession](std::stop_token stop) {
            signOutOfReplacedEndpoint(address, session, std::move(stop));
        });
    }
}

void CloudAccountService::load(Hold& hold) {
    loadSettings(hold);
    if (sessionLoaded_) return;
    if (!settings_.endpoint || settings_.sessionCleared) {
        sessionLoaded_ = true;
        return;
    }
    const std::string& endpoint = *settings_.endpoint;
    checkedEndpoint(endpoint);
    const auto item = vault_.read(sessionItemName(endpoint));
    if (item) credentials_ = decodeCloudCredentials(std::string(item->begin(), item->end()));
    sessionLoaded_ = true;
}

void CloudAccountService::persistSettings(Hold&) {
    createPrivateDirectories(settingsPath_.parent_path());
    writeFileAtomically(settingsPath_, encodeJSON(settings_), 0600);
}

void CloudAccountService::persistCredentials(Hold&, const CloudCredentials& credentials) {
    if (!settings_.endpoint) throw CloudServiceError::notConfigured();
    const std::string bytes = encodeJSON(credentials);
    vault_.write(SecretBytes(bytes.begin(), bytes.end()), sessionItemName(*settings_.endpoint));
}

bool CloudAccountService::consentIsCurrent(const Hold&) const {
    if (!credentials_ || !(support_.clock->now() < credentials_->refreshExpiresAt)) return false;
    if (!settings_.consent || !capabilities_) return false;
    const CloudCapabilities& capabilities = *capabilities_;
    if (capabilities.developmentOnly && !allowsDevelopment_) return false;
    if (!cloud_account::isAllowedDestination(capabilities.destination, allowsDevelopment_)) return false;
    const std::string& scope = capabilities.inferenceScope;
    if (!cloud_account::isAllowedInferenceScope(scope, allowsDevelopment_)) return false;
    const CloudConsent& consent = *settings_.consent;
    if (consent.userId != credentials_->userId || consent.deviceId != credentials_->deviceId) return false;
    return consent.privacyVersion == capabilities.privacyVersion && consent.inferenceScope == scope;
}

std::optional<std::string> CloudAccountService::identity(const Hold& hold) const {
    if (!consentIsCurrent(hold)) return std::nullopt;
    return cloudDestinationID(credentials_->userId.string(), credentials_->deviceId.string()) + ":" +
           settings_.workspaceId.string() + ":" + settings_.consent->id.string();
}

void CloudAccountService::updateGuard(Hold& hold) {
    if (!changingAccess_ && settings_.mode == ModelExecutionMode::cloud) {
        if (const auto current = identity(hold)) {
            authorizationGuard_->adopt(*current);
            return;
        }
    }
    authorizationGuard_->invalidate();
}

void CloudAccountService::dropLocalSession(Hold& hold) {
    authorizationGuard_->invalidate();
    ++sessionRevision_;
    cancelOperations(hold);
    credentials_.reset();
    capabilities_.reset();
    me_.reset();
    sessionLoaded_ = true;
    settings_.consent.reset();
    settings_.verifiedAt.reset();
    settings_.sessionCleared = true;
    // Saved before the item goes, so an item whose deletion fails is never read again.
    persistSettings(hold);
    if (settings_.endpoint) vault_.remove(sessionItemName(*settings_.endpoint));
    hold.noteChange();
}

void CloudAccountService::cancelOperations(Hold&) {
    for (auto& [id, stop] : operations_) stop.request_stop();
}

void CloudAccountService::postChange() const {
    support_.notifications->post(notifications::cloudAccountDidChange, rootPath_);
}

std::string CloudAccountService::checkedEndpoint(const std::string& endpoint) const {
    return CloudTransport::validated(endpoint, allowsDevelopment_);
}

}  // namespace quenby
