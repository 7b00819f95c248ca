#pragma once

// The floating panel's one window and its placement: a size and a place for
// each of the model's surfaces, kept in step with the model (at most one
// reconciliation per turn of the main loop), frame changes animated with the
// capsule morph, the drag of any surface, the radar's resize with a fixed top
// edge, the radar's auto-collapse and the panel's screen region for the
// application.
//
// The window never takes focus: a frameless tool window that stays on top,
// shows without activating, and on X11 sits on every desktop without a
// taskbar entry; without a compositor its shape is the opaque rounded card.
// Main thread only.

#include <QObject>
#include <QPointF>
#include <QRect>
#include <QRegion>
#include <QSizeF>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "AmbrelKit/model/AmbrelPanelState.h"
#include "AmbrelKit/window/AmbrelPanelGeometry.h"
#include "AmbrelKit/window/AmbrelPanelMotion.h"
#include "QuenbyCore/foundation/OwnerGuard.h"
#include "QuenbyCore/foundation/Preferences.h"
#include "QuenbyCore/foundation/Scheduler.h"
#include "QuenbyCore/foundation/Uuid.h"

namespace ambrel {

class AmbrelPrototypeModel;
class AmbrelRootView;
class AmbrelX11Desktop;
class CapsuleWorkReceiptController;
class SingleReminderSizeResolver;
class WorkRadarAutoCollapseMonitor;

// The top-level window that holds the root view.
class AmbrelPanelWindow final : public QWidget {
    Q_OBJECT

public:
    AmbrelPanelWindow();
    // Without a compositor the window is cut to the opaque rounded card.
    void setComposited(bool composited);
    bool isComposited() const { return composited_; }
    void setCardRadius(double radius);
    // What the window draws and takes clicks on: the card inside the shadow margin.
    QRegion cardRegion() const;

signals:
    void pointerEntered();
    void pointerLeft();

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void applyShape();
    bool composited_ = true;
    double cardRadius_ = 21;
};

class AmbrelPanelController final : public QObject {
    Q_OBJECT

public:
    using Surface = AmbrelPanelState::Surface;
    static constexpr const char* workRadarHeightKey = "Ambrel.workRadarHeight";
    static constexpr QSizeF capsuleSize() { return {190, 58}; }
    static constexpr double workRadarWidth = 404;
    // The return briefing's window size for the model, given the measured
    // height of the selected card's carousel when one is known.
    using ReturnBriefingSizing =
        std::function<QSizeF(const AmbrelPrototypeModel&, std::optional<double> measuredCarouselHeight)>;

    struct Environment {
        quenby::Scheduler& main;
        quenby::Preferences& defaults;
        std::function<bool()> shouldReduceMotion;  // asked at every frame change
        AmbrelX11Desktop* desktop = nullptr;
        // The screens (primary first) and the pointer; absent: the desktop's.
        std::function<std::vector<AmbrelScreen>()> screens;
        std::function<QPointF()> pointer;
    };

    AmbrelPanelController(AmbrelPrototypeModel& model, CapsuleWorkReceiptController& receipt, Environment environment);
    ~AmbrelPanelController() override;

    void show();
    void hide();
    bool isWindowVisible() const;
    QRectF windowFrame() const;

    AmbrelPanelWindow& window() { return *window_; }
    AmbrelRootView& rootView() { return *root_; }
    AmbrelPanelPresentation& presentation() { return presentation_; }
    WorkRadarAutoCollapseMonitor& autoCollapse();

    // The window's region in X root-window pixels (converted from the frame's
    // logical points on its screen), or none while off screen.
    using InteractionRegionCallback = std::function<void(std::optional<quenby::ScreenPixelRect>)>;
    void setInteractionRegionDidChange(InteractionRegionCallback callback);
    void publishInteractionRegion(std::optional<QRectF> region);
    void publishCurrentRegion();
    void setReturnBriefingSizing(ReturnBriefingSizing sizing) { returnBriefingSizing_ = std::move(sizing); }

    // The model's handlers, also for tests.
    void handleWindowDrag(double dx, double dy, bool ended);
    void handleWorkRadarResize(double translation, bool ended);
    void updateMeasuredReturnBriefingHeight(const quenby::Uuid& id, double height);

    QSizeF requestedSize(Surface surface, std::optional<double> measuredCarouselHeight);
    double workRadarHeight() const { return workRadarHeight_; }
    Surface renderedSurface() const { return renderedSurface_; }
    bool isAnimating() const { return frameAnimation_ != nullptr; }
    bool isReconciliationPending() const { return reconciliation_.has_value(); }
    const AmbrelPanelPlacement& placement() const { return placement_; }
    std::optional<double> measuredReturnBriefingHeight(const quenby::Uuid& id) const;
    // Duration of the last started frame animation (seconds).
    double lastAnimationDuration() const { return lastAnimationDuration_; }

    static bool approximatelyEqual(const QRectF& a, const QRectF& b);

private:
    void scheduleReconciliation();
    void reconcile(bool animated);
    void transition(Surface surface, bool animated);
    void stopFrameAnimation();
    void render(Surface surface);
    void setFrame(const QRectF& frame);
    QRectF frameFor(const QSizeF& size, Surface surface);
    std::vector<AmbrelScreen> screens() const;
    std::optional<size_t> windowScreen() const;
    void modelChanged();
    void pointerLeftWindow();
    bool isEligibleForAutoCollapse() const;

    AmbrelPrototypeModel& model_;
    CapsuleWorkReceiptController& receipt_;
    Environment environment_;
    AmbrelPanelPresentation presentation_;
    std::unique_ptr<AmbrelPanelWindow> window_;
    AmbrelRootView* root_;
    std::unique_ptr<SingleReminderSizeResolver> singleReminderSizing_;
    ReturnBriefingSizing returnBriefingSizing_;
    std::optional<quenby::TaskId> reconciliation_;
    std::unique_ptr<AmbrelPanelFrameAnimation> frameAnimation_;
    std::optional<QRectF> frameAnimationTarget_;
    uint64_t frameAnimationGeneration_ = 0;
    double lastAnimationDuration_ = 0;
    Surface renderedSurface_;
    Surface observedSurface_;
    std::optional<quenby::Uuid> observedSelection_;
    std::optional<QPointF> dragOrigin_;
    bool reconcileAfterDrag_ = false;
    std::optional<QRectF> resizeOriginFrame_;
    AmbrelPanelPlacement placement_;
    std::map<quenby::Uuid, double> measuredReturnBriefingHeights_;
    double workRadarHeight_;
    std::unique_ptr<WorkRadarAutoCollapseMonitor> autoCollapse_;
    InteractionRegionCallback interactionRegionDidChange_;
    quenby::OwnerGuard alive_;
};

}  // namespace ambrel
