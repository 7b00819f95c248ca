#pragma once

// A system-wide hot key: one key chord that reaches this application whatever
// window has the focus. Interfaces and plain records only; the Linux
// implementation grabs the key on the X root window.

#include <cstdint>
#include <functional>

namespace quenby {

// A key and the modifiers held with it. `keySym` is an X keysym (XK_space is
// 0x20, XK_m 0x6d); `modifiers` combines the core modifier bits below.
struct HotKeyChord {
    static constexpr uint32_t shift = 1u << 0;
    static constexpr uint32_t control = 1u << 2;
    static constexpr uint32_t alt = 1u << 3;    // Mod1, the Option key's place
    static constexpr uint32_t super = 1u << 6;  // Mod4, the Command key's place

    // The keys the application names, so that no X header is needed above the
    // Linux layer: Latin-1 keysyms are their characters' codes.
    static constexpr uint32_t spaceKey = 0x0020;
    static constexpr uint32_t letterKey(char lowercase) { return static_cast<uint32_t>(lowercase); }
    static constexpr uint32_t digitKey(char digit) { return static_cast<uint32_t>(digit); }

    uint32_t keySym = 0;
    uint32_t modifiers = 0;

    friend bool operator==(const HotKeyChord&, const HotKeyChord&) = default;
};

// The outcome of asking for a chord.
enum class HotKeyRegistration {
    registered,   // the chord is now the hot key
    taken,        // another client holds the chord
    invalidKey,   // the keyboard has no key for the keysym
    unavailable,  // no X display to grab on (unset $DISPLAY, a Wayland session)
};

// Everything is called, and calls back, on the main thread; the main thread
// never waits for the display. Callbacks stop once the object is destroyed.
class GlobalHotKey {
public:
    using PressHandler = std::function<void()>;
    using RegistrationHandler = std::function<void(HotKeyRegistration)>;

    virtual ~GlobalHotKey() = default;

    // Called once per press of the registered chord; holding the keys down
    // (auto-repeat) gives no further call until they are released.
    virtual void setOnPress(PressHandler handler) = 0;
    // Makes `chord` the hot key. `done` gets the outcome later, on the main
    // thread. On success the previous chord is released and the key counts as
    // not held; on failure the previous chord, if any, stays registered.
    virtual void registerChord(HotKeyChord chord, RegistrationHandler done) = 0;
    // Releases the registered chord, if any.
    virtual void unregister() = 0;
};

}  // namespace quenby
