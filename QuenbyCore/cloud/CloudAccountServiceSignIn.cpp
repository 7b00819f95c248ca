// Phone sign-in and sign-out, and the development endpoint. Phone numbers,
// codes and tokens are never logged.

#include <optional>
#include <string>

#include "QuenbyCore/agents/CloudServiceError.h"
#include "QuenbyCore/cloud/CloudAccountConstants.h"
#include "QuenbyCore/cloud/CloudAccountService.h"
#include "QuenbyCore/cloud/CloudAccountServiceUnheld.h"
#include "QuenbyCore/cloud/CloudJSON.h"
#include "QuenbyCore/cloud/CloudRequestStore.h"
#include "QuenbyCore/foundation/Log.h"

namespace quenby {

Uuid CloudAccountService::requestCode(const std::string& phone, std::stop_token stop) {
    Hold hold(*this);
    load(hold);
    if (credentials_ || changingAccess_) throw CloudServiceError::authorizationChanged();
    if (!cloud_account::isMainlandMobileNumber(phone)) throw CloudServiceError::service("INVALID_PHONE");
    if (!settings_.endpoint) throw CloudServiceError::notConfigured();
    const std::string endpoint = *settings_.endpoint;
    const std::string body =
        encodeCompact(Json{{"phone", phone}, {"installation_id", settings_.installationId.string()}});
    Json reply;
    try {
        CloudUnheld unheld(hold);
        reply = transport_.request(endpoint, cloud_account::kChallengesPath, "POST", body, std::nullopt, stop);
    } catch (const CloudHTTPFailure& failure) {
        throw CloudServiceError::service(failure.code);
    }
    return CloudJSONReader(reply, CloudJSONForm::reply).require<Uuid>("challengeId");
}

void CloudAccountService::login(const Uuid& challengeId, const std::string& code, const std::string& accountLabel,
                                std::stop_token stop) {
    Hold hold(*this);
    load(hold);
    if (credentials_ || changingAccess_ || !settings_.endpoint) throw CloudServiceError::signedOut();
    const uint64_t revision = sessionRevision_;
    const std::string endpoint = *settings_.endpoint;
    const std::string installation = settings_.installationId.string();
    try {
        CloudTokenResponse reply;
        {
            CloudUnheld unheld(hold);
            const std::string body = encodeCompact(Json{{"challenge_id", challengeId.string()},
                                                        {"code", code},
                                                        {"installation_id", installation},
                                                        {"device_name", deviceName()}});
            reply = json::decodeValue<CloudTokenResponse>(
                transport_.request(endpoint, cloud_account::kVerifyPath, "POST", body, std::nullopt, stop), {});
        }
        // A sign-in or sign-out meanwhile, or a reply that names no account: nothing is kept.
        if (sessionRevision_ != revision || settings_.endpoint != endpoint || !reply.userId || !reply.deviceId)
            throw CloudServiceError::authorizationChanged();

        CloudCredentials credentials;
        credentials.accessToken = reply.accessToken;
        credentials.refreshToken = reply.refreshToken;
        const Timestamp now = support_.clock->now();
        credentials.accessExpiresAt = cloudTokenExpiry(now, reply.expiresIn);
        credentials.refreshExpiresAt = cloudTokenExpiry(now, reply.refreshExpiresIn);
        credentials.userId = *reply.userId;
        credentials.deviceId = *reply.deviceId;
        credentials.accountLabel = accountLabel;

        authorizationGuard_->invalidate();
        persistCredentials(hold, credentials);
        credentials_ = std::move(credentials);
        sessionLoaded_ = true;
        settings_.sessionCleared = false;
        settings_.consent.reset();
        settings_.verifiedAt.reset();
        ++sessionRevision_;
        persistSettings(hold);
        hold.noteChange();
        {
            // Posted before the refresh: the interface shows the session at once.
            CloudUnheld posted(hold);
        }
        refreshAccount(hold, std::move(stop));
    } catch (const CloudHTTPFailure& failure) {
        throw CloudServiceError::service(failure.code);
    }
}

void CloudAccountService::logout(std::stop_token stop) {
    Hold hold(*this);
    logout(hold, std::move(stop));
}

void CloudAccountService::logout(Hold& hold, std::stop_token stop) {
    load(hold);
    // Also when this call is refused: results of the session must not be applied.
    authorizationGuard_->invalidate();
    if (changingAccess_) throw CloudServiceError::authorizationChanged();
    changingAccess_ = true;
    try {
        cancelOperations(hold);
        const std::optional<CloudCredentials> account = credentials_;
        const std::optional<std::string> endpoint = settings_.endpoint;
        std::optional<std::string> token;
        if (account) {
            try {
                token = accessToken(hold, std::nullopt, stop);
            } catch (...) {
                // No usable token (the session may even be gone): sign out without telling the server.
            }
        }
        dropLocalSession(hold);
        if (account) {
            CloudUnheld unheld(hold);
            journal_->clearContent(account->userId);
        }
        // The server is told last: here the session and its content are gone whatever it answers.
        if (token && endpoint) {
            CloudUnheld unheld(hold);
            transport_.request(*endpoint, cloud_account::kLogoutPath, "POST", std::nullopt, *token, stop);
        }
    } catch (...) {
        changingAccess_ = false;
        throw;
    }
    changingAccess_ = false;
}

void CloudAccountService::configureDevelopmentEndpoint(const std::string& value, std::stop_token stop) {
    if (!allowsDevelopment_) throw CloudServiceError::insecureEndpoint();
    const std::string endpoint = CloudTransport::validated(value, true);
    Hold hold(*this);
    load(hold);
    if (settings_.endpoint == endpoint) return;
    logout(hold, std::move(stop));
    settings_.endpoint = endpoint;
    persistSettings(hold);
    hold.noteChange();
}

void CloudAccountService::signOutOfReplacedEndpoint(const std::string& endpoint, const CloudCredentials& session,
                                                    std::stop_token stop) noexcept {
    static const Logger log("cloud");
    try {
        journal_->clearContent(session.userId);
    } catch (const std::exception& error) {
        log.error("content of the replaced address's account not cleared: " + privateValue(error.what()));
    }
    try {
        const Timestamp now = support_.clock->now();
        // A session already over there needs no word.
        if (!(now < session.refreshExpiresAt)) return;
        std::string token = session.accessToken;
        if (!(session.accessExpiresAt.secondsSince(now) > cloud_account::kAccessTokenMarginSeconds)) {
            const std::string body = encodeCompact(Json{{"refresh_token", session.refreshToken}});
            token = transport_
                        .request<CloudTokenResponse>(
                            endpoint, cloud_account::kRefreshPath, "POST", body, std::nullopt,
                            [](const Json& json) { return json::decodeValue<CloudTokenResponse>(json, {}); }, stop)
                        .accessToken;
        }
        transport_.request(endpoint, cloud_account::kLogoutPath, "POST", std::nullopt, token, stop);
    } catch (const std::exception& error) {
        log.notice("the replaced address was not told of the sign-out: " + privateValue(error.what()));
    }
}

std::string CloudAccountService::deviceName() const {
    if (support_.deviceName) {
        if (auto name = support_.deviceName->deviceName()) return *name;
    }
    return cloud_account::kFallbackDeviceName;
}

}  // namespace quenby
