#include "AmbrelKit/window/AmbrelPanelController.h"

#include <QCursor>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>
#include <QScreen>

#include <algorithm>
#include <cmath>

#include "AmbrelKit/model/AmbrelPrototypeModel.h"
#include "AmbrelKit/panel/AmbrelPanelSurface.h"
#include "AmbrelKit/panel/CapsuleWorkReceiptController.h"
#include "AmbrelKit/radar/WorkRadarAutoCollapse.h"
#include "AmbrelKit/window/AmbrelRootView.h"
#include "AmbrelKit/window/AmbrelX11Desktop.h"
#include "AmbrelKit/window/SingleReminderSizeResolver.h"
#include "AmbrelKit/window/WorkMarkerReceiptPanel.h"

namespace ambrel {

AmbrelPanelWindow::AmbrelPanelWindow()
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus) {
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::NoFocus);
    setWindowTitle(QStringLiteral("Ambrel"));
}

void AmbrelPanelWindow::setComposited(bool composited) {
    composited_ = composited;
    setAttribute(Qt::WA_TranslucentBackground, composited);
    applyShape();
    update();
}

void AmbrelPanelWindow::setCardRadius(double radius) {
    if (radius == cardRadius_) return;
    cardRadius_ = radius;
    applyShape();
}

QRegion AmbrelPanelWindow::cardRegion() const {
    // The card without its shadow margin, with rounded corners.
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()).adjusted(AmbrelRootView::padding, AmbrelRootView::padding,
                                                -AmbrelRootView::padding, -AmbrelRootView::padding),
                        cardRadius_, cardRadius_);
    return QRegion(path.toFillPolygon().toPolygon());
}

void AmbrelPanelWindow::applyShape() {
    if (composited_) {
        clearMask();
        // The shadow margin is drawn but transparent: clicks there belong to the window below.
        AmbrelX11Desktop::setInputShape(this, cardRegion());
        return;
    }
    // The bounding shape cuts both drawing and input.
    setMask(cardRegion());
}

void AmbrelPanelWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    applyShape();
}

void AmbrelPanelWindow::enterEvent(QEnterEvent* event) {
    QWidget::enterEvent(event);
    emit pointerEntered();
}

void AmbrelPanelWindow::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    emit pointerLeft();
}

void AmbrelPanelWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    applyShape();
}

void AmbrelPanelWindow::paintEvent(QPaintEvent*) {
    if (composited_) return;
    // Opaque ground under the card where nothing blends with the desktop.
    QPainter painter(this);
    painter.fillRect(rect(), AmbrelPanelAppearance().surfaceFill());
}

