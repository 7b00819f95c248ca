#pragma once

// Starting the application when the user logs in: the desktop keeps the
// registration, the application only asks for it and reads it back.

#include <stdexcept>
#include <string>

namespace quenby {

// What the desktop holds for this application's login item.
enum class LoginItemStatus {
    notRegistered,  // nothing is registered
    enabled,        // registered, switched on and starting this program
    disabled,       // registered but switched off (hidden or turned off by the desktop's settings)
    otherProgram,   // registered for a program other than this one
};

// A failed registration or removal; what() is the text shown to the user.
class LoginItemError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Implementations block on the file system: call them away from the main
// thread. Not thread-safe: one caller at a time.
class LoginItem {
public:
    virtual ~LoginItem() = default;
    // An unreadable registration reads as notRegistered.
    virtual LoginItemStatus status() const = 0;
    // Registers this program to start at login; throws LoginItemError.
    virtual void registerItem() = 0;
    // Removes the registration (nothing when there is none); throws LoginItemError.
    virtual void unregisterItem() = 0;
};

}  // namespace quenby
