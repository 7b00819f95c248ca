#include "QuenbyPlatform/atspi/AtspiThreadState.h"

#include <dbus/dbus.h>

#include <chrono>
#include <map>
#include <optional>
#include <vector>
#include <string_view>

#include "QuenbyCore/foundation/Clock.h"
#include "QuenbyPlatform/AtspiRoleTable.h"
#include "QuenbyPlatform/atspi/AtspiThread.h"

namespace quenby::platform::atspi {

namespace {

// How long a ping waits before its process counts as not answering: a call
// that ran out of time may only have met a busy process on a busy machine.
constexpr int kPingPatienceMilliseconds = 1000;
// An application that let a call run out of time is asked whether it runs
// again at most this often while it sends nothing.
constexpr std::chrono::seconds kUnansweredHold{2};

// Where registrations and departures are not heard of: an application that
// registered since the listing is found within a second; one that is known
// needs no listing for a few seconds.
constexpr int64_t kApplicationsKnownFor = 5'000'000;
constexpr int64_t kApplicationsRelistAfter = 1'000'000;
// Where they are, a listing stands until one is announced; these ages only
// guard against an announcement lost. A process found on no listing (one
// without accessibility in front) is looked for again after the shorter.
constexpr int64_t kAnnouncedApplicationsKnownFor = 60'000'000;
constexpr int64_t kAnnouncedApplicationsRelistAfter = 10'000'000;
// A walk of every application that found no focus stands this long at most
// while no focus or application change is announced.
constexpr int64_t kFruitlessFocusWalkKeptFor = 10'000'000;

void noteTimedOut(int32_t pid) {
    auto& state = ThreadState::shared();
    std::lock_guard lock(state.focusMutex);
    state.unanswered[pid].lastTimeOut = steadyMicroseconds();
}

bool peerAnswered(DBusMessage* reply) {
    if (!reply) return false;
    if (dbus_message_get_type(reply) == DBUS_MESSAGE_TYPE_METHOD_RETURN) return true;
    // Refusals the peer itself sends; the bus's own errors (no reply, no
    // such name, disconnected) say nothing of it.
    const char* name = dbus_message_get_error_name(reply);
    if (!name) return false;
    const std::string_view error(name);
    return error == DBUS_ERROR_UNKNOWN_METHOD || error == DBUS_ERROR_UNKNOWN_INTERFACE ||
           error == DBUS_ERROR_UNKNOWN_OBJECT;
}

// Through the accessibility bus itself, whose messages this thread's loop
// dispatches; an application's private connection may be served elsewhere.
DBusMessage* pingMessage(int32_t pid, DBusConnection*& connection) {
    auto& state = ThreadState::shared();
    auto it = state.applicationOfProcess.find(pid);
    if (it == state.applicationOfProcess.end() || !it->second->bus_name) return nullptr;
    connection = atspi_get_a11y_bus();
    if (!connection) return nullptr;
    return dbus_message_new_method_call(it->second->bus_name, "/", DBUS_INTERFACE_PEER, "Ping");
}

void notePingReply(int32_t pid, int64_t sentAt, bool answered) {
    auto& state = ThreadState::shared();
    std::lock_guard lock(state.focusMutex);
    auto it = state.unanswered.find(pid);
    if (it == state.unanswered.end()) return;
    it->second.pinging = false;
    if (answered && it->second.lastTimeOut <= sentAt) state.unanswered.erase(it);
}

struct PendingPing {
    int32_t pid;
    int64_t sentAt;
};

void onPingReply(DBusPendingCall* pending, void* data) {
    const auto* ping = static_cast<const PendingPing*>(data);
    DBusMessage* reply = dbus_pending_call_steal_reply(pending);
    notePingReply(ping->pid, ping->sentAt, peerAnswered(reply));
    if (reply) dbus_message_unref(reply);
}

// The top-level window that holds an element (itself when it is one).
GRef<AtspiAccessible> windowOf(AtspiAccessible* accessible) {
    auto current = retained(accessible);
    for (int depth = 0; current && depth < kMaxHitTestDepth; ++depth) {
        const std::string role = roleName(current.get());
        if (role.empty() || role == "application" || role == "desktop frame") return nullptr;
        if (AtspiRoleTable::isWindow(role)) return current;
        GError* error = nullptr;
        GRef<AtspiAccessible> parent(atspi_accessible_get_parent(current.get(), &error));
        if (failed(error)) return nullptr;
        current = std::move(parent);
    }
    return nullptr;
}

std::optional<std::string> placeholderOf(AtspiAccessible* accessible) {
    GError* error = nullptr;
    GHashTable* attributes = atspi_accessible_get_attributes(accessible, &error);
    if (failed(error) || !attributes) return std::nullopt;
    std::optional<std::string> placeholder;
    if (auto* text = static_cast<const char*>(g_hash_table_lookup(attributes, "placeholder-text")); text && *text)
        placeholder = text;
    g_hash_table_unref(attributes);
    return placeholder;
}

enum class Wanted { known, missing };

// The desktop's applications (new references), listed again when a change
// was announced since the last listing, or when that is older than the age
// for what is `wanted`: a process on it, or one that was not. A copy: a call
// that waits for its reply may run event handlers that list again.
std::vector<GRef<AtspiAccessible>> desktopApplications(Wanted wanted) {
    auto& state = ThreadState::shared();
    const int64_t now = state.now();
    const bool heard = state.applicationChangesHeard;
    const int64_t maxAge = wanted == Wanted::known
                               ? (heard ? kAnnouncedApplicationsKnownFor : kApplicationsKnownFor)
                               : (heard ? kAnnouncedApplicationsRelistAfter : kApplicationsRelistAfter);
    if (state.applicationsListedAt == 0 || state.applicationChanges != state.applicationChangesListed ||
        now - state.applicationsListedAt >= maxAge) {
        // Taken first: a change announced while the listing waits is not in it.
        state.applicationChangesListed = state.applicationChanges;
        AtspiAccessible* root = desktop();
        state.applications = root ? children(root) : std::vector<GRef<AtspiAccessible>>{};
        state.applicationsListedAt = now;
        ++state.desktopListings;
    }
    std::vector<GRef<AtspiAccessible>> copy;
    copy.reserve(state.applications.size());
    for (const auto& app : state.applications)
        copy.emplace_back(static_cast<AtspiAccessible*>(g_object_ref(app.get())));
    return copy;
}

}  // namespace

std::optional<int32_t> pidOf(AtspiAccessible* accessible) {
    const AtspiObject& object = accessible->parent;
    if (!object.app || !object.app->bus_name) return std::nullopt;
    auto& state = ThreadState::shared();
    const std::string busName = object.app->bus_name;
    if (auto it = state.pidOfBusName.find(busName); it != state.pidOfBusName.end()) return it->second;
    GError* error = nullptr;
    const guint pid = atspi_accessible_get_process_id(accessible, &error);
    if (failed(error) || pid == 0) return std::nullopt;
    state.pidOfBusName[busName] = static_cast<int32_t>(pid);
    state.applicationOfProcess.insert_or_assign(
        static_cast<int32_t>(pid), GRef<AtspiApplication>(static_cast<AtspiApplication*>(g_object_ref(object.app))));
    return static_cast<int32_t>(pid);
}

AtspiAccessible* desktop() {
    auto& state = ThreadState::shared();
    if (!state.desktop) state.desktop.reset(atspi_get_desktop(0));
    return state.desktop.get();
}

void pingIfUnanswered(int32_t pid, bool throttled) {
    auto& state = ThreadState::shared();
    const int64_t now = steadyMicroseconds();
    {
        std::lock_guard lock(state.focusMutex);
        auto it = state.unanswered.find(pid);
        if (it == state.unanswered.end() || it->second.pinging) return;
        const int64_t hold = std::chrono::duration_cast<std::chrono::microseconds>(kUnansweredHold).count();
        if (throttled && now - it->second.lastPing < hold) return;
        it->second.pinging = true;
        it->second.lastPing = now;
    }
    DBusConnection* connection = nullptr;
    DBusMessage* message = pingMessage(pid, connection);
    DBusPendingCall* pending = nullptr;
    if (message && dbus_connection_send_with_reply(connection, message, &pending, kPingPatienceMilliseconds) &&
        pending) {
        dbus_pending_call_set_notify(pending, onPingReply, new PendingPing{pid, now},
                                     [](void* data) { delete static_cast<PendingPing*>(data); });
        dbus_pending_call_unref(pending);
    } else {
        notePingReply(pid, now, false);
    }
    if (message) dbus_message_unref(message);
}

bool heldBack(int32_t pid) {
    {
        auto& state = ThreadState::shared();
        std::lock_guard lock(state.focusMutex);
        if (!state.unanswered.contains(pid)) return false;
    }
    pingIfUnanswered(pid, /*throttled=*/true);
    return true;
}

bool pingNow(int32_t pid) {
    if (heldBack(pid)) return false;
    DBusConnection* connection = nullptr;
    DBusMessage* message = pingMessage(pid, connection);
    if (!message) return true;  // nothing to ask it through: as answering as its reads say
    DBusError error;
    dbus_error_init(&error);
    DBusMessage* reply =
        dbus_connection_send_with_reply_and_block(connection, message, kPingPatienceMilliseconds, &error);
    dbus_message_unref(message);
    bool answered = peerAnswered(reply);
    if (!reply && dbus_error_is_set(&error)) {
        const std::string_view name(error.name ? error.name : "");
        answered = name == DBUS_ERROR_UNKNOWN_METHOD || name == DBUS_ERROR_UNKNOWN_INTERFACE ||
                   name == DBUS_ERROR_UNKNOWN_OBJECT;
    }
    dbus_error_free(&error);
    if (reply) dbus_message_unref(reply);
    if (!answered) noteTimedOut(pid);
    return answered;
}

GRef<AtspiAccessible> retained(AtspiAccessible* accessible) {
    return GRef<AtspiAccessible>(accessible ? static_cast<AtspiAccessible*>(g_object_ref(accessible)) : nullptr);
}

std::optional<std::string> nameOf(AtspiAccessible* accessible) {
    GError* error = nullptr;
    std::string name = takeString(atspi_accessible_get_name(accessible, &error));
    if (failed(error) || name.empty()) return std::nullopt;
    return name;
}

std::optional<KeyboardFocus> focusFacts(AtspiAccessible* accessible, int32_t pid, std::string& windowKey) {
    const std::string atspiRole = roleName(accessible);
    auto set = states(accessible);
    if (atspiRole.empty() || !set) return std::nullopt;
    const AtspiRoleFacts facts = factsOf(set.get());
    const MappedRole mapped = AtspiRoleTable::map(atspiRole, facts);
    KeyboardFocus focus;
    focus.processIdentifier = pid;
    focus.role = mapped.role;
    focus.subrole = mapped.subrole;
    focus.editable = facts.editable;
    focus.focused = atspi_state_set_contains(set.get(), ATSPI_STATE_FOCUSED);
    focus.secure = AtspiRoleTable::isPassword(atspiRole);
    focus.terminal = AtspiRoleTable::isTerminal(atspiRole);
    if (mapped.role != "AXStaticText") focus.title = nameOf(accessible);
    GError* error = nullptr;
    std::string description = takeString(atspi_accessible_get_description(accessible, &error));
    if (!failed(error) && !description.empty()) focus.elementDescription = std::move(description);
    std::string id = takeString(atspi_accessible_get_accessible_id(accessible, &error));
    if (!failed(error) && !id.empty()) focus.identifier = std::move(id);
    focus.placeholder = placeholderOf(accessible);
    if (auto window = windowOf(accessible)) {
        windowKey = keyOf(window.get());
        focus.windowTitle = nameOf(window.get());
    }
    return focus;
}

void publishFocus(std::optional<KeyboardFocus> focus) {
    auto& state = ThreadState::shared();

    std::lock_guard lock(state.focusMutex);
    ++state.focusGeneration;
    if (focus) {
        focus->generation = state.focusGeneration;
        focus->since = SystemClock::shared().now();
    }
    state.keyboardFocus = std::move(focus);
}

GRef<AtspiAccessible> applicationOf(int32_t pid) {
    // Answered through pidOf, which keys on each application's bus name: a
    // process id reused by another process comes with another one, and
    // libatspi unsets a departed application's on its objects.
    for (Wanted wanted : {Wanted::known, Wanted::missing}) {
        for (auto& app : desktopApplications(wanted))
            if (pidOf(app.get()) == pid) return std::move(app);
    }
    return nullptr;
}

void noteApplicationsChanged() {
    ++ThreadState::shared().applicationChanges;
}

// The application's window with the active state, else the window of the
// focus it last announced, else its first showing one.
// The active state is asked of the application itself: a browser engine
// announces a window's activation only as a window event, never as a change
// of that state, so libatspi's copy keeps the state each window had when it
// was first read, and a window once active (a private one) would be read as
// the active one for as long as it lives. Only an application without the
// collection interface, or one that did not answer in time, is answered
// from the copy after the window of its last focus.
namespace {

// The active-window answers of the pass under way, by application; absent
// outside a pass. A failed query is kept too (as nullopt): asking again
// within the pass would wait as long again.
using ActiveWindows = std::map<std::string, std::optional<std::vector<GRef<AtspiAccessible>>>>;
std::optional<ActiveWindows>& passActiveWindows() {
    static std::optional<ActiveWindows> memo;  // AT-SPI thread only
    return memo;
}

std::optional<std::vector<GRef<AtspiAccessible>>> activeWindows(AtspiAccessible* application) {
    auto& memo = passActiveWindows();
    if (!memo) return collectionMatches(application, std::nullopt, ATSPI_STATE_ACTIVE, 1, false);
    const std::string key = keyOf(application);
    auto it = memo->find(key);
    if (it == memo->end())
        it = memo->emplace(key, collectionMatches(application, std::nullopt, ATSPI_STATE_ACTIVE, 1, false)).first;
    if (!it->second) return std::nullopt;
    std::vector<GRef<AtspiAccessible>> copy;
    for (const auto& window : *it->second) copy.push_back(retained(window.get()));
    return copy;
}

}  // namespace

ReadPass::ReadPass() : outermost_(!passActiveWindows()) {
    if (outermost_) passActiveWindows().emplace();
}

ReadPass::~ReadPass() {
    if (outermost_) passActiveWindows().reset();
}

GRef<AtspiAccessible> focusedWindowOf(AtspiAccessible* application, bool activeOnly) {
    auto active = activeWindows(application);
    if (active && !active->empty()) return std::move(active->front());
    const bool fromCopy = !active;
    if (activeOnly && !fromCopy) return nullptr;
    // With no window active (the application is behind another one, or
    // between two of its own windows) the window is the one its kept focus is
    // in: the focus read beside it is that element, and a window of another
    // title read with it (an ordinary one beside a private one's field) would
    // carry that field's text under the wrong title.
    std::string announced;
    {
        auto& state = ThreadState::shared();
        if (auto pid = pidOf(application))
            if (auto it = state.focusWindowOfProcess.find(*pid); it != state.focusWindowOfProcess.end())
                announced = it->second;
    }
    GRef<AtspiAccessible> showing, activeInCopy;
    for (auto& child : children(application)) {
        if (!announced.empty() && keyOf(child.get()) == announced) return std::move(child);
        auto set = states(child.get());
        if (!set) continue;
        if (fromCopy && !activeInCopy && atspi_state_set_contains(set.get(), ATSPI_STATE_ACTIVE)) {
            activeInCopy = std::move(child);
            continue;
        }
        if (!activeOnly && !showing && atspi_state_set_contains(set.get(), ATSPI_STATE_SHOWING))
            showing = std::move(child);
    }
    return activeInCopy ? std::move(activeInCopy) : std::move(showing);
}

GRef<AtspiAccessible> focusOfProcess(int32_t pid) {
    auto& state = ThreadState::shared();
    // An application keeps its focused element while another one is active,
    // so the last one it reported stands as long as it is still shown.
    if (auto it = state.focusOfProcess.find(pid); it != state.focusOfProcess.end() && it->second) {
        auto set = states(it->second.get());
        if (set && atspi_state_set_contains(set.get(), ATSPI_STATE_SHOWING) &&
            !atspi_state_set_contains(set.get(), ATSPI_STATE_DEFUNCT)) {
            // In the active application the element must still hold the focus,
            // inside the window that is active now: focus events arrive late,
            // and an element of another window (a private one) must never be
            // read as this window's.
            bool stands = true;
            auto owner = applicationOf(pid);
            if (auto active = owner ? focusedWindowOf(owner.get(), true) : nullptr) {
                const auto window = state.focusWindowOfProcess.find(pid);
                stands = atspi_state_set_contains(set.get(), ATSPI_STATE_FOCUSED) &&
                         window != state.focusWindowOfProcess.end() && window->second == keyOf(active.get());
            }
            if (stands) return GRef<AtspiAccessible>(static_cast<AtspiAccessible*>(g_object_ref(it->second.get())));
        }
        state.focusOfProcess.erase(it);
        state.focusWindowOfProcess.erase(pid);
    }
    // Focus set before we listened, or moved since the last event: ask the
    // window for its focused element.
    auto application = applicationOf(pid);
    if (!application) return nullptr;
    auto window = focusedWindowOf(application.get(), false);
    if (!window) return nullptr;
    return firstMatch(window.get(), std::nullopt, ATSPI_STATE_FOCUSED);
}

GRef<AtspiAccessible> systemFocus() {
    auto& state = ThreadState::shared();
    if (state.lastFocus && hasState(state.lastFocus.get(), ATSPI_STATE_FOCUSED))
        return GRef<AtspiAccessible>(static_cast<AtspiAccessible*>(g_object_ref(state.lastFocus.get())));
    // The front application is not on the bus (or has no focus): nothing
    // but an announcement can change that answer.
    const int64_t now = state.now();
    if (const auto& walk = state.fruitlessFocusWalk;
        walk && state.focusListening && walk->focusAnnouncements == state.focusAnnouncements &&
        walk->applicationChanges == state.applicationChanges && now - walk->at < kFruitlessFocusWalkKeptFor)
        return nullptr;
    state.fruitlessFocusWalk.reset();
    // Taken first: what is announced during the walk is not in its answer.
    const ThreadState::FruitlessWalk walk{state.focusAnnouncements, state.applicationChanges, now};
    ++state.focusWalks;
    for (auto& app : desktopApplications(Wanted::missing)) {
        auto window = focusedWindowOf(app.get(), true);
        if (!window) continue;
        if (auto focus = firstMatch(window.get(), std::nullopt, ATSPI_STATE_FOCUSED)) return focus;
    }
    state.fruitlessFocusWalk = walk;
    return nullptr;
}

}  // namespace quenby::platform::atspi