AmbrelPanelController::AmbrelPanelController(AmbrelPrototypeModel& model, CapsuleWorkReceiptController& receipt,
                                             Environment environment)
    : model_(model),
      receipt_(receipt),
      environment_(std::move(environment)),
      window_(std::make_unique<AmbrelPanelWindow>()),
      singleReminderSizing_(std::make_unique<SingleReminderSizeResolver>(environment_.main)),
      renderedSurface_(model.state().surface),
      observedSurface_(model.state().surface),
      observedSelection_(model.state().selectedReturnBriefingID) {
    const auto stored = environment_.defaults.value(workRadarHeightKey);
    workRadarHeight_ = AmbrelPanelGeometry::workRadarHeight(
        stored && stored->is_number() ? std::optional<double>(stored->get<double>()) : std::nullopt);

    root_ = new AmbrelRootView(model_, presentation_, receipt_, environment_.main, window_.get());
    const QSizeF initial = requestedSize(renderedSurface_, std::nullopt);
    window_->resize(initial.toSize());
    root_->setGeometry(window_->rect());
    root_->render(renderedSurface_);
    connect(window_.get(), &AmbrelPanelWindow::pointerLeft, this, &AmbrelPanelController::pointerLeftWindow);
    connect(window_.get(), &AmbrelPanelWindow::pointerEntered, this, [this] {
        if (autoCollapse_) autoCollapse_->update();
    });
    if (AmbrelX11Desktop* desktop = environment_.desktop) {
        auto applyCompositing = [this, desktop] {
            if (desktop->isComposited()) window_->setComposited(*desktop->isComposited());
        };
        connect(desktop, &AmbrelX11Desktop::compositingKnown, this, applyCompositing);
        applyCompositing();
    }

    quenby::OwnerGuard::Token alive = alive_;
    model_.setWindowDragHandler([this, alive](double dx, double dy, bool ended) {
        if (quenby::OwnerGuard::alive(alive)) handleWindowDrag(dx, dy, ended);
    });
    model_.setWindowResizeHandler([this, alive](double delta, bool ended) {
        if (quenby::OwnerGuard::alive(alive)) handleWorkRadarResize(delta, ended);
    });
    model_.setWindowSessionAvailabilityHandler([this, alive](bool available) {
        if (!quenby::OwnerGuard::alive(alive)) return;
        autoCollapse().sessionAvailable = available;
        autoCollapse().update();
    });
    model_.setReturnBriefingHeightHandler([this, alive](const quenby::Uuid& id, double height) {
        if (quenby::OwnerGuard::alive(alive)) updateMeasuredReturnBriefingHeight(id, height);
    });
    connect(&model_, &AmbrelPrototypeModel::changed, this, &AmbrelPanelController::modelChanged);
}

AmbrelPanelController::~AmbrelPanelController() {
    stopFrameAnimation();
    if (reconciliation_) environment_.main.cancel(*reconciliation_);
    model_.setWindowDragHandler({});
    model_.setWindowResizeHandler({});
    model_.setWindowSessionAvailabilityHandler({});
    model_.setReturnBriefingHeightHandler({});
}

WorkRadarAutoCollapseMonitor& AmbrelPanelController::autoCollapse() {
    if (!autoCollapse_) {
        autoCollapse_ = std::make_unique<WorkRadarAutoCollapseMonitor>(
            root_, environment_.defaults, environment_.main, [this] { return isEligibleForAutoCollapse(); },
            [this] { model_.collapseWorkRadarAutomatically(); });
    }
    return *autoCollapse_;
}

bool AmbrelPanelController::isEligibleForAutoCollapse() const {
    return window_->isVisible() && model_.state().surface == Surface::workRadar && !frameAnimation_ &&
           !presentation_.capsuleTransition() && !dragOrigin_ && !resizeOriginFrame_;
}

bool AmbrelPanelController::isWindowVisible() const { return window_->isVisible(); }

QRectF AmbrelPanelController::windowFrame() const { return QRectF(window_->geometry()); }

std::vector<AmbrelScreen> AmbrelPanelController::screens() const {
    return environment_.screens ? environment_.screens() : ambrelScreens();
}

std::optional<size_t> AmbrelPanelController::windowScreen() const {
    return AmbrelPanelGeometry::displayContaining(screens(), windowFrame().center());
}

std::optional<double> AmbrelPanelController::measuredReturnBriefingHeight(const quenby::Uuid& id) const {
    const auto found = measuredReturnBriefingHeights_.find(id);
    if (found == measuredReturnBriefingHeights_.end()) return std::nullopt;
    return found->second;
}

QSizeF AmbrelPanelController::requestedSize(Surface surface, std::optional<double> measured) {
    switch (surface) {
        case Surface::capsule: return capsuleSize();
        case Surface::suggestion: return QSizeF(singleReminderSizing_->size(model_.state(), model_));
        case Surface::returnBriefing:
            // Without the briefing's own sizing the window keeps a card-sized frame.
            return returnBriefingSizing_ ? returnBriefingSizing_(model_, measured) : QSizeF(540, 360);
        case Surface::workRadar: return {workRadarWidth, workRadarHeight_};
    }
    return capsuleSize();
}

