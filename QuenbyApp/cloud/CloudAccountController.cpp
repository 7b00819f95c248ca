#include "QuenbyApp/cloud/CloudAccountController.h"

#include <exception>
#include <utility>

#include "QuenbyApp/cloud/CloudFailureText.h"
#include "QuenbyCore/foundation/UnicodeText.h"

namespace quenby::app {

namespace {

constexpr const char* kJobArea = "cloud";

// "尾号 " + the last four characters + " 的账号".
std::string accountLabel(const std::string& trimmedPhone) {
    return "尾号 " + text::characterSuffix(trimmedPhone, 4) + " 的账号";
}

}  // namespace

CloudAccountController::CloudAccountController(CloudAccountControllerDependencies deps)
    : deps_(std::move(deps)), jobs_(deps_.jobs, deps_.main, kJobArea), rootPath_(deps_.service->rootPath()) {
    OwnerGuard::Token alive = jobs_.guard();
    Scheduler* main = &deps_.main;
    // The service posts on the thread of its operation; only this root's
    // changes reload, as a task of their own on the main thread.
    observer_ = deps_.center.addObserver(
        notifications::cloudAccountDidChange, [this, alive, main, root = rootPath_](const Notification& n) {
            if (n.object.empty() || n.object != root) return;
            main->post([this, alive] {
                if (OwnerGuard::alive(alive)) reloadSnapshot({});
            });
        });
}

CloudAccountController::~CloudAccountController() {
    jobs_.retire();
    observer_.reset();
}

void CloudAccountController::changed() { observers_.notify(); }

std::string CloudAccountController::userMessage(const std::exception_ptr& error) {
    return cloudFailureText(error, kUnreachableMessage);
}

template <class R>
void CloudAccountController::perform(const char* name,
                                     std::function<R(CloudAccountService&, std::stop_token)> operation,
                                     std::function<void(std::optional<R>)> then) {
    const int64_t revision = ++operationRevision_;
    isBusy_ = true;
    message_.reset();
    changed();
    jobs_.run<R>(
        name,
        [service = deps_.service, operation = std::move(operation)](std::stop_token stop) {
            return operation(*service, std::move(stop));
        },
        [this, revision, then = std::move(then)](JobOutcome<R> outcome) {
            // A newer operation has started: this one leaves no trace.
            if (operationRevision_ != revision) {
                then(std::nullopt);
                return;
            }
            isBusy_ = false;
            std::optional<R> value;
            if (outcome.succeeded())
                value = std::move(outcome.value);
            else
                message_ = userMessage(outcome.error);
            changed();
            reloadSnapshot([then, value = std::move(value)]() mutable { then(std::move(value)); });
        });
}

void CloudAccountController::reloadSnapshot(Done done) {
    jobs_.run<CloudAccountSnapshot>(
        "load the account snapshot",
        [service = deps_.service](std::stop_token stop) { return service->snapshot(std::move(stop)); },
        [this, done = std::move(done)](JobOutcome<CloudAccountSnapshot> outcome) {
            if (outcome.succeeded()) {
                snapshot_ = std::move(*outcome.value);
                hasLoaded_ = true;
            } else {
                hasLoaded_ = false;
                message_ = userMessage(outcome.error);
            }
            changed();
            if (onChange_) onChange_();
            if (done) done();
        });
}

const CloudAccountController::CodeRequest* CloudAccountController::shownCodeRequest() const {
    const auto found = codeRequests_.find(snapshot_.endpoint.value_or(std::string()));
    return found == codeRequests_.end() ? nullptr : &found->second;
}

Timestamp CloudAccountController::resendAvailableAt() const {
    const CodeRequest* request = shownCodeRequest();
    return request ? request->resendAvailableAt : Timestamp();
}

std::optional<Uuid> CloudAccountController::challengeId() const {
    const CodeRequest* request = shownCodeRequest();
    return request ? request->challengeId : std::nullopt;
}

std::optional<std::string> CloudAccountController::challengePhone() const {
    const CodeRequest* request = shownCodeRequest();
    if (!request || !request->challengeId) return std::nullopt;
    return request->phone;
}

void CloudAccountController::invalidateForUserAction() { deps_.service->invalidateForUserAction(); }

void CloudAccountController::selectMode(ModelExecutionMode mode, Done done) {
    if (mode == snapshot_.mode) {
        if (done) done();
        return;
    }
    invalidateForUserAction();
    performCall(
        "select the execution mode",
        [mode](CloudAccountService& service, std::stop_token stop) {
            service.selectMode(mode);
            if (mode == ModelExecutionMode::cloud) service.refreshAccount(std::move(stop));
        },
        std::move(done));
}

void CloudAccountController::requestCode(const std::string& phone, Done done) {
    const std::string number = text::trimmed(phone);
    perform<Uuid>(
        "request a sign-in code",
        [number](CloudAccountService& service, std::stop_token stop) {
            return service.requestCode(number, std::move(stop));
        },
        [this, number, endpoint = snapshot_.endpoint, done = std::move(done)](std::optional<Uuid> challenge) {
            if (challenge) {
                codeRequests_[endpoint.value_or(std::string())] =
                    CodeRequest{*challenge, number, now().addingSeconds(kResendWaitSeconds)};
                message_ = allowsDevelopment() ? kDevelopmentCodeMessage : kCodeSentMessage;
                changed();
            }
            if (done) done();
        });
}

void CloudAccountController::login(const std::string& phone, const std::string& code, Done done) {
    const std::string number = text::trimmed(phone);
    const CodeRequest* request = shownCodeRequest();
    if (!request || !request->challengeId || request->phone != number) {
        message_ = kChallengeMissingMessage;
        changed();
        if (done) done();
        return;
    }
    const Uuid challenge = *request->challengeId;
    const std::string endpoint = snapshot_.endpoint.value_or(std::string());
    const std::string typed = text::trimmed(code);
    const std::string label = accountLabel(number);
    perform<bool>(
        "sign in",
        [challenge, typed, label](CloudAccountService& service, std::stop_token stop) {
            service.login(challenge, typed, label, std::move(stop));
            return true;
        },
        [this, endpoint, done = std::move(done)](std::optional<bool> signedIn) {
            if (signedIn) {
                // The wait for a new code stays: the service counts it whatever the sign-in did.
                if (auto found = codeRequests_.find(endpoint); found != codeRequests_.end())
                    found->second.challengeId.reset();
                changed();
            }
            if (done) done();
        });
}

void CloudAccountController::performCall(const char* name,
                                         std::function<void(CloudAccountService&, std::stop_token)> call,
                                         Done done) {
    perform<bool>(
        name,
        [call = std::move(call)](CloudAccountService& service, std::stop_token stop) {
            call(service, std::move(stop));
            return true;
        },
        [done = std::move(done)](std::optional<bool>) {
            if (done) done();
        });
}

void CloudAccountController::refresh(Done done) {
    refreshAccount([done = std::move(done)](bool) {
        if (done) done();
    });
}

void CloudAccountController::refreshAccount(std::function<void(bool refreshed)> done) {
    perform<bool>(
        "refresh the account",
        [](CloudAccountService& service, std::stop_token stop) {
            service.refreshAccount(std::move(stop));
            return true;
        },
        [done = std::move(done)](std::optional<bool> refreshed) {
            if (done) done(refreshed.has_value());
        });
}

void CloudAccountController::noteAccountDeleted() {
    message_ = kAccountDeletedMessage;
    changed();
}

void CloudAccountController::logout(Done done) {
    invalidateForUserAction();
    for (auto& [endpoint, request] : codeRequests_) request.challengeId.reset();
    performCall(
        "sign out", [](CloudAccountService& service, std::stop_token stop) { service.logout(std::move(stop)); },
        std::move(done));
}

void CloudAccountController::revokeContent(Done done) {
    invalidateForUserAction();
    performCall(
        "revoke the content consent",
        [](CloudAccountService& service, std::stop_token stop) { service.revokeContent(std::move(stop)); },
        std::move(done));
}

void CloudAccountController::verifyConnection(Done done) {
    perform<bool>(
        "verify the model connection",
        [](CloudAccountService& service, std::stop_token stop) {
            service.verifyConnection(std::move(stop));
            return true;
        },
        [this, done = std::move(done)](std::optional<bool> verified) {
            if (verified) {
                message_ = kConnectionVerifiedMessage;
                changed();
            }
            if (done) done();
        });
}

void CloudAccountController::authorize(const CloudCapabilities& reviewed, Done done) {
    performCall(
        "grant the content consent",
        [reviewed](CloudAccountService& service, std::stop_token stop) {
            service.authorize(reviewed, std::move(stop));
        },
        std::move(done));
}

void CloudAccountController::configureEndpoint(const std::string& endpoint, Done done) {
    invalidateForUserAction();
    performCall(
        "configure the development endpoint",
        [endpoint](CloudAccountService& service, std::stop_token stop) {
            service.configureDevelopmentEndpoint(endpoint, std::move(stop));
        },
        std::move(done));
}

void CloudAccountController::resetRequestJournal(Done done) {
    performCall(
        "reset the request journal",
        [](CloudAccountService& service, std::stop_token) { service.resetRequestJournal(); }, std::move(done));
}

}  // namespace quenby::app
