#pragma once

#include <exception>

namespace quenby {

// The calling task was cancelled (its stop token was triggered).
class CancellationError : public std::exception {
public:
    const char* what() const noexcept override { return "cancelled"; }
};

}  // namespace quenby
