#pragma once

// Reading one element of another application: attribute readers with their
// length caps, the element context with the value policy applied, and the
// one-line form of an element in a rendered tree. Every accessibility failure
// reads as an absent value or an empty list; nothing throws. Stateless: the
// functions are safe on any thread the element's calls are (the capture
// worker's queue, the main thread for the watcher).

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "QuenbyCore/events/HistoryEvent.h"
#include "QuenbyCore/platform/Accessibility.h"

namespace quenby {

class AccessibilityElementReader {
public:
    AccessibilityElementReader() = delete;

    // Length caps in user-perceived characters.
    static constexpr size_t kRoleCap = 2048;            // "AXRole", "AXSubrole" in element contexts
    static constexpr size_t kChildRoleCap = 128;        // "AXRole" when ranking children
    static constexpr size_t kTitleCap = 4096;           // "AXTitle", "AXDescription"
    static constexpr size_t kValueCap = 16384;          // "AXValue", when the policy allows
    static constexpr size_t kPlaceholderCap = 1024;     // "AXPlaceholderValue"
    static constexpr size_t kIdentifierCap = 512;       // "AXIdentifier"
    static constexpr size_t kWindowTitleCap = 1024;     // "AXTitle" of the focused window
    static constexpr size_t kSelectedTextCap = 16384;   // "AXSelectedText"
    static constexpr size_t kDocumentCap = 8192;        // "AXDocument", "AXURL"

    // The attribute's value when it is an element; nothing on error, absence or
    // another type.
    static std::optional<AccessibilityElementRef> copyElement(const AccessibilityElementRef& element,
                                                              std::string_view attribute);

    // The attribute as text: text unchanged, a URL as its absolute address, a
    // number in its decimal form (true gives "1"); nothing for other types,
    // errors and absence. Cut to the first `maximumLength` characters without a
    // marker; invalid UTF-8 is replaced; object-replacement characters
    // (U+FFF9..U+FFFC) are dropped. An empty text stays empty.
    static std::optional<std::string> stringAttribute(const AccessibilityElementRef& element,
                                                      std::string_view attribute, size_t maximumLength);
    // The same for a value already read.
    static std::optional<std::string> stringValue(const std::optional<AccessibilityValue>& value,
                                                  size_t maximumLength);

    // Whether the element says it is not shown ("AXHidden" true: off screen, in a
    // hidden tab or a closed menu). An element that does not answer is shown.
    static bool isHidden(const AccessibilityElementRef& element);
    static bool isHiddenValue(const std::optional<AccessibilityValue>& value);

    // The element members of an array attribute, in order; an empty list on
    // error, absence or any other type.
    static std::vector<AccessibilityElementRef> elementArrayAttribute(const AccessibilityElementRef& element,
                                                                      std::string_view attribute);
    static std::vector<AccessibilityElementRef> elementArrayValue(const std::optional<AccessibilityValue>& value);

    // Role, subrole, title, description, value (only when the value policy
    // allows; a secure field's value is never requested), placeholder and
    // identifier, each with its cap; `isSecureTextField` from the policy. Read
    // in two batches: everything but the value, then the value if allowed.
    static AccessibilityElementContext elementContext(const AccessibilityElementRef& element,
                                                      bool includeEditableValues);

    // `path`, a space, then `key="escaped text"` pieces for the present fields
    // (role=, subrole=, title=, description=, value=, placeholder=, identifier=)
    // joined by spaces. Line feeds become \n and double quotes \" ; nothing else
    // is escaped. `isSecureTextField` is never written.
    static std::string renderedLine(std::string_view path, const AccessibilityElementContext& context);

    // The decimal text of a number value ("1"/"0" for Booleans, shortest
    // round-trip form for reals, without a fraction when integral).
    static std::string numberText(const AccessibilityNumber& number);
};

}  // namespace quenby
