#include "QuenbyApp/cloud/CloudCommerceController.h"

#include <exception>
#include <utility>

#include "QuenbyApp/cloud/CloudCountdown.h"
#include "QuenbyApp/cloud/CloudFailureText.h"
#include "QuenbyCore/foundation/UnicodeText.h"

namespace quenby::app {

namespace {

constexpr const char* kJobArea = "cloud";

CloudCommerceAction securityAction(CloudSecurityPurpose purpose) {
    return purpose == CloudSecurityPurpose::changePhone ? CloudCommerceAction::phoneChange
                                                        : CloudCommerceAction::reauthentication;
}

}  // namespace

CloudCommerceController::CloudCommerceController(CloudCommerceControllerDependencies deps)
    : deps_(std::move(deps)), jobs_(deps_.jobs, deps_.main, kJobArea) {}

CloudCommerceController::~CloudCommerceController() {
    jobs_.retire();
    if (verificationExpiry_) deps_.main.cancel(*verificationExpiry_);
}

void CloudCommerceController::changed() { observers_.notify(); }

std::string CloudCommerceController::userMessage(const std::exception_ptr& error) {
    return cloudFailureText(error, kOutcomeOpenMessage);
}

template <class R>
void CloudCommerceController::perform(const char* name, CloudCommerceAction action,
                                      std::function<R(CloudAccountService&, std::stop_token)> operation,
                                      std::function<void(std::optional<R>)> then) {
    // Checked and set in one main-thread step: two callers never both pass.
    if (isBusy_) {
        then(std::nullopt);
        return;
    }
    const int64_t revision = revision_;
    isBusy_ = true;
    message_.reset();
    messageAction_ = action;
    changed();
    jobs_.run<R>(
        name,
        [service = deps_.service, operation = std::move(operation)](std::stop_token stop) {
            return operation(*service, std::move(stop));
        },
        [this, revision, then = std::move(then)](JobOutcome<R> outcome) {
            // reset() came in between: the old generation's outcome is dropped.
            if (revision_ != revision) {
                then(std::nullopt);
                return;
            }
            isBusy_ = false;
            if (!outcome.succeeded()) message_ = userMessage(outcome.error);
            changed();
            then(std::move(outcome.value));
        });
}

Timestamp CloudCommerceController::resendAt(const std::string& phone) const {
    const auto found = resendAt_.find(text::trimmed(phone));
    return found == resendAt_.end() ? Timestamp() : found->second;
}

int CloudCommerceController::resendSeconds(const std::string& phone, Timestamp at) const {
    return cloudSecondsUntil(resendAt(phone), at);
}

bool CloudCommerceController::securityVerificationHolds(Timestamp at) const {
    return securityVerifiedAt_ && at < securityVerifiedAt_->addingSeconds(kSecurityVerificationSeconds);
}

void CloudCommerceController::requestCode(const std::string& phone, CloudSecurityPurpose purpose, Done done) {
    const std::string number = text::trimmed(phone);
    if (resendSeconds(number, now()) > 0) {
        if (done) done();
        return;
    }
    perform<Uuid>(
        "request a security code", securityAction(purpose),
        [number, purpose](CloudAccountService& service, std::stop_token stop) {
            return service.requestSecurityCode(number, purpose, std::move(stop));
        },
        [this, number, purpose, done = std::move(done)](std::optional<Uuid> id) {
            if (id) {
                challenge_ = Challenge{*id, number, purpose};
                const Timestamp at = now();
                // Waits that have run out say nothing any more.
                std::erase_if(resendAt_, [at](const auto& wait) { return !(at < wait.second); });
                resendAt_[number] = at.addingSeconds(kResendWaitSeconds);
                message_ = deps_.service->allowsDevelopment() ? kDevelopmentCodeMessage : kCodeSentMessage;
                changed();
            }
            if (done) done();
        });
}

void CloudCommerceController::verifyCode(const std::string& phone, const std::string& code,
                                         CloudSecurityPurpose purpose, Done done) {
    const std::string number = text::trimmed(phone);
    if (!challenge_ || challenge_->phone != number || challenge_->purpose != purpose) {
        message_ = kChallengeMissingMessage;
        messageAction_ = securityAction(purpose);
        changed();
        if (done) done();
        return;
    }
    const Uuid id = challenge_->id;
    const std::string typed = text::trimmed(code);
    const std::optional<std::string> newPhone =
        purpose == CloudSecurityPurpose::changePhone ? std::optional<std::string>(number) : std::nullopt;
    perform<bool>(
        "verify a security code", securityAction(purpose),
        [id, typed, purpose, newPhone](CloudAccountService& service, std::stop_token stop) {
            service.verifySecurityCode(id, typed, purpose, newPhone, std::move(stop));
            return true;
        },
        [this, purpose, done = std::move(done)](std::optional<bool> verified) {
            if (!verified) {
                if (done) done();
                return;
            }
            challenge_.reset();
            if (purpose == CloudSecurityPurpose::reauthenticate) {
                securityVerifiedAt_ = now();
                message_ = kReauthenticatedMessage;
                if (verificationExpiry_) deps_.main.cancel(*verificationExpiry_);
                verificationExpiry_ = deps_.main.postAfter(kSecurityVerificationSeconds, [this] {
                    verificationExpiry_.reset();
                    changed();
                });
                changed();
                if (done) done();
                return;
            }
            // The message is set after the refresh, so that it stays visible.
            const int64_t revision = revision_;
            reload(CloudCommerceAction::phoneChange, [this, revision, done] {
                if (revision_ == revision) {
                    message_ = kPhoneChangedMessage;
                    changed();
                }
                if (done) done();
            });
        });
}

void CloudCommerceController::revokeDevice(const CloudDevice& device, Done done) {
    const Uuid id = device.id;
    perform<bool>(
        "revoke a device", CloudCommerceAction::devices,
        [id](CloudAccountService& service, std::stop_token stop) {
            service.revokeDevice(id, std::move(stop));
            return true;
        },
        [this, done = std::move(done)](std::optional<bool> revoked) {
            if (revoked)
                reload(CloudCommerceAction::devices, done);
            else if (done)
                done();
        });
}

void CloudCommerceController::deleteAccount(const std::string& confirmation, Done done) {
    // Before anything else, even when the deletion is then turned away.
    deps_.service->invalidateForUserAction();
    perform<bool>(
        "delete the account", CloudCommerceAction::deletion,
        [confirmation](CloudAccountService& service, std::stop_token stop) {
            service.deleteAccount(confirmation, std::move(stop));
            return true;
        },
        [this, done = std::move(done)](std::optional<bool> deleted) {
            if (deleted) {
                reset();
                if (onAccountDeleted_) onAccountDeleted_();
            }
            if (done) done();
        });
}

void CloudCommerceController::purchase(const CloudPlan& plan, const CloudCapabilities& reviewed, Done done) {
    perform<CloudPurchaseOrder>(
        "start a purchase", CloudCommerceAction::overview,
        [plan, reviewed](CloudAccountService& service, std::stop_token stop) {
            return service.startPurchase(plan, reviewed, std::move(stop));
        },
        [this, done = std::move(done)](std::optional<CloudPurchaseOrder> order) {
            // The order shown always comes from the overview.
            if (order)
                refresh(done);
            else if (done)
                done();
        });
}

void CloudCommerceController::redeem(const std::string& code, std::function<void(bool)> done) {
    perform<CloudInvitationReceipt>(
        "redeem an invitation", CloudCommerceAction::invitation,
        [code](CloudAccountService& service, std::stop_token stop) {
            return service.redeemInvitation(code, std::move(stop));
        },
        [this, done = std::move(done)](std::optional<CloudInvitationReceipt> receipt) {
            if (!receipt) {
                if (done) done(false);
                return;
            }
            const bool already = receipt->alreadyRedeemed;
            const int64_t revision = revision_;
            reload(CloudCommerceAction::invitation, [this, revision, already, done] {
                if (revision_ == revision) {
                    message_ = already ? kInvitationAlreadyRedeemedMessage : kInvitationRedeemedMessage;
                    changed();
                }
                if (done) done(true);
            });
        });
}

void CloudCommerceController::refresh(Done done) { reload(CloudCommerceAction::overview, std::move(done)); }

void CloudCommerceController::reload(CloudCommerceAction action, Done done) {
    perform<CloudCommerceOverview>(
        "read the commerce overview", action,
        [](CloudAccountService& service, std::stop_token stop) { return service.commerceOverview(std::move(stop)); },
        [this, done = std::move(done)](std::optional<CloudCommerceOverview> overview) {
            if (overview) {
                overview_ = std::move(*overview);
                changed();
            }
            if (done) done();
        });
}

void CloudCommerceController::reset() {
    ++revision_;
    overview_ = CloudCommerceOverview::empty();
    isBusy_ = false;
    message_.reset();
    messageAction_ = CloudCommerceAction::overview;
    securityVerifiedAt_.reset();
    if (verificationExpiry_) deps_.main.cancel(*verificationExpiry_);
    verificationExpiry_.reset();
    challenge_.reset();
    resendAt_.clear();
    changed();
}

}  // namespace quenby::app