bool AmbrelPanelController::approximatelyEqual(const QRectF& a, const QRectF& b) {
    return std::abs(a.x() - b.x()) < 0.5 && std::abs(a.y() - b.y()) < 0.5 && std::abs(a.width() - b.width()) < 0.5 &&
           std::abs(a.height() - b.height()) < 0.5;
}

QRectF AmbrelPanelController::frameFor(const QSizeF& size, Surface surface) {
    // The pointer only matters for the first placement; asking the server for it costs a round trip.
    QPointF pointer;
    if (!placement_.anchoredTopRight) pointer = environment_.pointer ? environment_.pointer() : QPointF(QCursor::pos());
    const std::optional<QRectF> current =
        placement_.anchoredTopRight ? std::optional<QRectF>(windowFrame()) : std::nullopt;
    return AmbrelPanelGeometry::frame(size, surface, screens(), pointer, current, placement_);
}

void AmbrelPanelController::setFrame(const QRectF& frame) {
    const QRect rect = frame.toRect();
    window_->setGeometry(rect);
    root_->setGeometry(0, 0, rect.width(), rect.height());
}

void AmbrelPanelController::modelChanged() {
    const AmbrelPanelState& state = model_.state();
    const bool surfaceChanged = state.surface != observedSurface_;
    const bool selectionChanged = state.selectedReturnBriefingID != observedSelection_;
    observedSurface_ = state.surface;
    observedSelection_ = state.selectedReturnBriefingID;
    // The suggestion's size follows its content.
    if (surfaceChanged || selectionChanged || state.surface == Surface::suggestion) scheduleReconciliation();
}

void AmbrelPanelController::scheduleReconciliation() {
    if (reconciliation_) environment_.main.cancel(*reconciliation_);
    quenby::OwnerGuard::Token alive = alive_;
    reconciliation_ = environment_.main.post([this, alive] {
        if (quenby::OwnerGuard::alive(alive)) reconcile(true);
    });
}

void AmbrelPanelController::reconcile(bool animated) {
    reconciliation_.reset();
    if (model_.state().surface == Surface::suggestion && dragOrigin_) {
        reconcileAfterDrag_ = true;
        return;
    }
    transition(model_.state().surface, animated && window_->isVisible());
}

void AmbrelPanelController::show() {
    if (reconciliation_) environment_.main.cancel(*reconciliation_);
    reconciliation_.reset();
    if (environment_.desktop && !window_->isVisible()) environment_.desktop->prepare(window_.get());
    if (model_.isSessionReturnSurface()) {
        // Shown first as the capsule, it grows into the return surface.
        stopFrameAnimation();
        presentation_.setCapsuleTransition(std::nullopt);
        setFrame(frameFor(capsuleSize(), Surface::capsule));
        render(Surface::capsule);
        window_->show();
        reconcile(true);
    } else {
        reconcile(false);
        window_->show();
    }
    window_->raise();
    publishCurrentRegion();
}

void AmbrelPanelController::hide() {
    if (reconciliation_) environment_.main.cancel(*reconciliation_);
    reconciliation_.reset();
    stopFrameAnimation();
    presentation_.setCapsuleTransition(std::nullopt);
    window_->hide();
    publishInteractionRegion(std::nullopt);
}

void AmbrelPanelController::render(Surface surface) {
    renderedSurface_ = surface;
    root_->render(surface);
    window_->setCardRadius(surface == Surface::capsule ? AmbrelPanelSurface::capsuleCornerRadius
                                                       : AmbrelPanelSurface::cardCornerRadius);
}

void AmbrelPanelController::stopFrameAnimation() {
    if (frameAnimation_) frameAnimation_->stop();
    frameAnimation_.reset();
    frameAnimationTarget_.reset();
    ++frameAnimationGeneration_;
}

