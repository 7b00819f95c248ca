#pragma once

// The desktop's accessibility interface as the capture logic sees it: elements
// with role and subrole names ("AXTextField", "AXSecureTextField",
// "AXStaticText", "AXButton", ...), named attributes ("AXRole", "AXTitle",
// "AXValue", "AXChildren", "AXFocusedWindow", ...), hit testing, notification
// observers ("AXValueChanged", "AXFocusedUIElementChanged", ...) and the trust
// check. The Linux implementation maps AT-SPI roles, states and events onto
// these names in one table; tests use fake trees. Interfaces and records only.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "QuenbyCore/foundation/Timestamp.h"
#include "QuenbyCore/platform/KeyboardFocus.h"

namespace quenby {

class AccessibilityElement;

// A reference to one element. Two references are equal when they name the same
// element of the same application, whichever object carries them; a null
// reference equals only another null one. Cheap to copy; safe to pass between
// threads (the element's own calls say on which thread they may run).
class AccessibilityElementRef {
public:
    AccessibilityElementRef() = default;
    explicit AccessibilityElementRef(std::shared_ptr<const AccessibilityElement> element)
        : element_(std::move(element)) {}

    explicit operator bool() const { return element_ != nullptr; }
    const AccessibilityElement* get() const { return element_.get(); }
    const AccessibilityElement& operator*() const { return *element_; }
    const AccessibilityElement* operator->() const { return element_.get(); }

    friend bool operator==(const AccessibilityElementRef& a, const AccessibilityElementRef& b);
    size_t hash() const;

private:
    std::shared_ptr<const AccessibilityElement> element_;
};

// A URL-typed attribute value, as its absolute address text.
struct AccessibilityURL {
    std::string absoluteString;
    friend bool operator==(const AccessibilityURL&, const AccessibilityURL&) = default;
};

// A number-typed attribute value: Booleans (checkboxes), integers, reals.
struct AccessibilityNumber {
    std::variant<bool, int64_t, double> number;
    friend bool operator==(const AccessibilityNumber&, const AccessibilityNumber&) = default;
};

// A value of a type the capture logic does not read (ranges, points, ...).
struct AccessibilityOtherValue {
    std::string typeName;
    friend bool operator==(const AccessibilityOtherValue&, const AccessibilityOtherValue&) = default;
};

struct AccessibilityValue;
using AccessibilityArray = std::vector<AccessibilityValue>;

// One attribute value: text, URL, number, element, array of values, or another type.
struct AccessibilityValue {
    std::variant<std::string, AccessibilityURL, AccessibilityNumber, AccessibilityElementRef, AccessibilityArray,
                 AccessibilityOtherValue>
        storage;

    AccessibilityValue() = default;
    template <class T>
        requires(!std::is_same_v<std::decay_t<T>, AccessibilityValue> &&
                 std::is_constructible_v<decltype(storage), T &&>)
    AccessibilityValue(T&& value) : storage(std::forward<T>(value)) {}  // implicit on purpose

    template <class T>
    const T* getIf() const { return std::get_if<T>(&storage); }
};

// A point in global screen coordinates (points, origin at the top-left corner
// of the primary display, y growing downward).
struct ScreenPoint {
    double x = 0;
    double y = 0;
    friend bool operator==(const ScreenPoint&, const ScreenPoint&) = default;
};

// One user-interface element of another application. Calls may block for as
// long as the platform's per-call time-out allows; they never throw. Thread-safe
// in the sense that the capture worker may call them from its own queue.
class AccessibilityElement {
public:
    virtual ~AccessibilityElement() = default;

    // The attribute's current value; nullopt when the element is gone, the
    // application does not answer, the attribute is unsupported or has no value.
    virtual std::optional<AccessibilityValue> copyAttributeValue(std::string_view attribute) const = 0;

    // Several attributes, answered in the order asked, as copyAttributeValue
    // would answer each. A platform whose every read crosses to another thread
    // answers them in one crossing.
    virtual std::vector<std::optional<AccessibilityValue>> copyAttributeValues(
        const std::vector<std::string_view>& attributes) const {
        std::vector<std::optional<AccessibilityValue>> values;
        values.reserve(attributes.size());
        for (auto attribute : attributes) values.push_back(copyAttributeValue(attribute));
        return values;
    }

    // The deepest element of this application at a global screen position;
    // nullopt when the hit test fails. Coordinates are single precision, as the
    // platform takes them.
    virtual std::optional<AccessibilityElementRef> elementAtPosition(float x, float y) const = 0;

