#pragma once

// The errors the self-updater raises itself: the domain "Ambrel.Update" with
// codes 1 to 5, whose descriptions are shown to the user unchanged. Errors of
// the file system, the network transfer and the cryptographic library are
// passed on as their own exceptions.

#include <stdexcept>
#include <string>

namespace quenby::app {

class AmbrelUpdateError : public std::runtime_error {
public:
    static constexpr const char* domain = "Ambrel.Update";

    enum class Code {
        channelMismatch = 1,     // the updater's proceed check refused an item
        invalidItem = 2,         // an announced item broke an acceptance rule
        verificationFailed = 3,  // an archive file is not exactly the announced one
        downloadUnavailable = 4, // the download's response was not a 200 over https
        configuration = 5,       // the installation's update configuration is refused
    };

    explicit AmbrelUpdateError(Code code) : std::runtime_error(description(code)), code_(code) {}
    Code code() const noexcept { return code_; }
    int number() const noexcept { return static_cast<int>(code_); }
    static const char* description(Code code);

    friend bool operator==(const AmbrelUpdateError& a, const AmbrelUpdateError& b) { return a.code_ == b.code_; }

private:
    Code code_;
};

// A preparation or feed fetch that was cancelled (a newer announcement, a
// dismissal, the owner's end). Callers drop it silently.
class AmbrelUpdateCancelled : public std::runtime_error {
public:
    AmbrelUpdateCancelled() : std::runtime_error("the update task was cancelled") {}
};

}  // namespace quenby::app
