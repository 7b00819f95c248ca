#pragma once

// Which element values may enter the history: never a password field's, and an
// editable text control's only when the user lets typed text be recorded.

#include <optional>
#include <string>
#include <string_view>

namespace quenby {

class AccessibilityValuePolicy {
public:
    AccessibilityValuePolicy() = delete;

    // True when the lower-cased role or subrole contains "secure" or "password".
    // Pure, thread-safe.
    static bool isSecure(const std::optional<std::string>& role, const std::optional<std::string>& subrole);

    // Whether "AXValue" may be read: never for a secure element, always with
    // `includeEditableValues`, otherwise for every element but text fields,
    // text areas, text views, search fields and combo boxes (an element with
    // neither role nor subrole counts as readable). Pure, thread-safe.
    static bool mayCaptureValue(const std::optional<std::string>& role, const std::optional<std::string>& subrole,
                                bool includeEditableValues);

    // Full lower-casing, with a fast path for ASCII names such as roles.
    // Pure, thread-safe.
    static std::string lowercasedName(std::string_view name);
};

}  // namespace quenby
