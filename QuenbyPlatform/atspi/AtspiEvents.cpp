#include "QuenbyPlatform/atspi/AtspiEvents.h"

#include <atspi/atspi.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <string_view>
#include <vector>

#include "QuenbyPlatform/AtspiRoleTable.h"
#include "QuenbyPlatform/atspi/AtspiElement.h"
#include "QuenbyPlatform/atspi/AtspiObserver.h"
#include "QuenbyPlatform/atspi/AtspiThread.h"
#include "QuenbyPlatform/atspi/AtspiThreadState.h"
#include "QuenbyPlatform/atspi/PropertyChangeCounter.h"

namespace quenby::platform::atspi {

namespace {

void handleEvent(AtspiEvent* event);

// libatspi delivers events while it waits for the reply of another call, so a
// handler run at once would nest its own calls inside that wait, and a focus
// change could free what the waiting call still reads. Events are handled
// from an idle source of this thread's context instead, which runs only once
// the outer call has returned. A keystroke sends several events at once: one
// pass takes all that arrived.
struct QueuedEvents {
    std::vector<AtspiEvent*> events;  // libatspi's copies, freed once handled
    bool passQueued = false;

    static QueuedEvents& shared() {  // AT-SPI thread only
        static QueuedEvents* queue = new QueuedEvents();
        return *queue;
    }
};

gboolean handleQueuedEvents(gpointer) {
    AtspiThread::Busy busy;
    auto& queue = QueuedEvents::shared();
    // Events that arrive while these are handled wait for the next pass.
    std::vector<AtspiEvent*> batch;
    batch.swap(queue.events);
    queue.passQueued = false;
    for (AtspiEvent* event : batch) {
        handleEvent(event);
        g_boxed_free(ATSPI_TYPE_EVENT, event);
    }
    return G_SOURCE_REMOVE;
}

// Listened to from the start, for the desktop's own (AT-SPI thread only).
bool childrenChangesListened = false;

// Whether `accessible` is the desktop itself: the registry's root.
bool isDesktop(AtspiAccessible* accessible) {
    AtspiAccessible* root = desktop();
    if (!root) return false;
    if (accessible == root) return true;
    const AtspiObject& object = accessible->parent;
    const AtspiApplication* registry = root->parent.app;
    return object.path && std::string_view(object.path) == ATSPI_DBUS_PATH_ROOT && object.app && object.app->bus_name &&
           registry && registry->bus_name && std::string_view(registry->bus_name) == object.app->bus_name;
}

// What reads answer from memory until it is announced: the desktop's
// applications and whether any of them holds the focus. Noted at once, not
// in the queued pass: a read made before that pass must not answer from what
// the event changed.
void noteAnnounced(const AtspiEvent* event) {
    const std::string_view type(event->type);
    if (type.starts_with("object:state-changed:focused") || type.starts_with("window:activate")) {
        ++ThreadState::shared().focusAnnouncements;
    } else if (type.starts_with("object:children-changed") && event->source && isDesktop(event->source)) {
        noteApplicationsChanged();
    }
}

void onEvent(AtspiEvent* event, void*) {
    if (!event) return;
    if (event->type) noteAnnounced(event);
    auto& queue = QueuedEvents::shared();
    queue.events.push_back(event);
    if (queue.passQueued) return;
    queue.passQueued = true;
    GSource* source = g_idle_source_new();
    g_source_set_priority(source, G_PRIORITY_DEFAULT);
    g_source_set_callback(source, handleQueuedEvents, nullptr, nullptr);
    g_source_attach(source, g_main_context_get_thread_default());
    g_source_unref(source);
}

// `element` has the keyboard focus now: remember it and publish its facts.
void takeFocus(AtspiAccessible* element) {
    auto& state = ThreadState::shared();
    const auto pid = pidOf(element);
    std::string windowKey;
    std::optional<KeyboardFocus> focus;
    if (pid) {
        callTimedOut = false;
        focus = focusFacts(element, *pid, windowKey);
        if (callTimedOut) {
            (void)pingNow(*pid);
            focus.reset();
        }
        state.focusOfProcess[*pid] = retained(element);
        state.focusWindowOfProcess[*pid] = windowKey;
    }
    state.lastFocus = retained(element);
    publishFocus(std::move(focus));
}

// Whether an event can change what surrounds the process's focus: its role,
// names or states, the active window, that window's title or document. Typing
// sends text, caret, value and bounds changes and renames status labels; none
// of those can.
bool changesFocusContext(const std::string& type, AtspiAccessible* source, int32_t pid) {
    static constexpr std::array<std::string_view, 9> kInert{
        "object:text-",          "object:property-change:accessible-value", "object:bounds-changed",
        "object:children-changed", "object:model-changed",                  "object:row-",
        "object:selection-changed", "window:move",                          "window:resize"};
    for (auto prefix : kInert)
        if (type.compare(0, prefix.size(), prefix) == 0) return false;
    if (type.rfind("object:property-change:accessible-name", 0) == 0 ||
        type.rfind("object:state-changed:showing", 0) == 0) {
        // A rename in this program itself (the home page's minute) counts
        // without asking the role: that call would wait on this program's
        // own main thread, and one change too many costs only a re-read.
        static const int32_t self = static_cast<int32_t>(::getpid());
        if (pid == self) return true;
        auto& state = ThreadState::shared();
        const std::string key = keyOf(source);
        if (auto it = state.focusOfProcess.find(pid); it != state.focusOfProcess.end() && it->second &&
                                                      keyOf(it->second.get()) == key)
            return true;
        if (auto it = state.focusWindowOfProcess.find(pid); it != state.focusWindowOfProcess.end() && it->second == key)
            return true;
        return AtspiRoleTable::isWindow(roleName(source));
    }
    return true;
}

// Whether an event changes nothing but the process's focused element's own
// text or text selection: a re-read of that element alone then finds the
// whole change. (Value changes are property changes, which the counter also
// counts without a source: they move the window revision anyway.)
bool changesFocusOnly(const std::string& type, AtspiAccessible* source, int32_t pid) {
    static constexpr std::array<std::string_view, 2> kOwn{"object:text-changed", "object:text-selection-changed"};
    if (std::none_of(kOwn.begin(), kOwn.end(),
                     [&](std::string_view prefix) { return type.compare(0, prefix.size(), prefix) == 0; }))
        return false;
    auto& state = ThreadState::shared();
    const auto it = state.focusOfProcess.find(pid);
    return it != state.focusOfProcess.end() && it->second && keyOf(it->second.get()) == keyOf(source);
}

void handleEvent(AtspiEvent* event) {
    if (!event->source || !event->type) return;
    auto& state = ThreadState::shared();
    const std::string type = event->type;
    AtspiAccessible* source = event->source;
    const auto pid = pidOf(source);

    if (pid) {
        // It spoke, though maybe before it stopped: a ping tells.
        pingIfUnanswered(*pid, /*throttled=*/false);
        const bool contextChange = changesFocusContext(type, source, *pid);
        const bool windowChange = !changesFocusOnly(type, source, *pid);
        std::lock_guard lock(state.focusMutex);
        ++state.eventsOfProcess[*pid];
        if (contextChange) ++state.focusContextChangesOfProcess[*pid];
        if (windowChange) ++state.windowChangesOfProcess[*pid];
    }
    if (pid && type.rfind("object:property-change:accessible-name", 0) == 0) {
        // The focus's window renamed itself (an editor marks a changed
        // document): keys checked against the old title would all be refused.
        // The title only: the focus itself did not move.
        const auto window = state.focusWindowOfProcess.find(*pid);
        if (window != state.focusWindowOfProcess.end() && !window->second.empty() &&
            window->second == keyOf(source)) {
            auto title = nameOf(source);
            std::lock_guard lock(state.focusMutex);
            if (state.keyboardFocus && state.keyboardFocus->processIdentifier == *pid)
                state.keyboardFocus->windowTitle = std::move(title);
        }
    }
    if (type.rfind("object:state-changed:focused", 0) == 0) {
        if (event->detail1 != 0) {
            takeFocus(source);
        } else if (state.lastFocus && keyOf(state.lastFocus.get()) == keyOf(source)) {
            // Focus left for a place we may never hear of (an application
            // without accessibility): from now on it is not known.
            publishFocus(std::nullopt);
        }
    } else if (type.rfind("window:activate", 0) == 0) {
        // A window that comes back keeps its focused element without a new
        // focus event from it.
        if (auto focused = firstMatch(source, std::nullopt, ATSPI_STATE_FOCUSED)) takeFocus(focused.get());
    }
    if (!pid) return;

    std::vector<std::shared_ptr<ObserverState>> observers;
    {
        std::lock_guard lock(state.observersMutex);
        auto& list = state.observers;
        list.erase(std::remove_if(list.begin(), list.end(), [](const auto& weak) { return weak.expired(); }),
                   list.end());
        for (const auto& weak : list)
            if (auto observer = weak.lock(); observer && observer->pid == *pid) observers.push_back(observer);
    }
    if (observers.empty()) return;

    const bool needsRole = type.rfind("object:state-changed", 0) == 0;
    const auto names = AtspiRoleTable::notifications(type, event->detail1, needsRole ? roleName(source) : "");
    if (names.empty()) return;
    const std::string sourceKey = keyOf(source);
    for (const auto& observer : observers) {
        for (const auto& name : names) {
            if (!observer->wants(sourceKey, name)) continue;
            auto element = AtspiElement::wrap(GRef<AtspiAccessible>(static_cast<AtspiAccessible*>(g_object_ref(source))));
            deliver(observer, {std::move(element), name, sourceKey});
        }
    }
}

}  // namespace

void ensureListening(bool notifications) {
    auto& state = ThreadState::shared();
    if (!AtspiThread::shared().initialized()) return;
    if (!state.listener) state.listener = atspi_event_listener_new(onEvent, nullptr, nullptr);
    auto listen = [&](const std::string& type) {
        GError* error = nullptr;
        atspi_event_listener_register(state.listener, type.c_str(), &error);
        return !failed(error);
    };
    if (!state.focusListening) {
        state.focusListening = true;
        listen("object:state-changed:focused");
        listen("window:activate");
        // The registry announces on the desktop each application that
        // registers or leaves; applications are then looked up again. (One
        // that leaves is let go of by libatspi at once: its objects no longer
        // name its connection, so they answer no process id.)
        childrenChangesListened = listen("object:children-changed");
        state.applicationChangesHeard = childrenChangesListened;
        // The focus set before we listened.
        if (auto focus = systemFocus()) takeFocus(focus.get());
    }
    if (notifications && !state.notificationsListening) {
        state.notificationsListening = true;
        bool every = true;
        for (const auto& type : AtspiRoleTable::listenedEventTypes())
            if (type == "object:children-changed")
                every = childrenChangesListened && every;
            else if (type != "object:state-changed:focused")
                every = listen(type) && every;
        // Announces a field that turns into a password field, so that what is
        // kept of the focused element between two keys is read again.
        every = listen("object:property-change:accessible-role") && every;
        countPropertyChangesApart();
        // A kind we failed to listen to could announce a change unseen: then
        // the counts say nothing.
        std::lock_guard lock(state.focusMutex);
        state.countingEveryKind = every;
    }
}

}  // namespace quenby::platform::atspi
