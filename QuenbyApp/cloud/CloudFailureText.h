#pragma once

// The one line a failed cloud call shows: the cloud service error's own
// sentence, else the caller's text for an outcome that is not the service's
// answer (a lost connection, a cancellation, an unreadable reply).

#include <exception>
#include <string>

namespace quenby::app {

std::string cloudFailureText(const std::exception_ptr& error, const char* otherwise);

}  // namespace quenby::app
