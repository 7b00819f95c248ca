#pragma once

// The field as a widget: animated, it renders its four layers into images
// once per size and activity and keeps them breathing with slow endless
// keyframe motion; a field event plays a pulse of the field and two coloured
// rings, and a work receipt plays the capsule's orb receipt instead. Still
// (not animated, or motion reduced), it draws the still artwork and ignores
// events. Frames are timed through the main scheduler, and only while the
// widget is visible and something moves. While resting (nobody uses the
// desktop) the idle motion holds its frame and costs nothing; events still
// play. Main thread only.

#include <QPainterPath>
#include <QWidget>

#include <array>
#include <memory>
#include <optional>

#include "AmbrelKit/model/AmbrelPanelState.h"
#include "AmbrelKit/panel/AmbrelFrameTicker.h"
#include "AmbrelKit/panel/AmbrelKeyframes.h"
#include "AmbrelKit/panel/CapsuleReceiptMotion.h"
#include "QuenbyCore/foundation/Scheduler.h"

namespace ambrel {

class AmbrelFieldMark final : public QWidget {
    Q_OBJECT

public:
    static constexpr const char* motionKey = "ambrel-field-motion";
    static constexpr const char* emphasisKey = "ambrel-event-emphasis";
    static constexpr const char* rippleKey = "ambrel-event-ripple";
    static constexpr double maximumEventAge = 4;  // seconds

    explicit AmbrelFieldMark(quenby::Scheduler& main, QWidget* parent = nullptr);
    ~AmbrelFieldMark() override;

    // The field's side, its activity and the event to show. An event is played
    // once per id, and only when it is younger than four seconds.
    void configure(double size, bool isActive, const std::optional<AmbrelFieldEvent>& event);
    void setAnimated(bool animated);
    void setReduceMotion(bool reduce);
    // Holds the idle motion on its current frame; on waking it goes on from
    // that same frame. Events play either way.
    void setResting(bool resting);
    bool isResting() const { return resting_; }
    // Rests or wakes every mark inside `root`; a mark shown there later
    // starts in the same state.
    static void setRestingWithin(QWidget& root, bool resting);

    static QString accessibleLabel(bool isActive) { return isActive ? "Ambrel正在理解" : "Ambrel"; }
    // Whether the animated form is drawn (animated and motion not reduced).
    bool showsMotion() const { return animated_ && !reduceMotion_; }
    // Whether a frame is scheduled.
    bool isTicking() const { return ticker_.isTicking(); }
    // A pulse, ripple, catch or receipt: something that needs every frame.
    bool isPlayingEvent(double time) const;
    // How many times the layer images were rendered.
    int renderCount() const { return renderCount_; }
    double renderedSize() const { return renderedSize_; }
    bool renderedActive() const { return renderedActive_; }

    // Animations by layer, for tests and for the capsule.
    const AmbrelAnimationSet& fieldEvent() const { return eventContainer_; }
    const AmbrelAnimationSet& primaryHalo() const { return halos_[0]; }
    const AmbrelAnimationSet& secondaryHalo() const { return halos_[1]; }
    const AmbrelAnimationSet& layerMotion(int layer) const { return layerMotion_[static_cast<size_t>(layer)]; }
    const AmbrelAnimationSet& motion() const { return motion_; }
    const CapsuleOrbReceiptLayers* receiptLayers() const { return receiptLayers_.get(); }
    QColor haloColour() const { return haloColour_; }
    // Seconds of the scheduler's clock.
    double now() const;
    // The widget drawn at `time` (seconds), on a transparent ground.
    QImage renderFrame(double time);

    // Room the widget needs around the field on every side: the field's shadow
    // and the receipt ball's flight spill outside the field's square.
    static int overflowMargin(double size);
    // The field's square plus the overflow margin.
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void rebuildLayers(double size, bool isActive);
    void installIdleMotion(bool isActive);
    void playEvent(const AmbrelFieldEvent& event, double size);
    void paintField(QPainter& painter, double time);
    // Schedules the repaint of a frame: only the part that moves.
    void repaintFrame();
    void updateTicking();
    bool isAnimating(double time) const;
    // The idle motion's own time: held while resting, and behind the clock
    // by the time spent resting.
    double idleTime(double time) const { return (resting_ ? restStart_ : time) - idleDelay_; }

    quenby::Scheduler& main_;
    bool animated_ = true;
    bool reduceMotion_ = false;
    bool configuredActive_ = false;
    bool resting_ = false;
    double restStart_ = 0;
    double idleDelay_ = 0;

    std::array<QImage, 4> layers_;  // base, broad, focused, caustic
    QImage shadow_;                 // under the base layer, with its margin
    QPainterPath rimClip_;  // the upper layers' clip, in the field's square
    bool playedEventLastFrame_ = false;
    double renderedRatio_ = 0;
    int renderCount_ = 0;
    double renderedSize_ = 0;
    bool renderedActive_ = false;
    std::optional<quenby::Uuid> renderedEventID_;
    bool renderedWorkReceipt_ = false;

    std::array<AmbrelAnimationSet, 4> layerMotion_;
    AmbrelAnimationSet motion_;
    AmbrelAnimationSet eventContainer_;
    std::array<AmbrelAnimationSet, 2> halos_;
    QColor haloColour_;
    std::unique_ptr<CapsuleOrbReceiptLayers> receiptLayers_;
    AmbrelFrameTicker ticker_;
};

}  // namespace ambrel
