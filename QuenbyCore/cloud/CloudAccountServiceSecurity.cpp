// SMS security verification, the account's devices and the account's
// deletion. The deletion clears the consent and the user's journal content
// before it asks the service, holds changingAccess throughout, and never sends
// its request twice: an unanswered deletion stays unconfirmed for the user to
// check.

#include <algorithm>

#include "QuenbyCore/agents/CloudServiceError.h"
#include "QuenbyCore/cloud/CloudAccountService.h"
#include "QuenbyCore/cloud/CloudAccountServiceUnheld.h"
#include "QuenbyCore/cloud/CloudRequestStore.h"
#include "QuenbyCore/foundation/UnicodeText.h"

namespace quenby {

namespace {

const char* const kDeletionWord = "注销";

// "^1[3-9][0-9]{9}$" on the whole text, nothing trimmed.
bool isMainlandMobile(const std::string& phone) {
    if (phone.size() != 11 || phone[0] != '1' || phone[1] < '3' || phone[1] > '9') return false;
    return std::all_of(phone.begin() + 2, phone.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string challengePath(CloudSecurityPurpose purpose) {
    return purpose == CloudSecurityPurpose::changePhone ? "v1/auth/change-phone/challenges"
                                                        : "v1/auth/reauth/challenges";
}

std::string verificationPath(CloudSecurityPurpose purpose) {
    return purpose == CloudSecurityPurpose::changePhone ? "v1/auth/change-phone" : "v1/auth/reauth/verify";
}

bool requireFlag(const Json& reply, const char* key) {
    return json::require<bool>(json::requireObject(reply, {}), key);
}

}  // namespace

Uuid CloudAccountService::requestSecurityCode(const std::string& phone, CloudSecurityPurpose purpose,
                                              std::stop_token stop) {
    Hold hold(*this);
    const AccountContext context = account(hold);
    if (!isMainlandMobile(phone)) throw CloudServiceError::service("INVALID_PHONE");
    const Json reply =
        api(hold, challengePath(purpose), "POST", encodeCompact(Json{{"phone", phone}}), std::nullopt, stop);
    checkAccount(hold, context);
    return json::require<Uuid>(json::requireObject(reply, {}), "challenge_id");
}

void CloudAccountService::verifySecurityCode(const Uuid& challengeId, const std::string& code,
                                             CloudSecurityPurpose purpose, const std::optional<std::string>& newPhone,
                                             std::stop_token stop) {
    Hold hold(*this);
    const AccountContext context = account(hold);
    const std::string body = encodeCompact(Json{{"challenge_id", challengeId.string()}, {"code", code}});
    const Json reply = api(hold, verificationPath(purpose), "POST", body, std::nullopt, stop);
    checkAccount(hold, context);
    if (!requireFlag(reply, "ok")) throw CloudServiceError::service("INVALID_CODE");

    if (purpose == CloudSecurityPurpose::changePhone && newPhone) {
        if (!credentials_) throw CloudServiceError::signedOut();
        CloudCredentials relabelled = *credentials_;
        relabelled.accountLabel = "尾号 " + text::characterSuffix(*newPhone, 4) + " 的账号";
        // The keychain first: a refused write leaves the old label everywhere.
        persistCredentials(hold, relabelled);
        credentials_ = std::move(relabelled);
    }
    hold.noteChange();
}

void CloudAccountService::revokeDevice(const Uuid& id, std::stop_token stop) {
    Hold hold(*this);
    const AccountContext context = account(hold);
    if (id == context.credentials.deviceId) {
        CloudUnheld unheld(hold);
        logout(stop);
        return;
    }
    const Json reply = api(hold, "v1/devices/" + id.string() + "/sessions", "DELETE", std::nullopt, std::nullopt, stop);
    checkAccount(hold, context);
    if (!requireFlag(reply, "revoked")) throw CloudServiceError::service("DEVICE_REVOKE_FAILED");
    hold.noteChange();
}

void CloudAccountService::deleteAccount(const std::string& confirmation, std::stop_token stop) {
    if (confirmation != kDeletionWord) throw CloudServiceError::service("DELETE_CONFIRMATION_REQUIRED");
    closeAccount(std::move(stop));
}

void CloudAccountService::closeAccount(std::stop_token stop) {
    Hold hold(*this);
    load(hold);
    if (changingAccess_ || !credentials_ || !settings_.endpoint) throw CloudServiceError::signedOut();
    const Uuid userId = credentials_->userId;
    const std::string endpoint = *settings_.endpoint;
    const uint64_t revision = sessionRevision_;

    const std::string token = accessToken(hold, std::nullopt, stop);
    // The token wait let others run: a sign-out (which holds changingAccess
    // itself), a sign-in or an endpoint change ends this deletion untouched.
    auto requireUnchanged = [&] {
        if (changingAccess_ || sessionRevision_ != revision || !credentials_ || settings_.endpoint != endpoint)
            throw CloudServiceError::authorizationChanged();
    };
    requireUnchanged();

    authorizationGuard_->invalidate();
    changingAccess_ = true;
    struct EndsChange {
        bool& changing;
        ~EndsChange() { changing = false; }
    } endsChange{changingAccess_};
    // Every way out below runs with the hold taken back, so the flag is reset under the mutex.

    cancelOperations(hold);
    settings_.consent.reset();
    settings_.verifiedAt.reset();
    persistSettings(hold);
    hold.noteChange();
    {
        CloudUnheld unheld(hold);
        journal_->clearContent(userId);
    }
    // Only a failed token rotation can have ended the session meanwhile.
    if (sessionRevision_ != revision) throw CloudServiceError::authorizationChanged();

    try {
        Json reply;
        {
            CloudUnheld unheld(hold);
            reply = transport_.request(endpoint, "v1/me", "DELETE", std::nullopt, token, stop);
        }
        const bool deleted = requireFlag(reply, "deleted");
        const bool localDataDeleted = requireFlag(reply, "local_data_deleted");
        // The service claiming to have deleted this computer's data is not
        // something it can have done: the deletion stays unconfirmed.
        if (!deleted || localDataDeleted) throw CloudServiceError::resultUnavailable();
        dropLocalSession(hold);
    } catch (const CloudHTTPFailure& failure) {
        if (failure.status == 401) {
            try {
                dropLocalSession(hold);
            } catch (const std::exception&) {
                // The refusal is what the user needs to hear about.
            }
        }
        throw CloudServiceError::service(failure.code);
    } catch (const CloudServiceError&) {
        throw;
    } catch (const std::exception&) {
        throw CloudServiceError::service("ACCOUNT_DELETION_UNCONFIRMED");
    }
}

}  // namespace quenby
