#include "QuenbyApp/cloud/CloudFailureText.h"

#include "QuenbyCore/agents/CloudServiceError.h"
#include "QuenbyCore/foundation/HttpClient.h"

namespace quenby::app {

std::string cloudFailureText(const std::exception_ptr& error, const char* otherwise) {
    try {
        std::rethrow_exception(error);
    } catch (const CloudServiceError& e) {
        return e.description();
    } catch (const HttpTransportError& e) {
        // The transport files every failed certificate check (and the few
        // other handshake refusals) under tls.
        return e.kind() == HttpTransportError::Kind::tls ? kCloudUntrustedCertificateMessage : otherwise;
    } catch (...) {
        return otherwise;
    }
}

}  // namespace quenby::app
