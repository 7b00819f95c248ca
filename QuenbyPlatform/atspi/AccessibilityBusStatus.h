#pragma once

// Whether the accessibility interface is trusted: the accessibility bus
// answers and its switch (org.a11y.Status.IsEnabled on the session bus) is
// on, kept current on the AT-SPI thread; and the sd-bus pieces shared with
// other connections to the accessibility bus. `trusted` may be read from any
// thread; everything else runs on the AT-SPI thread.

#include <glib.h>
#include <systemd/sd-bus.h>

#include <atomic>
#include <cstdint>
#include <string>

#include "QuenbyPlatform/atspi/BusReconnectBackoff.h"

namespace quenby::platform::atspi {

// Reply wait on the session bus; the launcher answers in milliseconds.
constexpr uint64_t kBusCallTimeoutMicroseconds = 1'000'000;

struct SdBusDeleter {
    void operator()(sd_bus* bus) const { sd_bus_flush_close_unref(bus); }
};

// A connection to the accessibility bus at `address`, started; none when it
// does not open. The handshake is not waited for.
sd_bus* openConnection(const std::string& address);

// "Trusted" kept current on the AT-SPI thread without polling: the
// launcher's property changes and its name coming and going start a refresh,
// and so does the end of a connection held open to the accessibility bus
// (the bus stopped while its launcher stays). A refresh is asynchronous, so a
// stopped bus holds up nothing; readers on any thread see the last answer.
// Trusted needs a connection whose handshake completed: a socket that accepts
// and then drops every connection (another bus listening at the address) is
// no accessibility bus, and it is tried again only at the back-off's pace.
class AccessibilityBusStatus {
public:
    static AccessibilityBusStatus& shared();

    bool trusted() const { return trusted_.load(); }

    // The accessibility bus's address as last found; empty when none. On the AT-SPI thread.
    const std::string& address() const { return heldAddress_; }

    // First answer (waits for it), then the watch. On the AT-SPI thread; once.
    void startWatching();

    // Turns the switch on and answers whether the interface is trusted now;
    // waits for the bus (at most its call time-out). On the AT-SPI thread.
    bool enable();

private:
    static gboolean onReadable(gint, GIOCondition, gpointer data);
    void process();

    // A call's time-out is only noticed by processing the bus: without a
    // wake-up at that time, a refresh asking a launcher that hangs would never
    // end, and trust would stay what it was.
    void armTimeout();
    static gboolean onTimeout(gpointer data);

    // Keeps a connection to the accessibility bus at `address` open and
    // watched; whether one is open (its handshake may still be under way).
    bool hold(const std::string& address);
    void release();
    // Runs the held connection until its handshake completes or it ends, at
    // most the call time-out; whether it is ready.
    bool awaitHeldReady();
    // The held connection's handshake completed, or it ended.
    void heldBecameReady();
    void heldEnded();

    // The held connection's handshake and the bus's greetings; its end asks again.
    static gboolean onHeldReadable(gint, GIOCondition condition, gpointer data);

    // Asks again, without waiting: GetAddress, then the switch.
    void refresh();
    void finish(bool trusted);

    static int onSignal(sd_bus_message*, void* data, sd_bus_error*);
    static int onNameOwnerChanged(sd_bus_message* message, void* data, sd_bus_error*);
    static int onAddress(sd_bus_message* reply, void* data, sd_bus_error*);
    static int onSwitch(sd_bus_message* reply, void* data, sd_bus_error*);

    AccessibilityBusStatus();
    static void scheduleOnThread(std::chrono::milliseconds wait, std::function<void()> task);

    std::atomic<bool> trusted_{false};
    BusReconnectBackoff backoff_;
    bool heldReady_ = false;  // the held connection's handshake completed
    bool switchOn_ = false;   // the switch's last answer
    sd_bus* bus_ = nullptr;  // lives as long as the process, like the thread
    sd_bus* held_ = nullptr;  // the accessibility bus, watched for its end
    std::string heldAddress_;
    GSource* heldWatch_ = nullptr;
    GSource* timeout_ = nullptr;  // the bus's next call time-out
    bool started_ = false;
    bool refreshing_ = false;
    bool refreshAgain_ = false;
};

}  // namespace quenby::platform::atspi
