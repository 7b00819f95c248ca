#pragma once

// The AT-SPI thread's shared state (process ids of bus names, tracked focus,
// observers, event counts, processes that do not answer) and what is looked
// up through it: applications, focused windows and elements, and the pings
// that tell whether a process answers. Everything here runs on the AT-SPI
// thread; other threads touch only the observer list (under observersMutex)
// and what focusMutex guards.

#include <atspi/atspi.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "QuenbyCore/platform/Accessibility.h"
#include "QuenbyPlatform/atspi/AtspiReads.h"
#include "QuenbyPlatform/atspi/AtspiThread.h"

namespace quenby::platform::atspi {

struct ObserverState;

struct ThreadState {
    std::unordered_map<std::string, int32_t> pidOfBusName;
    // The desktop's children are not cached by libatspi: listing them asks
    // the registry for each one, and a capture needs them several times.
    // The listing stands while no application is announced to come or go.
    std::vector<GRef<AtspiAccessible>> applications;
    int64_t applicationsListedAt = 0;  // steady microseconds; 0: never
    // Registrations and departures announced so far, and as of the listing.
    uint64_t applicationChanges = 0;
    uint64_t applicationChangesListed = 0;
    // Whether they are announced to this thread at all (else listings age).
    bool applicationChangesHeard = false;
    // Focus events heard so far; a walk of every application that found no
    // focus is not made again until one comes or an application changes.
    uint64_t focusAnnouncements = 0;
    struct FruitlessWalk {
        uint64_t focusAnnouncements;
        uint64_t applicationChanges;
        int64_t at;
    };
    std::optional<FruitlessWalk> fruitlessFocusWalk;
    // Listings of the desktop and walks for the focus made so far.
    uint64_t desktopListings = 0;
    uint64_t focusWalks = 0;
    // Moves this state's clock ahead: tests age what is kept without waiting.
    int64_t clockAdvance = 0;
    int64_t now() const { return steadyMicroseconds() + clockAdvance; }
    std::unordered_map<int32_t, GRef<AtspiAccessible>> focusOfProcess;
    // Key of the window that held each process's focused element when it took the focus.
    std::unordered_map<int32_t, std::string> focusWindowOfProcess;
    GRef<AtspiAccessible> lastFocus;
    GRef<AtspiAccessible> desktop;
    bool focusListening = false;
    bool notificationsListening = false;
    AtspiEventListener* listener = nullptr;

    std::mutex observersMutex;
    std::vector<std::weak_ptr<ObserverState>> observers;

    // What other threads read without a round trip.
    std::mutex focusMutex;
    std::optional<KeyboardFocus> keyboardFocus;
    uint64_t focusGeneration = 0;
    // Processes that let a call run out of time and have not answered a ping
    // sent since.
    struct Unanswered {
        int64_t lastTimeOut = 0;  // steady microseconds
        int64_t lastPing = 0;     // 0: none yet
        bool pinging = false;
    };
    std::unordered_map<int32_t, Unanswered> unanswered;
    // Events handled per process, and whether every change-announcing kind is listened to.
    std::unordered_map<int32_t, uint64_t> eventsOfProcess;
    bool countingEveryKind = false;
    // Events per process that can change what surrounds its focus; with
    // focusGeneration they make its focus context revision.
    std::unordered_map<int32_t, uint64_t> focusContextChangesOfProcess;
    // Events per process other than its focused element's own text and
    // selection changes; with focusGeneration they make its window
    // revision.
    std::unordered_map<int32_t, uint64_t> windowChangesOfProcess;
    // The application object of each process, for pinging its connection.
    std::unordered_map<int32_t, GRef<AtspiApplication>> applicationOfProcess;

    static ThreadState& shared() {
        static ThreadState* state = new ThreadState();
        return *state;
    }
};

std::optional<int32_t> pidOf(AtspiAccessible* accessible);
AtspiAccessible* desktop();

// A process that lets a call run out of time counts as not answering until it
// answers a round trip that no cache can answer for it, sent after that time:
// D-Bus's own Ping, which every connection answers from its main loop. Neither
// a read (libatspi answers roles and names from its cache while the process is
// stopped) nor an event (those sent before it stopped arrive long after) says
// that it runs.

// Pings a process that does not answer, unless a ping is on its way or, with
// `throttled`, one went out within the hold. The reply comes through this
// thread's loop.
void pingIfUnanswered(int32_t pid, bool throttled);

// Whether reads of a process are skipped: it let a call run out of time and
// has not answered a ping since. Asks it again now and then.
bool heldBack(int32_t pid);

// A ping that waits for its reply: whether the process answers now. One that
// does not reply in time counts as not answering, as any read would.
bool pingNow(int32_t pid);

// A new reference (none for nullptr).
GRef<AtspiAccessible> retained(AtspiAccessible* accessible);

std::optional<std::string> nameOf(AtspiAccessible* accessible);

// The facts of an element that just took the focus; nullopt when it does not
// answer. `windowKey` receives the key of its window (empty when none).
std::optional<KeyboardFocus> focusFacts(AtspiAccessible* accessible, int32_t pid, std::string& windowKey);

// Publishes the focus (nullopt: not known) for readers on other threads.
void publishFocus(std::optional<KeyboardFocus> focus);

// The application of a process on the bus; nothing when it has none.
GRef<AtspiAccessible> applicationOf(int32_t pid);

// The desktop's applications may have changed: one registered or left the
// bus. Safe from within a call's wait.
void noteApplicationsChanged();

// The application's window with the active state, else (unless `activeOnly`)
// its first showing one.
GRef<AtspiAccessible> focusedWindowOf(AtspiAccessible* application, bool activeOnly);

// Brackets one pass of reads made together (AT-SPI thread only; a pass
// opened within another is part of it). Within it an application is asked for its active window once:
// the focused window and the focused element of one capture both need it,
// and the events that could change it are handled only after the pass.
class ReadPass {
public:
    ReadPass();
    ~ReadPass();
    ReadPass(const ReadPass&) = delete;
    ReadPass& operator=(const ReadPass&) = delete;

private:
    bool outermost_;
};

// The process's focused element: the one it last reported while that still
// stands, else its focused window's.
GRef<AtspiAccessible> focusOfProcess(int32_t pid);

// The focused element of the whole desktop.
GRef<AtspiAccessible> systemFocus();

}  // namespace quenby::platform::atspi
