#pragma once

// Whether typed text may be recorded for a captured keyboard target. X11 hands
// every keystroke to every client, password prompts included, so text (and the
// target's value) is kept only for an element positively known as an
// editable, non-password text control outside a terminal, and only while the
// user lets typed text be recorded. Pure; safe on any thread.

#include <optional>
#include <string>

#include "QuenbyCore/capture/CapturedDesktopContext.h"

namespace quenby {

class KeyboardBurstTextPolicy {
public:
    KeyboardBurstTextPolicy() = delete;

    // True when `captureTypedText` is on and the context's target is an
    // editable text role (text field, text area, text view, search field,
    // combo box), not secure (by flag, role, subrole or the application's
    // secure-input mark), not a terminal role, in an application that is not a
    // terminal emulator.
    static bool mayRecordTypedText(const CapturedDesktopContext& context, bool captureTypedText);

    // The context's target as a keyboard event may store it: unchanged when
    // mayRecordTypedText holds, otherwise without its value.
    static std::optional<AccessibilityElementContext> recordableTarget(const CapturedDesktopContext& context,
                                                                       bool captureTypedText);

    // Whether a bundle identifier names a terminal emulator (lower-cased
    // substring test); false when absent.
    static bool isTerminalApplication(const std::optional<std::string>& bundleIdentifier);
};

}  // namespace quenby
