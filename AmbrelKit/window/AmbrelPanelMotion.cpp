#include "AmbrelKit/window/AmbrelPanelMotion.h"

#include <algorithm>

#include "AmbrelKit/panel/AmbrelKeyframes.h"

namespace ambrel {

QRectF AmbrelPanelMotion::interpolate(const QRectF& from, const QRectF& to, double p) {
    auto mix = [p](double a, double b) { return a + (b - a) * p; };
    return {mix(from.x(), to.x()), mix(from.y(), to.y()), mix(from.width(), to.width()),
            mix(from.height(), to.height())};
}

AmbrelPanelFrameAnimation::AmbrelPanelFrameAnimation(quenby::Scheduler& main, double duration, double frameRate,
                                                     Step step, std::function<void()> completion)
    : main_(main),
      duration_(std::max(0.0, duration)),
      frameInterval_(1.0 / std::max(1.0, frameRate)),
      step_(std::move(step)),
      completion_(std::move(completion)) {}

AmbrelPanelFrameAnimation::~AmbrelPanelFrameAnimation() {
    alive_.retire();
    stop();
}

void AmbrelPanelFrameAnimation::start() {
    startedAt_ = main_.clock().now();
    tick();
}

void AmbrelPanelFrameAnimation::stop() {
    step_ = nullptr;
    completion_ = nullptr;
    if (frame_) main_.cancel(*frame_);
    frame_.reset();
}

void AmbrelPanelFrameAnimation::tick() {
    frame_.reset();
    const double elapsed = main_.clock().now().secondsSince(startedAt_);
    const double t = duration_ > 0 ? std::clamp(elapsed / duration_, 0.0, 1.0) : 1.0;
    if (step_) step_(easeOutCubic(t));
    if (t < 1) {
        frame_ = main_.postAfter(frameInterval_, [this] { tick(); }, quenby::TimerClock::uptime);
        return;
    }
    // The completion runs on a later turn, and not at all once the animation is gone.
    quenby::OwnerGuard::Token alive = alive_;
    auto completion = std::exchange(completion_, nullptr);
    step_ = nullptr;
    if (!completion) return;
    main_.post([alive, completion = std::move(completion)] {
        if (quenby::OwnerGuard::alive(alive)) completion();
    });
}

void AmbrelPanelPresentation::setCapsuleTransition(std::optional<CapsuleTransition> transition) {
    if (transition == capsuleTransition_) return;
    capsuleTransition_ = std::move(transition);
    emit changed();
}

}  // namespace ambrel
