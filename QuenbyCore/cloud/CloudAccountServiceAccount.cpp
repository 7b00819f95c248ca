// Keeping the local picture of the account in step with the service (its
// capabilities and the account record), the user's consent to cloud
// processing, the binding a cloud model call runs under and the connection
// check that proves the cloud model answers.

#include <exception>
#include <optional>

#include "QuenbyCore/agents/CloudServiceError.h"
#include "QuenbyCore/agents/ModelRequest.h"
#include "QuenbyCore/cloud/CloudAccountConstants.h"
#include "QuenbyCore/cloud/CloudAccountService.h"
#include "QuenbyCore/cloud/CloudAccountServiceUnheld.h"
#include "QuenbyCore/cloud/CloudJSON.h"
#include "QuenbyCore/cloud/CloudRequestStore.h"
#include "QuenbyCore/foundation/UnicodeText.h"

namespace quenby {

void CloudAccountService::refreshAccount(std::stop_token stop) {
    Hold hold(*this);
    refreshAccount(hold, std::move(stop));
}

std::unique_ptr<CloudModelProvider> CloudAccountService::provider(std::stop_token stop) {
    refreshAccount(stop);
    CloudBinding verified = binding(true);
    return std::make_unique<CloudModelProvider>(shared_from_this(), std::move(verified));
}

CloudBinding CloudAccountService::binding(bool requireVerified) {
    Hold hold(*this);
    return binding(hold, requireVerified);
}

void CloudAccountService::authorize(const CloudCapabilities& reviewed, std::stop_token stop) {
    Hold hold(*this);
    refreshAccount(hold, stop);
    // The user reviewed exactly what the service publishes now, for a place content may go.
    if (settings_.mode != ModelExecutionMode::cloud || changingAccess_ || !credentials_ || !capabilities_ ||
        *capabilities_ != reviewed || !cloud_account::isAllowedDestination(reviewed.destination, allowsDevelopment_) ||
        !cloud_account::isAllowedInferenceScope(reviewed.inferenceScope, allowsDevelopment_))
        throw CloudServiceError::service("CONSENT_VERSION_MISMATCH");
    const CloudCredentials account = *credentials_;
    const uint64_t revision = sessionRevision_;
    const std::string body = encodeCompact(Json{{"workspace_id", settings_.workspaceId.string()},
                                                {"privacy_version", reviewed.privacyVersion},
                                                {"inference_scope", reviewed.inferenceScope}});
    const Json reply = api(hold, cloud_account::kConsentsPath, "POST", body, std::nullopt, stop);
    const Uuid consentId = CloudJSONReader(reply, CloudJSONForm::reply).require<Uuid>("consentId");
    // A grant for a session that is gone is not kept.
    if (sessionRevision_ != revision || !credentials_ || credentials_->userId != account.userId)
        throw CloudServiceError::authorizationChanged();

    settings_.consent =
        CloudConsent{consentId, account.userId, account.deviceId, reviewed.privacyVersion, reviewed.inferenceScope};
    settings_.verifiedAt.reset();
    persistSettings(hold);
    updateGuard(hold);
    hold.noteChange();
}

void CloudAccountService::revokeContent(std::stop_token stop) {
    Hold hold(*this);
    load(hold);
    // Nothing requested before may be applied, and nothing running goes on.
    authorizationGuard_->invalidate();
    cancelOperations(hold);
    const std::optional<Uuid> user = credentials_ ? std::optional(credentials_->userId) : std::nullopt;
    settings_.consent.reset();
    settings_.verifiedAt.reset();
    persistSettings(hold);
    hold.noteChange();
    if (user) {
        CloudUnheld unheld(hold);
        journal_->clearContent(*user);
    }
    const Json reply = api(hold, cloud_account::workspaceConsentPath(settings_.workspaceId), "DELETE", std::nullopt,
                           std::nullopt, stop);
    // Read only to know the server answered as it should; the outcome is the same.
    (void)CloudJSONReader(reply, CloudJSONForm::reply).require<bool>("revoked");
}

void CloudAccountService::verifyConnection(std::stop_token stop) {
    Hold hold(*this);
    refreshAccount(hold, stop);
    if (settings_.verifiedAt) return;
    const CloudBinding probeBinding = binding(hold, false);

    ModelRequest probe;
    probe.purpose = ModelPurpose::syntheticProbe;
    probe.operationID = cloud_account::probeOperationID(probeBinding.consent);
    probe.sourceVersion = text::asciiLowercased(probeBinding.workspaceId);
    probe.prompt = cloud_account::kProbePrompt;
    probe.promptVersion = cloud_account::kProbePromptVersion;

    std::optional<ModelExecutionResult> result;
    // The acknowledgement takes the state itself, so it is sent unheld.
    auto acknowledgeUnheld = [&](bool applied) {
        if (!result->ticket) return;
        CloudUnheld unheld(hold);
        acknowledge(*result->ticket, applied);
    };
    {
        CloudUnheld unheld(hold);
        result = complete(probe, probeBinding, stop);
    }
    if (!cloud_account::isExpectedProbeReply(result->response.text)) {
        acknowledgeUnheld(false);
        throw CloudServiceError::resultUnavailable();
    }
    if (result->authorization) result->authorization->check();
    settings_.verifiedAt = support_.clock->now();
    persistSettings(hold);
    acknowledgeUnheld(true);
    hold.noteChange();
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
    CloudUnheld unheld(hold);
    flushAcknowledgements(std::move(stop));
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
