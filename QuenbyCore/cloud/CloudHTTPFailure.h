#pragma once

// A reply of the cloud service whose HTTP status is not 2xx: its status and
// the service's error code ("SERVICE_UNAVAILABLE" when the reply carries no
// acceptable one). The callers turn it into a CloudServiceError.

#include <stdexcept>
#include <string>

namespace quenby {

class CloudHTTPFailure : public std::runtime_error {
public:
    CloudHTTPFailure(int status, std::string code)
        : std::runtime_error("cloud reply " + std::to_string(status) + " " + code),
          status(status),
          code(std::move(code)) {}

    int status;
    std::string code;
};

}  // namespace quenby
