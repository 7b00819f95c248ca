// The authorised call and the session's tokens: handing out an access token,
// rotating it (one rotation shared by every caller), sending a request with it
// and retrying once after a 401, and clearing the consent the server says is
// missing or outdated.

#include <chrono>
#include <exception>
#include <future>

#include "QuenbyCore/agents/CloudServiceError.h"
#include "QuenbyCore/cloud/CloudAccountConstants.h"
#include "QuenbyCore/cloud/CloudAccountService.h"
#include "QuenbyCore/cloud/CloudAccountServiceUnheld.h"
#include "QuenbyCore/foundation/Log.h"

namespace quenby {

namespace {

const Logger& logger() {
    static const Logger instance("cloud");
    return instance;
}

bool isConsentCode(const std::string& code) {
    return code == "CONSENT_REQUIRED" || code == "CONSENT_VERSION_MISMATCH";
}

// The server refused the refresh token itself; anything else (the network, a
// time-out, a cancellation, a server fault, a reply we cannot read) says
// nothing about the session.
bool refusesSession(const CloudHTTPFailure& failure) {
    return failure.status == 400 || failure.status == 401 || failure.status == 403;
}

}  // namespace

std::string CloudAccountService::accessToken(const std::optional<std::string>& replacing, std::stop_token stop) {
    Hold hold(*this);
    return accessToken(hold, replacing, std::move(stop));
}

void CloudAccountService::rotateSession(std::stop_token stop) {
    Hold hold(*this);
    rotateSession(hold, std::move(stop));
}

void CloudAccountService::handleConsentFailure(const CloudHTTPFailure& failure) {
    Hold hold(*this);
    handleConsentFailure(hold, failure);
}

Json CloudAccountService::api(const std::string& path, const std::string& method,
                              const std::optional<std::string>& body,
                              const std::optional<ModelCommitAuthorization>& authorization, std::stop_token stop) {
    Hold hold(*this);
    return api(hold, path, method, body, authorization, std::move(stop));
}

std::string CloudAccountService::accessToken(Hold& hold, const std::optional<std::string>& replacing,
                                             std::stop_token) {
    load(hold);
    if (!credentials_) throw CloudServiceError::signedOut();
    const Timestamp now = support_.clock->now();
    if (now >= credentials_->refreshExpiresAt) {
        dropLocalSession(hold);
        throw CloudServiceError::signedOut();
    }
    if (replacing) {
        // Another call has rotated the refused token already.
        if (*replacing != credentials_->accessToken) return credentials_->accessToken;
    } else if (credentials_->accessExpiresAt.secondsSince(now) > cloud_account::kAccessTokenMarginSeconds) {
        return credentials_->accessToken;
    }

    if (refreshTask_) {
        const std::shared_future<void> rotation = *refreshTask_;
        {
            CloudUnheld unheld(hold);
            rotation.get();
        }
    } else {
        // The rotation belongs to no one caller: it is not cancelled with the
        // caller that started it, since the others wait on it too.
        std::promise<void> done;
        refreshTask_ = done.get_future().share();
        try {
            rotateSession(hold, {});
        } catch (...) {
            refreshTask_.reset();
            done.set_exception(std::current_exception());
            throw;
        }
        refreshTask_.reset();
        done.set_value();
    }
    if (!credentials_) throw CloudServiceError::signedOut();
    return credentials_->accessToken;
}

void CloudAccountService::rotateSession(Hold& hold, std::stop_token stop) {
    if (!credentials_ || !settings_.endpoint) throw CloudServiceError::signedOut();
    const uint64_t revision = sessionRevision_;
    const CloudCredentials before = *credentials_;
    const std::string endpoint = *settings_.endpoint;
    const std::string body = encodeCompact(Json{{"refresh_token", before.refreshToken}});

    CloudTokenResponse reply;
    try {
        CloudUnheld unheld(hold);
        reply = transport_.request<CloudTokenResponse>(
            endpoint, cloud_account::kRefreshPath, "POST", body, std::nullopt,
            [](const Json& json) { return json::decodeValue<CloudTokenResponse>(json, {}); }, std::move(stop));
    } catch (const CloudHTTPFailure& failure) {
        if (!refusesSession(failure)) {
            logger().notice("session refresh failed with status " + std::to_string(failure.status) +
                            "; session kept");
            throw CloudServiceError::service(failure.code);
        }
        if (sessionRevision_ == revision) {
            try {
                dropLocalSession(hold);
            } catch (const std::exception&) {
                // Already signed out in memory; the failure to save that changes nothing here.
            }
        }
        throw CloudServiceError::signedOut();
    }
    // A sign-in or sign-out while the request waited: this reply belongs to a session that is gone.
    if (sessionRevision_ != revision || !credentials_ || credentials_->refreshToken != before.refreshToken) {
        throw CloudServiceError::signedOut();
    }

    CloudCredentials rotated = before;
    rotated.accessToken = reply.accessToken;
    rotated.refreshToken = reply.refreshToken;
    const Timestamp now = support_.clock->now();
    rotated.accessExpiresAt = cloudTokenExpiry(now, reply.expiresIn);
    rotated.refreshExpiresAt = cloudTokenExpiry(now, reply.refreshExpiresIn);
    // The old refresh token is spent: the new tokens are kept for this
    // session even when the keychain refuses them, and the refusal reported.
    credentials_ = rotated;
    persistCredentials(hold, rotated);
}

void CloudAccountService::handleConsentFailure(Hold& hold, const CloudHTTPFailure& failure) {
    if (!isConsentCode(failure.code)) return;
    authorizationGuard_->invalidate();
    settings_.consent.reset();
    settings_.verifiedAt.reset();
    persistSettings(hold);
    hold.noteChange();
}

Json CloudAccountService::api(Hold& hold, const std::string& path, const std::string& method,
                              const std::optional<std::string>& body,
                              const std::optional<ModelCommitAuthorization>& authorization, std::stop_token stop) {
    if (changingAccess_) throw CloudServiceError::authorizationChanged();
    if (!settings_.endpoint) throw CloudServiceError::notConfigured();
    const std::string endpoint = *settings_.endpoint;
    const uint64_t revision = sessionRevision_;

    // Every wait for a token lets a sign-in, a sign-out, an endpoint change or
    // a logout run: a token of another session or endpoint is never sent.
    auto requireUnchanged = [&] {
        if (changingAccess_ || sessionRevision_ != revision || settings_.endpoint != endpoint) {
            throw CloudServiceError::authorizationChanged();
        }
        if (authorization) authorization->check();
    };
    auto send = [&](const std::string& token) {
        CloudUnheld unheld(hold);
        return transport_.request(endpoint, path, method, body, token, stop);
    };

    const std::string token = accessToken(hold, std::nullopt, stop);
    requireUnchanged();
    try {
        return send(token);
    } catch (const CloudHTTPFailure& failure) {
        if (failure.status != 401) {
            handleConsentFailure(hold, failure);
            throw CloudServiceError::service(failure.code);
        }
    }

    const std::string renewed = accessToken(hold, token, stop);
    requireUnchanged();
    try {
        return send(renewed);
    } catch (const CloudHTTPFailure& failure) {
        if (failure.status == 401) {
            try {
                dropLocalSession(hold);
            } catch (const std::exception&) {
                // The refusal is what the caller needs to hear about.
            }
        }
        handleConsentFailure(hold, failure);
        throw CloudServiceError::service(failure.code);
    }
}

}  // namespace quenby
