#pragma once

// Whether typed text may be recorded, and what a keyboard event may say of
// its target. X11 hands every keystroke to every client, password prompts
// included, so text is kept only for keys whose focused element was known
// with certainty at the key's time and is an editable, focused, non-password,
// non-terminal element (editable web content included), and only while the
// user lets typed text be recorded. The element alone decides. Pure; safe on
// any thread.

#include <optional>
#include <string>

#include "QuenbyCore/events/HistoryEvent.h"
#include "QuenbyCore/platform/KeyboardFocus.h"

namespace quenby {

class KeyboardBurstTextPolicy {
public:
    KeyboardBurstTextPolicy() = delete;

    // True when `captureTypedText` is on and `focus` is known and editable,
    // focused, not secure (by flag, role or subrole), not a terminal, and the
    // application is neither marked secure nor a terminal emulator.
    static bool mayRecordTypedText(const std::optional<KeyboardFocus>& focus,
                                   const std::optional<ApplicationContext>& application, bool captureTypedText);

    // The target a keyboard event may store: the focused element's facts
    // (nullopt without a known focus), with the value of `captured` only when
    // typed text may be recorded and `captured` is that same element.
    static std::optional<AccessibilityElementContext> keyboardTarget(
        const std::optional<KeyboardFocus>& focus, const std::optional<AccessibilityElementContext>& captured,
        const std::optional<ApplicationContext>& application, bool captureTypedText);

    // Whether a captured element reads as the focused one (same role, names
    // and identifier).
    static bool isSameElement(const KeyboardFocus& focus, const AccessibilityElementContext& element);

    // Whether a bundle identifier names a terminal emulator (lower-cased
    // substring test); false when absent.
    static bool isTerminalApplication(const std::optional<std::string>& bundleIdentifier);
};

}  // namespace quenby
