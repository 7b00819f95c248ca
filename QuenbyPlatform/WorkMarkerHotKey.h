#pragma once

#include <memory>
#include <string>
#include <thread>

#include "QuenbyCore/foundation/Scheduler.h"
#include "QuenbyCore/platform/GlobalHotKey.h"

namespace quenby::platform {

// The work-marker hot key of an X11 session: a passive key grab (XGrabKey) on
// the root window of a private connection that a thread of its own opens and
// reads. The chord is grabbed once for every combination of the lock
// modifiers (Caps Lock, Num Lock and, when mapped, Scroll Lock), so a lit
// lock key does not disable it. Detectable auto-repeat is switched on for the
// connection and a press while the key is still held is dropped, so a long
// hold is one press.
//
// A chord another client has grabbed already fails as `taken` and leaves the
// previous chord in place. Without an X display, or on a Wayland session
// (where an X grab sees only X clients' keys), every registration fails as
// `unavailable`.
//
// Presses and registration outcomes are posted to `mainThread`; the thread
// never calls the handlers itself. Requests are answered in order, each after
// every key event the server sent before it.
class WorkMarkerHotKey final : public GlobalHotKey {
public:
    // `displayName` empty means $DISPLAY. `mainThread` must outlive the hot
    // key. Returns at once: the display is opened on the hot key's thread.
    explicit WorkMarkerHotKey(Scheduler& mainThread, std::string displayName = {});
    // Stops and joins the thread; closing the connection drops the grabs.
    ~WorkMarkerHotKey() override;
    WorkMarkerHotKey(const WorkMarkerHotKey&) = delete;
    WorkMarkerHotKey& operator=(const WorkMarkerHotKey&) = delete;

    void setOnPress(PressHandler handler) override;
    void registerChord(HotKeyChord chord, RegistrationHandler done) override;
    void unregister() override;

private:
    struct Receiver;
    struct Worker;

    std::shared_ptr<Receiver> receiver_;  // main-thread side; posted tasks hold it weakly
    std::unique_ptr<Worker> worker_;
    std::jthread thread_;
};

}  // namespace quenby::platform
