#pragma once

// Every failure the cloud client reports in its own name: the service's error
// codes and the client's conditions, each with the one sentence the user reads.
// Network, file and decoding errors are not among them: they pass unchanged.

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

#include "QuenbyCore/foundation/Json.h"

namespace quenby {

// Set on a request that resubmits an earlier cloud job.
struct CloudRepairContext {
    std::string intentId;
    std::string parentJobId;
    std::string sourceVersion;
    std::string consentId;

    friend bool operator==(const CloudRepairContext&, const CloudRepairContext&) = default;
};

void to_json(Json& j, const CloudRepairContext& c);
void from_json(const Json& j, CloudRepairContext& c);

class CloudServiceError : public std::runtime_error {
public:
    enum class Case {
        invalidModelOutput, service, keychain, notConfigured, insecureEndpoint, signedOut, consentRequired,
        authorizationChanged, unknownOutcome, resultUnavailable, alreadyApplied, recoveryUnavailable
    };

    // A cloud job's output failed the structural check; `repair` resubmits it.
    static CloudServiceError invalidModelOutput(CloudRepairContext repair);
    // A code of the service ("QUOTA_EXHAUSTED", ...) or one the client raises itself.
    static CloudServiceError service(std::string code);
    // A keychain read, write or delete failed with `status` (not shown to the user).
    static CloudServiceError keychain(int32_t status);
    static CloudServiceError notConfigured();
    static CloudServiceError insecureEndpoint();
    static CloudServiceError signedOut();
    static CloudServiceError consentRequired();
    static CloudServiceError authorizationChanged();
    static CloudServiceError unknownOutcome();
    static CloudServiceError resultUnavailable();
    static CloudServiceError alreadyApplied();
    static CloudServiceError recoveryUnavailable();

    // The user's message of a service code: the code's row, else the general
    // message naming the code.
    static std::string serviceMessage(const std::string& code);

    Case errorCase() const { return case_; }
    // service: the code; empty otherwise.
    const std::string& code() const { return code_; }
    // invalidModelOutput: the repair context.
    const std::optional<CloudRepairContext>& repair() const { return repair_; }
    // keychain: the status; 0 otherwise.
    int32_t keychainStatus() const { return keychainStatus_; }
    // The user's message; never empty.
    std::string description() const { return what(); }

    friend bool operator==(const CloudServiceError& a, const CloudServiceError& b) {
        return a.case_ == b.case_ && a.code_ == b.code_ && a.repair_ == b.repair_ &&
               a.keychainStatus_ == b.keychainStatus_;
    }

private:
    CloudServiceError(Case c, const std::string& description);
    Case case_;
    std::string code_;
    std::optional<CloudRepairContext> repair_;
    int32_t keychainStatus_ = 0;
};

}  // namespace quenby
