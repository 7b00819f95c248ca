#pragma once

// The desktop's look and motion settings as its settings stores hold them:
// the XDG settings portal's appearance namespace and GNOME's settings.
// Interface and plain record only; the Linux implementation reads them
// through GIO.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace quenby {

// The raw values, each absent where that store or key is missing.
struct DesktopLookValues {
    std::optional<uint32_t> portalColorScheme;    // 0 no preference, 1 dark, 2 light
    std::optional<uint32_t> portalContrast;       // 0 no preference, 1 high
    std::optional<uint32_t> portalReducedMotion;  // 0 no preference, 1 reduced
    std::optional<std::string> gnomeColorScheme;  // "default", "prefer-dark", "prefer-light"
    std::optional<std::string> gtkTheme;
    std::optional<bool> enableAnimations;
    std::optional<bool> gnomeHighContrast;
};

class DesktopLookSettings {
public:
    // Watching lasts as long as this object; destroying it stops the watch
    // and waits for a change call under way.
    class Watch {
    public:
        virtual ~Watch() = default;
    };

    virtual ~DesktopLookSettings() = default;
    // The values now. Blocking (the portal is asked with a time-out and never
    // started for this): call off the main thread. Thread-safe.
    virtual DesktopLookValues read() = 0;
    // Calls `onChange` on a thread of the watch's own whenever a watched
    // setting or the portal's appearance changes.
    virtual std::unique_ptr<Watch> watch(std::function<void()> onChange) = 0;
};

}  // namespace quenby
