#pragma once

// The frame timer of a drawn animation, on the main scheduler: while kept,
// it runs `frame` once every interval; the owner decides after each frame
// whether to keep it (something still moves and the view is visible).
// Main thread only.

#include <functional>
#include <optional>

#include "QuenbyCore/foundation/Scheduler.h"

namespace ambrel {

class AmbrelFrameTicker {
public:
    static constexpr double interval = 1.0 / 60;
    // For slow endless motion, where fewer frames are not seen but every
    // frame costs a repaint of the window below and a round trip to the X
    // server. The field's idle motion changes no pixel by more than about a
    // twelfth (22 of 255 levels) from one such frame to the next, as much as
    // at five frames a second (21) and hardly more than at ten (14): its soft
    // edges flicker by that much between any two frames.
    static constexpr double slowInterval = 1.0 / 3;

    AmbrelFrameTicker(quenby::Scheduler& main, std::function<void()> frame) : main_(main), frame_(std::move(frame)) {}
    ~AmbrelFrameTicker() { keep(false); }
    AmbrelFrameTicker(const AmbrelFrameTicker&) = delete;
    AmbrelFrameTicker& operator=(const AmbrelFrameTicker&) = delete;

    // Schedules the next frame `every` seconds on when `wanted`, else cancels it.
    void keep(bool wanted, double every = interval);
    bool isTicking() const { return next_.has_value(); }

private:
    quenby::Scheduler& main_;
    std::function<void()> frame_;
    std::optional<quenby::TaskId> next_;
};

}  // namespace ambrel
