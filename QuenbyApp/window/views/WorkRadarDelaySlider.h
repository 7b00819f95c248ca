#pragma once

// The auto-collapse delay's tick slider: positions 0 to 16, ticks below,
// reporting while dragged. A click on the track jumps to that tick, and a
// scroll over it moves one tick at a time (WheelStepper); every scroll event
// stops here, so scrolling over the slider never scrolls what holds it.

#include <QSlider>

#include <functional>

#include "QuenbyApp/window/WheelStepper.h"

namespace quenby::app {

class WorkRadarDelaySlider final : public QSlider {
public:
    explicit WorkRadarDelaySlider(int lastPosition, QWidget* parent = nullptr);
    // Told each position the user chose, also a scroll step past either end
    // (which keeps the position).
    void setOnChanged(std::function<void(int position)> onChanged) { onChanged_ = std::move(onChanged); }
    // Shows `position` with `title` as its tooltip and accessible value, without reporting it.
    void display(int position, const QString& title);
    const WheelStepper& stepper() const { return stepper_; }

protected:
    void wheelEvent(QWheelEvent* event) override;

private:
    WheelStepper stepper_;
    std::function<void(int)> onChanged_;
};

}  // namespace quenby::app
