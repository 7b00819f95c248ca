#pragma once

// The panel window's content: exactly one of the model's four surfaces (the
// capsule, the suggestion card, the return briefing, the work radar), or,
// while the window controller morphs between the capsule and a larger
// surface, both of them cross-faded by the published expansion. Over them it
// keeps one header orb that stays continuous across surfaces and flies from
// the capsule's place to the expanded header during a morph. Carries the
// panel's context menu. Main thread only.

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

#include "AmbrelKit/model/AmbrelPanelState.h"
#include "AmbrelKit/panel/AmbrelPanelAppearance.h"
#include "AmbrelKit/window/AmbrelPanelMotion.h"
#include "QuenbyCore/activework/model/recommendations/WorkContextTarget.h"
#include "QuenbyCore/foundation/Scheduler.h"
#include "QuenbyCore/recommendations/WorkContextRestorer.h"

class QMenu;

namespace ambrel {

class AmbrelFieldMark;
class AmbrelPrototypeModel;
class CapsuleWorkReceiptController;

class AmbrelRootView final : public QWidget {
    Q_OBJECT

public:
    using Surface = AmbrelPanelState::Surface;
    // Creates the return briefing's view for the model (its parent is set by the root view).
    using ReturnBriefingFactory = std::function<QWidget*(AmbrelPrototypeModel&)>;
    using ContextRestorer = quenby::WorkContextRestoration;
    enum class MotionLayer { capsule, expanded };

    static constexpr int padding = 8;
    static constexpr double orbArtworkSize = 32;

    AmbrelRootView(AmbrelPrototypeModel& model, AmbrelPanelPresentation& presentation,
                   CapsuleWorkReceiptController& receipt, quenby::Scheduler& main, QWidget* parent = nullptr);
    ~AmbrelRootView() override;

    void setReturnBriefingFactory(ReturnBriefingFactory factory) { returnBriefingFactory_ = std::move(factory); }
    void setContextRestorer(ContextRestorer restorer) { contextRestorer_ = std::move(restorer); }
    // "退出Ambrel": the application's quit (absent: the event loop's quit).
    void setQuitHandler(std::function<void()> handler) { quitHandler_ = std::move(handler); }
    void setAppearance(const AmbrelPanelAppearance& appearance);
    const AmbrelPanelAppearance& appearance() const { return appearance_; }
    // Announces a receipt caption on the capsule that shows it (dropped while
    // no capsule is on screen: captions play only there).
    void announce(const std::string& caption);

    // Builds fresh content for `surface` (the controller's render).
    void render(Surface surface);
    Surface renderedSurface() const { return renderedSurface_; }
    MotionLayer motionLayer() const { return renderedSurface_ == Surface::capsule ? MotionLayer::capsule : MotionLayer::expanded; }

    // What is on screen, for the window and tests: the resting surface's
    // view, or during a morph the two layers.
    QWidget* content() const { return content_; }
    QWidget* capsuleLayer() const { return capsuleLayer_; }
    QWidget* expandedLayer() const { return expandedLayer_; }
    // The surface a content widget shows (the capsule where a card has nothing to show).
    static Surface shownSurface(Surface surface, const AmbrelPanelState& state, bool hasBriefingView);
    AmbrelFieldMark* persistentOrb() const { return orb_; }
    // The orb's field square in this view, when one could be resolved.
    std::optional<QRectF> orbBounds() const { return lastOrbBounds_; }
    bool orbActive() const;

    // The morph's layers at expansion `e`.
    static double capsuleLayerOpacity(double e);
    static double expandedLayerOpacity(double e);
    static bool capsuleLayerTakesPointer(double e) { return capsuleLayerOpacity(e) > 0.5; }
    static bool expandedLayerTakesPointer(double e) { return expandedLayerOpacity(e) > 0.85; }
    // The expanded layer's size for an expanded window size (never below 1).
    static QSizeF expandedLayerSize(const QSizeF& expandedWindowSize);

    // The context menu's two commands, for tests.
    QMenu* buildContextMenu();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    QWidget* buildSurface(Surface surface);
    void feed(QWidget* view);
    void modelChanged();
    void presentationChanged();
    void layoutContent();
    void placeOrb();
    AmbrelFieldMark* headerOrbOf(QWidget* view) const;
    std::optional<QRectF> orbSquareOf(QWidget* view) const;
    void clearLayers();

    AmbrelPrototypeModel& model_;
    AmbrelPanelPresentation& presentation_;
    CapsuleWorkReceiptController& receipt_;
    quenby::Scheduler& main_;
    AmbrelPanelAppearance appearance_;
    ReturnBriefingFactory returnBriefingFactory_;
    ContextRestorer contextRestorer_;
    std::function<void()> quitHandler_;
    Surface renderedSurface_ = Surface::capsule;
    QPointer<QWidget> content_;
    QPointer<QWidget> capsuleLayer_;
    QPointer<QWidget> expandedLayer_;
    std::optional<Surface> expandedLayerSurface_;
    AmbrelFieldMark* orb_;
    std::optional<QRectF> lastOrbBounds_;
};

}  // namespace ambrel
