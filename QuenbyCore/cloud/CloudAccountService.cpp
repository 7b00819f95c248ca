#include "QuenbyCore/cloud/CloudAccountService.h"

#include <stdexcept>

namespace quenby {

namespace {

[[noreturn]] void notYet() { throw std::logic_error("cloud account operation not available"); }

}  // namespace

CloudAccountService::CloudAccountService(const std::filesystem::path& root, const CloudEnvironment& environment,
                                         const std::optional<std::string>& installationBaseURL,
                                         CloudAccountSupport support)
    : rootPath_(standardizedPath(root)),
      authorizationGuard_(std::make_shared<CloudAuthorizationGuard>()),
      allowsDevelopment_(false),
      support_(std::move(support)),
      vault_(keychainService(rootPath_), *support_.secrets),
      transport_(false),
      settingsPath_(std::filesystem::path(rootPath_) / "cloud" / "settings.json"),
      defaultEndpoint_(environment.contains("AMBREL_CLOUD_URL") ? std::optional(environment.at("AMBREL_CLOUD_URL"))
                                                                : installationBaseURL) {}

CloudAccountService::~CloudAccountService() = default;

std::string CloudAccountService::standardizedPath(const std::filesystem::path& root) { return root.string(); }
std::string CloudAccountService::keychainService(const std::string& standardizedRoot) {
    return "com.quenby.cloud." + sha256Hex(standardizedRoot);
}
std::string CloudAccountService::sessionItemName(const std::string& endpoint) { return "session-" + sha256Hex(endpoint); }

void CloudAccountService::invalidateForUserAction() { authorizationGuard_->invalidate(); }
void CloudAccountService::loadSettings() { notYet(); }
void CloudAccountService::load() { notYet(); }
void CloudAccountService::persistSettings() { notYet(); }
void CloudAccountService::persistCredentials(const CloudCredentials&) { notYet(); }
bool CloudAccountService::isCloudSelected() { notYet(); }
bool CloudAccountService::consentIsCurrent() const { notYet(); }
std::optional<std::string> CloudAccountService::identity() const { notYet(); }
void CloudAccountService::updateGuard() { notYet(); }
CloudAccountSnapshot CloudAccountService::snapshot(std::stop_token) { notYet(); }
void CloudAccountService::selectMode(ModelExecutionMode) { notYet(); }
void CloudAccountService::dropLocalSession() { notYet(); }
void CloudAccountService::resetRequestJournal() { notYet(); }

std::optional<CloudCredentials> CloudAccountService::currentCredentials() const {
    std::lock_guard lock(mutex_);
    return credentials_;
}
CloudLocalSettings CloudAccountService::currentSettings() const {
    std::lock_guard lock(mutex_);
    return settings_;
}
uint64_t CloudAccountService::currentSessionRevision() const {
    std::lock_guard lock(mutex_);
    return sessionRevision_;
}

CloudAccountService::Hold::Hold(const CloudAccountService& service) : service_(service), lock_(service.mutex_) {}
CloudAccountService::Hold::~Hold() {
    if (held()) release();
}
void CloudAccountService::Hold::release() {
    const bool changed = changed_;
    changed_ = false;
    lock_.unlock();
    if (changed) service_.postChange();
}
void CloudAccountService::Hold::reacquire() { lock_.lock(); }

void CloudAccountService::loadSettings(Hold&) { notYet(); }
void CloudAccountService::load(Hold&) { notYet(); }
void CloudAccountService::persistSettings(Hold&) { notYet(); }
void CloudAccountService::persistCredentials(Hold&, const CloudCredentials&) { notYet(); }
bool CloudAccountService::consentIsCurrent(const Hold&) const { notYet(); }
std::optional<std::string> CloudAccountService::identity(const Hold&) const { notYet(); }
void CloudAccountService::updateGuard(Hold&) { notYet(); }
void CloudAccountService::dropLocalSession(Hold&) { notYet(); }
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
