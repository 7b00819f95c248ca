#pragma once

// The failures of the cloud account service that the agent layer sees: a stale
// commit authorisation, a result applied twice, and the service's own codes.

#include <stdexcept>
#include <string>

namespace quenby {

class CloudServiceError : public std::runtime_error {
public:
    enum class Case { authorizationChanged, alreadyApplied, service };

    // "账号、内容授权或调用方式已变化，旧结果没有写入本地。"
    static CloudServiceError authorizationChanged();
    // "相同来源的结果已经处理，未再次调用或扣费。"
    static CloudServiceError alreadyApplied();
    // A code reported by the cloud service ("MODEL_NOT_VERIFIED", "QUOTA_EXHAUSTED", ...);
    // described by the code until the cloud service gives its texts.
    static CloudServiceError service(std::string code);

    Case errorCase() const { return case_; }
    // service: the code; empty otherwise.
    const std::string& code() const { return code_; }
    std::string description() const { return what(); }

    friend bool operator==(const CloudServiceError& a, const CloudServiceError& b) {
        return a.case_ == b.case_ && a.code_ == b.code_;
    }

private:
    CloudServiceError(Case c, const std::string& description, std::string code);
    Case case_;
    std::string code_;
};

}  // namespace quenby
