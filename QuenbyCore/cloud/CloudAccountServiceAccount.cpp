// Keeping the local picture of the account in step with the service (its
// capabilities and the account record), and the binding a cloud model call
// runs under.

#include <exception>

#include "QuenbyCore/agents/CloudServiceError.h"
#include "QuenbyCore/cloud/CloudAccountConstants.h"
#include "QuenbyCore/cloud/CloudAccountService.h"

namespace quenby {

void CloudAccountService::refreshAccount(std::stop_token stop) {
    Hold hold(*this);
    refreshAccount(hold, std::move(stop));
}

CloudBinding CloudAccountService::binding(bool requireVerified) {
    Hold hold(*this);
    return binding(hold, requireVerified);
}

void CloudAccountService::refreshAccount(Hold& hold, std::stop_token stop) {
    load(hold);
    if (!credentials_) {
        hold.noteChange();
        return;
    }
    const uint64_t revision = sessionRevision_;
    auto get = [&](const char* path) { return api(hold, path, "GET", std::nullopt, std::nullopt, stop); };
    CloudCapabilities capabilities = json::decodeValue<CloudCapabilities>(get(cloud_account::kCapabilitiesPath), {});
    CloudMe me = json::decodeValue<CloudMe>(get(cloud_account::kMePath), {});

    // A sign-in or sign-out while the requests waited: the replies describe another session.
    if (sessionRevision_ != revision || !credentials_ || me.userId != credentials_->userId ||
        me.deviceId != credentials_->deviceId)
        throw CloudServiceError::authorizationChanged();

    const bool developmentOnly = capabilities.developmentOnly;
    capabilities_ = std::move(capabilities);
    me_ = std::move(me);
    if (settings_.consent && (settings_.consent->privacyVersion != capabilities_->privacyVersion ||
                              settings_.consent->inferenceScope != capabilities_->inferenceScope)) {
        authorizationGuard_->invalidate();
        settings_.consent.reset();
        settings_.verifiedAt.reset();
        persistSettings(hold);
    }
    updateGuard(hold);
    hold.noteChange();
    // Stored and shown, but nothing is sent to a development-only service.
    if (developmentOnly && !allowsDevelopment_) throw CloudServiceError::service("DEVELOPMENT_ONLY");
    flushAcknowledgements(hold, std::move(stop));
}

CloudBinding CloudAccountService::binding(const Hold& hold, bool requireVerified) const {
    if (changingAccess_) throw CloudServiceError::authorizationChanged();
    if (settings_.mode != ModelExecutionMode::cloud || !consentIsCurrent(hold) || !credentials_ || !settings_.consent)
        throw CloudServiceError::consentRequired();
    const std::optional<std::string> accountIdentity = identity(hold);
    if (!accountIdentity) throw CloudServiceError::consentRequired();
    if (!capabilities_ || !capabilities_->dispatchEnabled || !capabilities_->workerAvailable)
        throw CloudServiceError::service("MODEL_SERVICE_PAUSED");
    if (!me_ || totalAvailableUnits(me_->entitlements, *support_.clock) <= 0)
        throw CloudServiceError::service("QUOTA_EXHAUSTED");
    if (requireVerified && !settings_.verifiedAt) throw CloudServiceError::service("MODEL_NOT_VERIFIED");

    CloudBinding binding;
    binding.userId = credentials_->userId.string();
    binding.deviceId = credentials_->deviceId.string();
    binding.workspaceId = settings_.workspaceId.string();
    binding.consent = settings_.consent->id.string();
    binding.authorization = ModelCommitAuthorization{authorizationGuard_, authorizationGuard_->generation(),
                                                     *accountIdentity, std::nullopt};
    // Under the guard's lock: the identity installed is this account's and the
    // generation read above is still the current one.
    binding.authorization.check();
    binding.maximumPromptBytes = capabilities_->maxPromptUtf8Bytes;
    return binding;
}

}  // namespace quenby
