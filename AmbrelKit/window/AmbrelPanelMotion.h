#pragma once

// The pieces from which the panel window's frame changes are built: the
// rectangle interpolation, one eased frame animation on the main scheduler,
// and the published capsule morph that the root view draws. Main thread only.

#include <QObject>
#include <QRectF>
#include <QSizeF>

#include <functional>
#include <memory>
#include <optional>

#include "AmbrelKit/model/AmbrelPanelState.h"
#include "QuenbyCore/foundation/OwnerGuard.h"
#include "QuenbyCore/foundation/Scheduler.h"

namespace ambrel {

struct AmbrelPanelMotion {
    // Each of x, y, width and height from + (to − from) × progress; the
    // progress is not clamped.
    static QRectF interpolate(const QRectF& from, const QRectF& to, double progress);
};

// One frame change over time: `step` receives the eased progress
// 1 − (1 − t)³ on every frame and once at the end with 1; `completion` runs
// once after the last step, on a later turn. stop() silences both.
class AmbrelPanelFrameAnimation {
public:
    using Step = std::function<void(double eased)>;

    AmbrelPanelFrameAnimation(quenby::Scheduler& main, double duration, double frameRate, Step step,
                              std::function<void()> completion);
    ~AmbrelPanelFrameAnimation();
    AmbrelPanelFrameAnimation(const AmbrelPanelFrameAnimation&) = delete;
    AmbrelPanelFrameAnimation& operator=(const AmbrelPanelFrameAnimation&) = delete;

    void start();
    // Removes the closures first, so a stopped animation reports nothing.
    void stop();
    bool isRunning() const { return frame_.has_value(); }

private:
    void tick();

    quenby::Scheduler& main_;
    double duration_;
    double frameInterval_;
    Step step_;
    std::function<void()> completion_;
    quenby::Timestamp startedAt_;
    std::optional<quenby::TaskId> frame_;
    quenby::OwnerGuard alive_;
};

// The running capsule morph, published for the root view.
class AmbrelPanelPresentation final : public QObject {
    Q_OBJECT

public:
    struct CapsuleTransition {
        AmbrelPanelState::Surface expandedSurface = AmbrelPanelState::Surface::workRadar;  // never the capsule
        QSizeF expandedSize;
        double expansion = 0;  // 0 the capsule ... 1 the expanded surface
        friend bool operator==(const CapsuleTransition&, const CapsuleTransition&) = default;
    };

    using QObject::QObject;
    const std::optional<CapsuleTransition>& capsuleTransition() const { return capsuleTransition_; }
    void setCapsuleTransition(std::optional<CapsuleTransition> transition);

signals:
    void changed();

private:
    std::optional<CapsuleTransition> capsuleTransition_;
};

}  // namespace ambrel