void AmbrelPanelController::transition(Surface surface, bool animated) {
    resizeOriginFrame_.reset();
    std::optional<double> measured;
    if (const auto& selected = model_.state().selectedReturnBriefingID) measured = measuredReturnBriefingHeight(*selected);
    const QRectF target = frameFor(requestedSize(surface, measured), surface);
    const bool visible = window_->isVisible();

    if (frameAnimationTarget_ && approximatelyEqual(*frameAnimationTarget_, target) && renderedSurface_ == surface) {
        publishInteractionRegion(windowFrame().united(target));
        return;
    }
    if (approximatelyEqual(windowFrame(), target)) {
        stopFrameAnimation();
        presentation_.setCapsuleTransition(std::nullopt);
        if (renderedSurface_ != surface) render(surface);
        publishInteractionRegion(visible ? std::optional<QRectF>(windowFrame()) : std::nullopt);
        return;
    }
    const bool reduceMotion = environment_.shouldReduceMotion && environment_.shouldReduceMotion();
    if (!animated || reduceMotion) {
        stopFrameAnimation();
        presentation_.setCapsuleTransition(std::nullopt);
        setFrame(target);
        if (renderedSurface_ != surface) render(surface);
        publishInteractionRegion(visible ? std::optional<QRectF>(target) : std::nullopt);
        return;
    }

    stopFrameAnimation();
    const QRectF start = windowFrame();
    const auto current = presentation_.capsuleTransition();
    const bool capsuleInvolved = renderedSurface_ == Surface::capsule || surface == Surface::capsule || current;
    const double from = current ? current->expansion : (renderedSurface_ == Surface::capsule ? 0 : 1);
    const double to = surface == Surface::capsule ? 0 : 1;
    if (capsuleInvolved) {
        AmbrelPanelPresentation::CapsuleTransition published;
        if (surface != Surface::capsule) {
            published.expandedSurface = surface;
            published.expandedSize = target.size();
        } else if (current) {
            published.expandedSurface = current->expandedSurface;
            published.expandedSize = current->expandedSize;
        } else {
            published.expandedSurface = renderedSurface_;
            published.expandedSize = start.size();
        }
        published.expansion = from;
        presentation_.setCapsuleTransition(published);
    }
    if (renderedSurface_ != surface) render(surface);
    publishInteractionRegion(start.united(target));

    const uint64_t generation = ++frameAnimationGeneration_;
    const double base = surface == Surface::capsule ? 0.24 : 0.3;
    const double duration = capsuleInvolved ? std::max(base * std::sqrt(std::abs(to - from)), 0.1) : 0.24;
    lastAnimationDuration_ = duration;
    double frameRate = 60;
    if (QScreen* screen = window_->screen(); screen && screen->refreshRate() >= 61) {
        frameRate = std::min(screen->refreshRate(), 120.0);
    }
    quenby::OwnerGuard::Token alive = alive_;
    frameAnimation_ = std::make_unique<AmbrelPanelFrameAnimation>(
        environment_.main, duration, frameRate,
        [this, alive, generation, from, to, start, target](double p) {
            if (!quenby::OwnerGuard::alive(alive) || generation != frameAnimationGeneration_) return;
            if (auto transition = presentation_.capsuleTransition()) {
                transition->expansion = from + (to - from) * p;
                presentation_.setCapsuleTransition(transition);
            }
            setFrame(AmbrelPanelMotion::interpolate(start, target, p));
        },
        [this, alive, generation, target] {
            if (!quenby::OwnerGuard::alive(alive) || generation != frameAnimationGeneration_) return;
            // The finished animation is released on a later turn, not inside its own callback.
            environment_.main.post([finished = std::shared_ptr<AmbrelPanelFrameAnimation>(frameAnimation_.release())] {});
            frameAnimationTarget_.reset();
            setFrame(target);
            presentation_.setCapsuleTransition(std::nullopt);
            publishInteractionRegion(window_->isVisible() ? std::optional<QRectF>(target) : std::nullopt);
        });
    frameAnimationTarget_ = target;
    frameAnimation_->start();
}

