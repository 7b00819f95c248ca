#include "QuenbyCore/cloud/CloudAccountService.h"

#include <stdexcept>

namespace quenby {

namespace {

[[noreturn]] void notYet() { throw std::logic_error("authorised call not available"); }

}  // namespace

std::string CloudAccountService::accessToken(const std::optional<std::string>&, std::stop_token) { notYet(); }
void CloudAccountService::rotateSession(std::stop_token) { notYet(); }
void CloudAccountService::handleConsentFailure(const CloudHTTPFailure&) { notYet(); }
Json CloudAccountService::api(const std::string&, const std::string&, const std::optional<std::string>&,
                              const std::optional<ModelCommitAuthorization>&, std::stop_token) {
    notYet();
}

std::string CloudAccountService::accessToken(Hold&, const std::optional<std::string>&, std::stop_token) { notYet(); }
void CloudAccountService::rotateSession(Hold&, std::stop_token) { notYet(); }
void CloudAccountService::handleConsentFailure(Hold&, const CloudHTTPFailure&) { notYet(); }
Json CloudAccountService::api(Hold&, const std::string&, const std::string&, const std::optional<std::string>&,
                              const std::optional<ModelCommitAuthorization>&, std::stop_token) {
    notYet();
}

}  // namespace quenby
