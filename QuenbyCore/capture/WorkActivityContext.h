#pragma once

#include <optional>
#include <string>

#include "QuenbyCore/events/HistoryEvent.h"

namespace quenby {

// The identity of one application/window work context.
struct WorkActivityContext {
    // SHA-256 (64 lower-case hex digits) of the compact JSON array
    // [bundle identifier, trimmed title, trimmed address, window id in decimal
    // or ""], with "/" escaped. Absent without an application, a non-empty
    // bundle identifier or a window, or when title and address are both empty
    // after trimming. Pure; thread-safe.
    static std::optional<std::string> identifier(const std::optional<ApplicationContext>& application,
                                                 const std::optional<WindowContext>& window);
};

}  // namespace quenby