void AmbrelPanelController::handleWindowDrag(double dx, double dy, bool ended) {
    if (ended) {
        dragOrigin_.reset();
        if (reconcileAfterDrag_) scheduleReconciliation();
        reconcileAfterDrag_ = false;
        publishCurrentRegion();
        return;
    }
    if (!dragOrigin_) {
        reconcileAfterDrag_ = frameAnimation_ != nullptr;
        stopFrameAnimation();
        dragOrigin_ = windowFrame().topLeft();
    }
    const QRectF origin(*dragOrigin_, windowFrame().size());
    const QRectF moved =
        AmbrelPanelGeometry::draggedFrame(origin, QPointF(dx, dy), screens(), windowScreen(), placement_);
    setFrame(moved);
    publishInteractionRegion(windowFrame());
}

void AmbrelPanelController::handleWorkRadarResize(double translation, bool ended) {
    if (model_.state().surface != Surface::workRadar || presentation_.capsuleTransition()) return;
    if (!resizeOriginFrame_) {
        stopFrameAnimation();
        presentation_.setCapsuleTransition(std::nullopt);
        resizeOriginFrame_ = windowFrame();
    }
    const QRectF frame =
        AmbrelPanelGeometry::resizedRadarFrame(*resizeOriginFrame_, translation, screens(), windowScreen());
    setFrame(frame);
    placement_.anchoredTopRight = QPointF(frame.right(), frame.top());
    publishInteractionRegion(windowFrame());
    workRadarHeight_ = frame.height();
    if (ended) {
        environment_.defaults.set(workRadarHeightKey, workRadarHeight_);
        resizeOriginFrame_.reset();
        autoCollapse().update();
    }
}

void AmbrelPanelController::updateMeasuredReturnBriefingHeight(const quenby::Uuid& id, double height) {
    if (model_.state().surface != Surface::returnBriefing || !std::isfinite(height) || height <= 0) return;
    if (const auto stored = measuredReturnBriefingHeight(id); stored && std::abs(*stored - height) < 1) return;
    measuredReturnBriefingHeights_[id] = height;
    scheduleReconciliation();
}

void AmbrelPanelController::pointerLeftWindow() {
    if (autoCollapse_) autoCollapse_->update();
    // Leaving a shown return briefing ends its focus hover, once per exit.
    const AmbrelPanelState& state = model_.state();
    if (window_->isVisible() && state.surface == Surface::returnBriefing && state.selectedReturnBriefingID) {
        model_.setReturnBriefingFocusHovering(false);
    }
}

void AmbrelPanelController::setInteractionRegionDidChange(InteractionRegionCallback callback) {
    interactionRegionDidChange_ = std::move(callback);
}

void AmbrelPanelController::publishCurrentRegion() {
    publishInteractionRegion(window_->isVisible() ? std::optional<QRectF>(windowFrame()) : std::nullopt);
}

void AmbrelPanelController::publishInteractionRegion(std::optional<QRectF> region) {
    autoCollapse().update();
    const bool visible = window_->isVisible();
    const bool settled = !frameAnimation_ && !presentation_.capsuleTransition();
    model_.reportReturnBriefingPresentation(region && visible && renderedSurface_ == Surface::returnBriefing, settled);
    const bool available =
        region && visible && model_.state().surface == Surface::capsule && settled && !dragOrigin_;
    if (available != receipt_.presentationAvailable()) {
        receipt_.setPresentationAvailable(available);
        if (!available || !receipt_.sessionAvailable()) receipt_.cancel();
    }
    // Qt's global coordinates already have their origin at the top left; only
    // the scale differs from the pixels input arrives in.
    if (interactionRegionDidChange_) {
        interactionRegionDidChange_(region ? std::optional(AmbrelPanelGeometry::screenPixels(*region, screens()))
                                           : std::nullopt);
    }
}

}  // namespace ambrel
