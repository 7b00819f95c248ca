#pragma once

// What a caught failure says, and what kind of failure it is.

#include <exception>
#include <string>

namespace quenby {

// The text a failure shows and logs: what the exception says, or `fallback`
// for one that carries no message (or no exception at all).
std::string describeException(const std::exception_ptr& error, const std::string& fallback = "unknown error");

// Whether the failure is a full file system: a std::system_error (file-system
// errors included) whose code is ENOSPC or EDQUOT. False for null.
bool isStorageFull(const std::exception_ptr& error);

}  // namespace quenby
