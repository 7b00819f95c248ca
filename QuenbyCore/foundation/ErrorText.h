#pragma once

// The text a failure shows and logs: what a caught exception says, or
// `fallback` for one that carries no message (or no exception at all).

#include <exception>
#include <string>

namespace quenby {

std::string describeException(const std::exception_ptr& error, const std::string& fallback = "unknown error");

}  // namespace quenby
