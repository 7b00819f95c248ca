#pragma once

// The accessibility trust check.

#include "QuenbyCore/platform/Accessibility.h"

namespace quenby {

class SystemPermission {
public:
    SystemPermission() = delete;

    // Whether this process may use the accessibility interface; never prompts.
    // Thread-safe.
    static bool isAccessibilityTrusted(const Accessibility& accessibility) {
        return accessibility.isProcessTrusted(false);
    }

    // The same; with `prompt` true and the process not trusted, the desktop asks
    // the user to grant the permission. Thread-safe.
    static bool isAccessibilityTrusted(const Accessibility& accessibility, bool prompt) {
        return accessibility.isProcessTrusted(prompt);
    }
};

}  // namespace quenby
