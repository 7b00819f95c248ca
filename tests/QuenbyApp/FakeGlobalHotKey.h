#pragma once

#include <algorithm>
#include <deque>
#include <optional>
#include <utility>
#include <vector>

#include "QuenbyCore/platform/GlobalHotKey.h"

namespace quenby::app::marker_testing {

// Answers registrations only when the test says so; a chord can be held by
// "another client".
class FakeHotKey final : public GlobalHotKey {
public:
    void setOnPress(PressHandler handler) override { onPress = std::move(handler); }
    void registerChord(HotKeyChord chord, RegistrationHandler done) override {
        pending.push_back({chord, std::move(done)});
    }
    void unregister() override { active.reset(); }

    // Answers the oldest request: taken when its chord is foreign.
    void answerNext() {
        auto [chord, done] = std::move(pending.front());
        pending.pop_front();
        const bool taken = std::find(foreign.begin(), foreign.end(), chord) != foreign.end();
        if (!taken) active = chord;
        done(taken ? HotKeyRegistration::taken : HotKeyRegistration::registered);
    }
    void press() {
        if (onPress) onPress();
    }

    PressHandler onPress;
    std::deque<std::pair<HotKeyChord, RegistrationHandler>> pending;
    std::vector<HotKeyChord> foreign;
    std::optional<HotKeyChord> active;
};

}  // namespace quenby::app::marker_testing
