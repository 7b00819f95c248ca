#include "QuenbyPlatform/atspi/AtspiElement.h"

#include <mutex>

#include "QuenbyPlatform/AtspiRoleTable.h"
#include "QuenbyPlatform/atspi/AtspiThread.h"
#include "QuenbyPlatform/atspi/AtspiThreadState.h"

namespace quenby::platform::atspi {

namespace {

// A read that took this long may have run out of time unreported.
constexpr int64_t kSlowReadMicroseconds = (kCallTimeoutMilliseconds - 10) * 1000;

// Drops references taken on the AT-SPI thread, from any thread. A read of a
// window lets go of many elements at once, and every key lets go of a few:
// nothing waits for a release, so what is let go of within a second is
// released together, and the thread is not woken for every key.
void releaseOnAtspiThread(AtspiAccessible* object) {
    // Never destroyed: the thread may drain it while the process exits.
    struct Waiting {
        std::mutex mutex;
        std::vector<AtspiAccessible*> objects;
        bool posted = false;
    };
    static Waiting* waiting = new Waiting();
    {
        std::lock_guard lock(waiting->mutex);
        waiting->objects.push_back(object);
        if (waiting->posted) return;
        waiting->posted = true;
    }
    AtspiThread::shared().postWithin(1, [] {
        std::vector<AtspiAccessible*> batch;
        {
            std::lock_guard lock(waiting->mutex);
            batch.swap(waiting->objects);
            waiting->posted = false;
        }
        for (AtspiAccessible* each : batch) g_object_unref(each);
    });
}

}  // namespace

AccessibilityElementRef AtspiElement::wrap(GRef<AtspiAccessible> accessible) {
    if (!accessible) return {};
    auto element = std::make_shared<AtspiElement>(Kind::object, 0, keyOf(accessible.get()));
    element->object_ = accessible.release();
    return AccessibilityElementRef(std::move(element));
}

AccessibilityElementRef AtspiElement::application(int32_t pid) {
    return AccessibilityElementRef(
        std::make_shared<AtspiElement>(Kind::application, pid, "app:" + std::to_string(pid)));
}

AccessibilityElementRef AtspiElement::systemWide() {
    return AccessibilityElementRef(std::make_shared<AtspiElement>(Kind::desktop, 0, "desktop"));
}

AtspiElement::~AtspiElement() {
    if (AtspiAccessible* object = object_) releaseOnAtspiThread(object);
}

template <class F>
auto AtspiElement::guarded(F&& body) const -> decltype(body()) {
    if (!AtspiThread::shared().initialized()) return std::nullopt;
    std::optional<int32_t> pid;
    if (kind_ == Kind::application) pid = pid_;
    if (kind_ == Kind::object) pid = pidOf(object_);
    if (pid && heldBack(*pid)) return std::nullopt;
    callTimedOut = false;
    const int64_t started = steadyMicroseconds();
    decltype(body()) result;
    try {
        result = body();
    } catch (const std::exception&) {
        result.reset();
    }
    // A call that ran out of time, or a read this slow (some of
    // libatspi's reads let a time-out pass without an error: a text's
    // length reads as -1), asks the process itself whether it runs.
    if (pid && (callTimedOut || steadyMicroseconds() - started >= kSlowReadMicroseconds)) (void)pingNow(*pid);
    return result;
}

std::optional<AccessibilityValue> AtspiElement::copyAttributeValue(std::string_view attribute) const {
    const std::string name(attribute);
    return AtspiThread::shared().call([&] { return guarded([&] { return read(name); }); });
}

std::vector<std::optional<AccessibilityValue>> AtspiElement::copyAttributeValues(
    const std::vector<std::string_view>& attributes) const {
    return AtspiThread::shared().call([&] {
        std::vector<std::optional<AccessibilityValue>> values;
        values.reserve(attributes.size());
        for (auto attribute : attributes) {
            const std::string name(attribute);
            values.push_back(guarded([&] { return read(name); }));
        }
        return values;
    });
}

std::optional<AccessibilityElementRef> AtspiElement::elementAtPosition(float x, float y) const {
    return AtspiThread::shared().call([&] { return guarded([&] { return hitTest(x, y); }); });
}

bool AtspiElement::isSameElement(const AccessibilityElement& other) const {
    const auto* element = dynamic_cast<const AtspiElement*>(&other);
    return element && element->key_ == key_;
}

GRef<AtspiAccessible> AtspiElement::resolve() const {
    switch (kind_) {
        case Kind::object:
            return GRef<AtspiAccessible>(static_cast<AtspiAccessible*>(g_object_ref(object_)));
        case Kind::application:
            return applicationOf(pid_);
        case Kind::desktop: {
            AtspiAccessible* root = desktop();
            return GRef<AtspiAccessible>(root ? static_cast<AtspiAccessible*>(g_object_ref(root)) : nullptr);
        }
    }
    return nullptr;
}

std::optional<AccessibilityValue> AtspiElement::read(const std::string& attribute) const {
    if (kind_ == Kind::desktop) {
        if (attribute == "AXFocusedUIElement") return present(AtspiElement::wrap(systemFocus()));
        if (attribute == "AXRole") return AccessibilityValue(std::string("AXSystemWide"));
        return std::nullopt;
    }
    if (kind_ == Kind::application && attribute == "AXFocusedUIElement")
        return present(AtspiElement::wrap(focusOfProcess(pid_)));

    auto accessible = resolve();
    if (!accessible) return std::nullopt;
    AtspiAccessible* object = accessible.get();
    if (attribute == "AXHidden") {
        // Read before the role: the traversal asks it of every child.
        auto set = states(object);
        if (!set) return std::nullopt;
        const bool shown = atspi_state_set_contains(set.get(), ATSPI_STATE_SHOWING) &&
                           atspi_state_set_contains(set.get(), ATSPI_STATE_VISIBLE);
        return AccessibilityValue(AccessibilityNumber{!shown});
    }
    const std::string atspiRole = roleName(object);
    if (atspiRole.empty()) return std::nullopt;  // gone or not answering
    const bool password = AtspiRoleTable::isPassword(atspiRole);

    if (attribute == "AXRole" || attribute == "AXSubrole") {
        auto set = states(object);
        const MappedRole mapped = AtspiRoleTable::map(atspiRole, factsOf(set.get()));
        if (attribute == "AXRole") return AccessibilityValue(mapped.role);
        if (mapped.subrole) return AccessibilityValue(*mapped.subrole);
        return std::nullopt;
    }
    if (attribute == "AXTitle") {
        // A static text carries its words as its value, as elsewhere.
        if (AtspiRoleTable::map(atspiRole, {}).role == "AXStaticText") return std::nullopt;
        GError* error = nullptr;
        std::string name = takeString(atspi_accessible_get_name(object, &error));
        if (failed(error)) return std::nullopt;
        return asValue(nonEmpty(std::move(name)));
    }
    if (attribute == "AXDescription") {
        GError* error = nullptr;
        std::string description = takeString(atspi_accessible_get_description(object, &error));
        if (failed(error)) return std::nullopt;
        return asValue(nonEmpty(std::move(description)));
    }
    if (attribute == "AXValue") {
        if (password) return std::nullopt;  // never read, whatever the caller wants
        return value(object, atspiRole);
    }
    if (attribute == "AXPlaceholderValue") {
        // Only a field one types into shows one: asking any other element
        // (a traversal asks each) costs a round trip for nothing.
        auto set = states(object);
        if (!set || !atspi_state_set_contains(set.get(), ATSPI_STATE_EDITABLE)) return std::nullopt;
        GError* error = nullptr;
        GHashTable* attributes = atspi_accessible_get_attributes(object, &error);
        if (failed(error) || !attributes) return std::nullopt;
        std::optional<std::string> placeholder;
        if (auto* text = static_cast<const char*>(g_hash_table_lookup(attributes, "placeholder-text")))
            placeholder = nonEmpty(text);
        g_hash_table_unref(attributes);
        return asValue(std::move(placeholder));
    }
    if (attribute == "AXIdentifier") {
        // Given when the element is made; libatspi does not keep it, and
        // a traversal asked every element again each time.
        static const GQuark kept = g_quark_from_static_string("quenby-accessible-id");
        if (const auto* id = static_cast<const char*>(g_object_get_qdata(G_OBJECT(object), kept)))
            return asValue(nonEmpty(id));
        GError* error = nullptr;
        std::string id = takeString(atspi_accessible_get_accessible_id(object, &error));
        if (failed(error)) return std::nullopt;
        g_object_set_qdata_full(G_OBJECT(object), kept, g_strdup(id.c_str()), g_free);
        return asValue(nonEmpty(std::move(id)));
    }
    if (attribute == "AXChildren") {
        AccessibilityArray array;
        for (auto& child : children(object)) array.emplace_back(AtspiElement::wrap(std::move(child)));
        return AccessibilityValue(std::move(array));
    }
    if (attribute == "AXParent") {
        GError* error = nullptr;
        GRef<AtspiAccessible> parent(atspi_accessible_get_parent(object, &error));
        if (failed(error)) return std::nullopt;
        return present(AtspiElement::wrap(std::move(parent)));
    }
    if (attribute == "AXFocusedWindow") {
        if (atspiRole != "application") return std::nullopt;
        return present(AtspiElement::wrap(focusedWindowOf(object, false)));
    }
    if (attribute == "AXFocusedUIElement") {
        if (atspiRole != "application") return std::nullopt;
        auto pid = pidOf(object);
        if (!pid) return std::nullopt;
        return present(AtspiElement::wrap(focusOfProcess(*pid)));
    }
    if (attribute == "AXSelectedText") {
        if (password) return std::nullopt;
        return asValue(selectedText(object));
    }
    if (attribute == "AXDocument") return asValue(documentAddress(object, atspiRole));
    if (attribute == "AXURL") {
        if (atspiRole != "link") return std::nullopt;
        GError* error = nullptr;
        GRef<AtspiHyperlink> link(atspi_accessible_get_hyperlink(object));
        if (!link) return std::nullopt;
        std::string uri = takeString(atspi_hyperlink_get_uri(link.get(), 0, &error));
        if (failed(error)) return std::nullopt;
        return asValue(nonEmpty(std::move(uri)));
    }
    if (attribute == "AXFocused") {
        auto set = states(object);
        if (!set) return std::nullopt;
        return AccessibilityValue(
            AccessibilityNumber{static_cast<bool>(atspi_state_set_contains(set.get(), ATSPI_STATE_FOCUSED))});
    }
    return std::nullopt;
}

std::optional<AccessibilityValue> AtspiElement::present(AccessibilityElementRef element) {
    if (!element) return std::nullopt;
    return AccessibilityValue(std::move(element));
}

std::optional<AccessibilityValue> AtspiElement::asValue(std::optional<std::string> text) {
    if (!text) return std::nullopt;
    return AccessibilityValue(std::move(*text));
}

std::optional<AccessibilityValue> AtspiElement::value(AtspiAccessible* object, const std::string& atspiRole) {
    if (GRef<AtspiText> text(atspi_accessible_get_text_iface(object)); text)
        return asValue(textOf(object, 0, -1));
    if (GRef<AtspiValue> value(atspi_accessible_get_value_iface(object)); value) {
        GError* error = nullptr;
        const double current = atspi_value_get_current_value(value.get(), &error);
        if (failed(error)) return std::nullopt;
        return AccessibilityValue(AccessibilityNumber{current});
    }
    if (atspiRole == "check box" || atspiRole == "toggle button" || atspiRole == "radio button" ||
        atspiRole == "check menu item" || atspiRole == "radio menu item") {
        const bool checked = hasState(object, ATSPI_STATE_CHECKED) || hasState(object, ATSPI_STATE_PRESSED);
        return AccessibilityValue(AccessibilityNumber{int64_t{checked ? 1 : 0}});
    }
    return std::nullopt;
}

std::optional<std::string> AtspiElement::selectedText(AtspiAccessible* object) {
    GRef<AtspiText> text(atspi_accessible_get_text_iface(object));
    if (!text) return std::nullopt;
    GError* error = nullptr;
    const int selections = atspi_text_get_n_selections(text.get(), &error);
    if (failed(error) || selections <= 0) return std::nullopt;
    AtspiRange* range = atspi_text_get_selection(text.get(), 0, &error);
    if (failed(error) || !range) return std::nullopt;
    const int start = range->start_offset;
    const int end = range->end_offset;
    g_free(range);
    if (end <= start) return std::nullopt;
    return textOf(object, start, end);
}

std::optional<std::string> AtspiElement::documentAddress(AtspiAccessible* object, const std::string& atspiRole) {
    GRef<AtspiAccessible> document;
    if (AtspiRoleTable::isWebDocument(atspiRole)) {
        document.reset(static_cast<AtspiAccessible*>(g_object_ref(object)));
    } else if (AtspiRoleTable::isWindow(atspiRole) || atspiRole == "application") {
        document = firstMatch(object, ATSPI_ROLE_DOCUMENT_WEB, std::nullopt);
    }
    if (!document) return std::nullopt;
    GRef<AtspiDocument> iface(atspi_accessible_get_document_iface(document.get()));
    if (!iface) return std::nullopt;
    GError* error = nullptr;
    gchar docUrl[] = "DocURL";
    std::string address = takeString(atspi_document_get_document_attribute_value(iface.get(), docUrl, &error));
    if (failed(error)) return std::nullopt;
    return nonEmpty(std::move(address));
}

std::optional<AccessibilityElementRef> AtspiElement::hitTest(float x, float y) const {
    auto accessible = resolve();
    if (!accessible) return std::nullopt;
    const int px = static_cast<int>(x);
    const int py = static_cast<int>(y);
    auto contains = [&](AtspiAccessible* candidate) {
        GRef<AtspiComponent> component(atspi_accessible_get_component_iface(candidate));
        if (!component) return false;
        GError* error = nullptr;
        const bool inside = atspi_component_contains(component.get(), px, py, ATSPI_COORD_TYPE_SCREEN, &error);
        return !failed(error) && inside;
    };

    // Applications and the desktop hold windows: start at the one under the
    // point, the active window first since windows overlap.
    GRef<AtspiAccessible> current;
    const std::string atspiRole = roleName(accessible.get());
    if (atspiRole == "application" || kind_ == Kind::desktop) {
        std::vector<GRef<AtspiAccessible>> windows, others;
        auto add = [&](AtspiAccessible* application) {
            auto active = focusedWindowOf(application, true);
            const std::string activeKey = active ? keyOf(active.get()) : std::string();
            if (active) windows.push_back(std::move(active));
            for (auto& window : children(application))
                if (activeKey.empty() || keyOf(window.get()) != activeKey) others.push_back(std::move(window));
        };
        if (kind_ == Kind::desktop) {
            for (auto& app : children(accessible.get())) add(app.get());
        } else {
            add(accessible.get());
        }
        for (auto& window : others) windows.push_back(std::move(window));
        for (auto& window : windows) {
            if (hasState(window.get(), ATSPI_STATE_SHOWING) && contains(window.get())) {
                current = std::move(window);
                break;
            }
        }
    } else if (contains(accessible.get())) {
        current = std::move(accessible);
    }
    if (!current) return std::nullopt;

    for (int depth = 0; depth < kMaxHitTestDepth; ++depth) {
        GRef<AtspiComponent> component(atspi_accessible_get_component_iface(current.get()));
        if (!component) break;
        GError* error = nullptr;
        GRef<AtspiAccessible> child(
            atspi_component_get_accessible_at_point(component.get(), px, py, ATSPI_COORD_TYPE_SCREEN, &error));
        if (failed(error) || !child || keyOf(child.get()) == keyOf(current.get())) break;
        current = std::move(child);
    }
    return AtspiElement::wrap(std::move(current));
}

}  // namespace quenby::platform::atspi