    // Identity: whether `other` is the same platform element, and a hash that
    // agrees with it.
    virtual bool isSameElement(const AccessibilityElement& other) const = 0;
    virtual size_t identityHash() const = 0;
};

inline bool operator==(const AccessibilityElementRef& a, const AccessibilityElementRef& b) {
    if (a.element_ == b.element_) return true;
    if (!a.element_ || !b.element_) return false;
    return a.element_->isSameElement(*b.element_);
}

inline size_t AccessibilityElementRef::hash() const { return element_ ? element_->identityHash() : 0; }

// Receives the notifications of one process: (element the notification is
// about, notification name such as "AXFocusedWindowChanged").
using AccessibilityNotificationCallback =
    std::function<void(const AccessibilityElementRef& element, const std::string& notification)>;

// Notification subscriptions of one process. Registrations take effect only
// while the observer is attached; callbacks then arrive on the main thread.
// A callback may detach and destroy its own observer (a handler that stops
// watching), so implementations must not touch the observer after invoking it.
// Used only on the main thread.
class AccessibilityObserver {
public:
    virtual ~AccessibilityObserver() = default;
    // Registers one notification name on one element; false when the element or
    // the name is not supported (callers may ignore the result).
    virtual bool addNotification(const AccessibilityElementRef& element, const std::string& notification) = 0;
    // Removes one registration; unknown registrations are ignored.
    virtual void removeNotification(const AccessibilityElementRef& element, const std::string& notification) = 0;
    // Starts delivering callbacks on the main thread.
    virtual void attachToMainThread() = 0;
    // Stops delivering; no callback runs after this returns. Safe to repeat.
    virtual void detachFromMainThread() = 0;
};

// The accessibility interface of the desktop session. Thread-safe.
class Accessibility {
public:
    virtual ~Accessibility() = default;

    // Whether this process may use the interface. With `prompt` true and the
    // process not trusted, the desktop asks the user to grant it; no prompt otherwise.
    // Implementations keep the answer current on their own thread, so asking
    // without `prompt` never waits on a bus.
    virtual bool isProcessTrusted(bool prompt) const = 0;

    // The keyboard focus that held at `keyTime`, when it is known with
    // certainty: nullopt when no focus event came yet, when the source is
    // stalled (busy past its budget, or the focused application not
    // answering) or when the focus changed after `keyTime`. Never waits on a
    // bus; thread-safe.
    virtual std::optional<KeyboardFocus> keyboardFocusAt(Timestamp keyTime) const = 0;

    // The application element of a process (always a reference; its calls fail
    // when the process is gone).
    virtual AccessibilityElementRef applicationElement(int32_t processIdentifier) const = 0;

    // The system-wide element, whose "AXFocusedUIElement" is the focus of whatever
    // application has it.
    virtual AccessibilityElementRef systemWideElement() const = 0;

    // How many accessibility events the process has sent so far, counting every
    // kind that can announce a change of its tree; nullopt when the
    // implementation cannot tell (not listening to all of them). A count that
    // has not moved means nothing in the process announced a change. Never
    // waits on a bus; thread-safe.
    virtual std::optional<uint64_t> eventCount(int32_t /*processIdentifier*/) const { return std::nullopt; }

    // A mark of what surrounds the process's keyboard focus: it moves with
    // every focus change and every event that can change the focused
    // element's role, names or states, which window is active, or that
    // window's title or document; not with text, caret, value or bounds
    // changes. Two equal marks mean none of that changed in between. nullopt
    // when the implementation cannot tell (not listening to all of those
    // kinds, or the source is stalled). Never waits on a bus; thread-safe.
    virtual std::optional<uint64_t> focusContextRevision(int32_t /*processIdentifier*/) const { return std::nullopt; }

    // A mark of everything in the process apart from its focused element's
    // own text and text selection: it moves with every focus change
    // and every other change the process announces (including changes that
    // are only counted, without a source). Two equal marks mean that only the
    // focused element can have changed in between. nullopt under the same
    // conditions as focusContextRevision. Never waits on a bus; thread-safe.
    virtual std::optional<uint64_t> windowRevision(int32_t /*processIdentifier*/) const { return std::nullopt; }

    // Whether the process answers a round trip now that nothing can answer
    // for it from a cache; waits at most as long as one read. A process that
    // does not answer counts as not answering from then on, as after a read
    // that ran out of time. Thread-safe.
    virtual bool answersNow(int32_t /*processIdentifier*/) const { return true; }

    // Runs `reads` (one element's worth of element reads, nothing that waits
    // on another thread) where reads are cheapest. An implementation whose
    // every read crosses to a thread of its own runs them all there, in one
    // crossing. Returns when they are done.
    virtual void readTogether(const std::function<void()>& reads) const { reads(); }

    // An implementation whose every read crosses to a thread of its own takes
    // `task` (short work made of element reads), runs it there later, where
    // the reads make no crossing, and returns true. False leaves `task` with
    // the caller. Thread-safe.
    virtual bool postToReadingThread(std::function<void()>& /*task*/) const { return false; }

    // A notification observer for a process, or nullptr when it cannot be created
    // (process gone, not trusted).
    virtual std::unique_ptr<AccessibilityObserver> createObserver(int32_t processIdentifier,
                                                                  AccessibilityNotificationCallback callback) = 0;
};

}  // namespace quenby

template <>
struct std::hash<quenby::AccessibilityElementRef> {
    size_t operator()(const quenby::AccessibilityElementRef& r) const noexcept { return r.hash(); }
};
